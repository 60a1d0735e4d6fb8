// What the default mode says after an error that the compatibility mode would have avoided. Runs
// after the script's error has been caught, outside any Lua call.
#include "host/compat_hint.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "api/compat.h"
#include "api/failed_load.h"
#include "files/file_signatures.h"
#include "files/game_paths.h"

namespace {

// Fields of the other modules that the compatibility mode adds, by their exact names.
struct ModuleField {
  const char* name;
  const char* owner;  // how the hint names it, followed by the name
};
const ModuleField kModuleFields[] = {
    {"readPeek", "Controls."},       {"analogX", "Controls."},      {"analogY", "Controls."},
    {"createProportional", "Font."}, {"createMonoSpaced", "Font."}, {"setPixelSizes", "Font."},
    {"getTextSize", "Font."},
};
// Methods of the objects that the compatibility mode's Font.load and Sound.load return. In the
// default mode Sound.load returns its argument, a string, which has no such method.
const ModuleField kObjectMethods[] = {
    {"setPixelSizes", "font:"}, {"getTextSize", "font:"}, {"play", ""}, {"stop", ""},
};

// Modules that only the compatibility mode has: indexing one in the default mode finds nil.
const char* const kCompatModules[] = {"Mp3", "Ogg", "Wav", "At3", "Mp3me", "IntraFont", "UMD", "Wlan", "Adhoc"};

const char kMissingFile[] = ": No such file or directory";

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The name quoted after prefix in "attempt to call field 'name' (a nil value)" and the like.
std::string_view calledName(std::string_view message, std::string_view prefix) {
  const size_t start = message.find(prefix);
  if (start == std::string_view::npos) return {};
  const size_t nameStart = start + prefix.size();
  const size_t nameEnd = message.find('\'', nameStart);
  if (nameEnd == std::string_view::npos || message.substr(nameEnd).rfind("' (a nil value)", 0) != 0) return {};
  return message.substr(nameStart, nameEnd - nameStart);
}

std::string missingFunctionReason(std::string_view message) {
  const std::string_view field = calledName(message, "attempt to call field '");
  if (!field.empty()) {
    if (isCompatSystemFunction(field)) return "System." + std::string(field) + " is a compatibility function";
    for (const ModuleField& entry : kModuleFields) {
      if (field == entry.name) return entry.owner + std::string(field) + " is a compatibility function";
    }
  }
  const std::string_view global = calledName(message, "attempt to index global '");
  for (const char* module : kCompatModules) {
    if (!global.empty() && global == module) return std::string(module) + " is a compatibility module";
  }
  const std::string_view method = calledName(message, "attempt to call method '");
  for (const ModuleField& entry : kObjectMethods) {
    if (method.empty() || method != entry.name) continue;
    if (*entry.owner) return entry.owner + std::string(method) + " is a compatibility function";
    return "sounds from Sound.load have methods such as " + std::string(method) + " in the compatibility mode";
  }
  return std::string();
}

bool isIdentifierCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether line uses word (say Font.createProportional) as a whole name.
bool usesName(std::string_view line, const std::string& word) {
  for (size_t at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1)) {
    const size_t end = at + word.size();
    if (end == line.size() || !isIdentifierCharacter(line[end])) return true;
  }
  return false;
}

// Line number (from 1) of a file, without its line end; empty when it cannot be read.
std::string sourceLine(const std::string& file, long number) {
  std::string line;
  FILE* source = std::fopen(file.c_str(), "rb");
  if (!source) return line;
  long current = 1;
  int c;
  while ((c = std::fgetc(source)) != EOF && current <= number) {
    if (c == '\n') {
      ++current;
    } else if (current == number) {
      line += static_cast<char>(c);
    }
  }
  std::fclose(source);
  return line;
}

// Once an object of a class exists, reading a field that the class lacks (Controls.readPeek
// after Controls.read, Font.createProportional or font:setPixelSizes after Font.load) raises
// "file:line: loop in gettable", which names no field: the script's line tells which it was.
std::string missingClassFieldReason(std::string_view message) {
  const std::string_view loop = ": loop in gettable";
  if (!endsWith(message, loop)) return std::string();
  const std::string_view position = message.substr(0, message.size() - loop.size());
  const size_t colon = position.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == position.size()) return std::string();
  long number = 0;
  for (char c : position.substr(colon + 1)) {
    if (c < '0' || c > '9' || number > 100000000) return std::string();
    number = number * 10 + (c - '0');
  }
  const std::string line = sourceLine(std::string(position.substr(0, colon)), number);
  for (const ModuleField& entry : kModuleFields) {
    if (usesName(line, entry.owner + std::string(entry.name))) {
      return entry.owner + std::string(entry.name) + " is a compatibility function";
    }
  }
  for (const ModuleField& entry : kObjectMethods) {
    if (*entry.owner && usesName(line, ":" + std::string(entry.name))) {
      return entry.owner + std::string(entry.name) + " is a compatibility function";
    }
  }
  return std::string();
}

bool isOutlineFontFile(const std::string& name) {
  uint8_t start[kLongestSignature];
  return hasOutlineFontSignature(start, readFileStart(name.c_str(), start, sizeof start));
}

// Why the compatibility mode would open the file that failed here, or empty.
std::string fileReason(const std::string& name, bool font) {
  if (name.empty()) return std::string();
  if (exists(name)) {
    if (font && isOutlineFontFile(name)) {
      return name + " is a TrueType or OpenType font, which the compatibility mode loads; morvane-font converts it";
    }
    return std::string();
  }
  if (isMappedDeviceName(name)) return name + " is a console device path, which the compatibility mode maps";
  // Device names were dealt with above, so roots without folders leave only the letter case.
  ResolvedPath variant;
  resolveGamePath(GamePathRoots{}, name.c_str(), PathUse::Read, &variant);
  if (!variant.found) return std::string();
  return name + " is on disk as " + variant.path + ", and the compatibility mode ignores letter case";
}

// The file that an "x: No such file or directory" message names, as dofile, loadfile, require's
// search, io.open with assert, io.lines and io.input give them: after "cannot open " or "(" when
// there is one, else the whole text, with a "file:line: " position in front taken off.
std::string missingFileReason(std::string_view message) {
  const size_t end = message.rfind(kMissingFile);
  if (end == std::string_view::npos) return std::string();
  std::string_view name = message.substr(0, end);
  const size_t cannotOpen = name.rfind("cannot open ");
  const size_t parenthesis = name.rfind('(');
  if (cannotOpen != std::string_view::npos) {
    name.remove_prefix(cannotOpen + std::strlen("cannot open "));
  } else if (parenthesis != std::string_view::npos) {
    name.remove_prefix(parenthesis + 1);
  }
  std::string reason = fileReason(std::string(name), false);
  // "main.lua:3: " in front of a message that the script raised again with error().
  const size_t position = name.find(": ");
  if (reason.empty() && position != std::string_view::npos) reason = fileReason(std::string(name.substr(position + 2)), false);
  return reason;
}

// require's "module 'x' not found:" lists each file it tried as "no file './x.lua'"; those
// beside the game may exist in another letter case.
std::string moduleReason(std::string_view message) {
  if (message.find("module '") == std::string_view::npos || message.find("' not found:") == std::string_view::npos) {
    return std::string();
  }
  const std::string_view tried = "no file './";
  for (size_t at = message.find(tried); at != std::string_view::npos; at = message.find(tried, at + 1)) {
    const size_t start = at + tried.size();
    const size_t end = message.find('\'', start);
    if (end == std::string_view::npos) break;
    std::string reason = fileReason(std::string(message.substr(start, end - start)), false);
    if (!reason.empty()) return reason;
  }
  return std::string();
}

}  // namespace

std::string compatHintReason(const char* message, const char* failedLoad) {
  const std::string_view text = message;
  std::string reason = missingFunctionReason(text);
  if (reason.empty()) reason = missingClassFieldReason(text);
  if (!reason.empty()) return reason;
  if (endsWith(text, "Image.load: Error loading image.")) return fileReason(failedLoad, false);
  if (endsWith(text, "Font.load: Error loading font.")) return fileReason(failedLoad, true);
  reason = moduleReason(text);
  if (!reason.empty()) return reason;
  return missingFileReason(text);
}

void printCompatHint(const char* message) noexcept {
  try {
    std::string reason = compatHintReason(message, lastFailedLoad());
    if (reason.empty()) return;
    // File names come from the script: one line, whatever they hold.
    for (char& c : reason) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    std::fprintf(stderr, "morvane: hint: this game may run with compat = true in morvane.lua (%s)\n", reason.c_str());
  } catch (const std::bad_alloc&) {
    // A hint is worth no more than the memory it needs.
  }
}
