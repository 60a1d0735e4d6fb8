// What the default mode says after an error that the compatibility mode would have avoided. Runs
// after the script's state has closed, outside any Lua call of the game's.
#include "host/compat_hint.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <string_view>

#include "api/binding.h"
#include "api/globals_api.h"
#include "api/modules.h"
#include "files/file_signatures.h"
#include "files/game_paths.h"
#include "files/image_load.h"
#include "shared/compat_screen.h"

namespace {

// Classes whose objects only the compatibility mode makes, and how the hint words their methods:
// in the default mode Sound.load returns its argument, a string, which has none of a sound's
// methods, so every method of a sound is one the default mode lacks.
struct ObjectWording {
  const char* className;
  const char* before;
  const char* after;
};
const ObjectWording kCompatObjects[] = {
    {"Sound", "sounds from Sound.load have methods such as ", " in the compatibility mode"},
};

const ObjectWording* compatObjectWording(std::string_view className) {
  for (const ObjectWording& wording : kCompatObjects) {
    if (className == wording.className) return &wording;
  }
  return nullptr;
}

// What one state has, by name: its globals (with their Lua type), the functions in each global
// table, and the functions that objects of each class find as methods.
struct StateNames {
  std::map<std::string, int> globals;
  std::map<std::string, std::set<std::string>> functions;
  std::map<std::string, std::set<std::string>> methods;
  bool shortOfMemory = false;
};

// Neither may throw out of a function Lua calls: a shortage is noted and ends the comparison.
std::set<std::string>* namesIn(std::map<std::string, std::set<std::string>>* map, const char* key, StateNames* out) {
  try {
    return &(*map)[key];
  } catch (const std::bad_alloc&) {
    out->shortOfMemory = true;
    return nullptr;
  }
}

void addName(std::set<std::string>* names, const char* name, StateNames* out) {
  if (!names) return;
  try {
    names->insert(name);
  } catch (const std::bad_alloc&) {
    out->shortOfMemory = true;
  }
}

// The string keys of the table at index whose values are functions, read raw: the compatibility
// mode's own __index on System and the stand-ins answers any name, and is no name it has.
void addFunctions(lua_State* L, int table, std::set<std::string>* names, StateNames* out) {
  lua_pushnil(L);
  while (lua_next(L, table)) {
    if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) addName(names, lua_tostring(L, -2), out);
    lua_pop(L, 1);
  }
}

// Run through lua_cpcall with the StateNames to fill. Every key read is a string already in the
// state, so nothing here allocates in Lua.
int collectNames(lua_State* L) {
  auto* out = static_cast<StateNames*>(lua_touserdata(L, 1));
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX)) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      const char* global = lua_tostring(L, -2);
      try {
        out->globals[global] = lua_type(L, -1);
      } catch (const std::bad_alloc&) {
        out->shortOfMemory = true;
      }
      if (lua_istable(L, -1)) addFunctions(L, lua_gettop(L), namesIn(&out->functions, global, out), out);
    }
    lua_pop(L, 1);
  }
  // A class is a metatable in the registry under its name. Its objects find their methods in the
  // global table of that name (an object re-points __index there), else in its __index table.
  lua_pushnil(L);
  while (lua_next(L, LUA_REGISTRYINDEX)) {
    if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
      const int metatable = lua_gettop(L);
      lua_pushliteral(L, "__index");
      lua_rawget(L, metatable);
      lua_pushvalue(L, -3);
      lua_rawget(L, LUA_GLOBALSINDEX);
      if (!lua_isnil(L, -2)) {
        const int methods = lua_istable(L, -1) ? -1 : -2;
        if (lua_istable(L, methods)) {
          addFunctions(L, lua_gettop(L) + methods + 1, namesIn(&out->methods, lua_tostring(L, -4), out), out);
        }
      }
      lua_pop(L, 2);
    }
    lua_pop(L, 1);
  }
  return 0;
}

// The services of the states opened for the comparison: os.exit stays the library's, since no
// script runs there; every other registration is the runtime's own.
const ScriptHostServices kNoHostServices{};

int openComparedState(lua_State* L) {
  const bool compatModules = *static_cast<const bool*>(lua_touserdata(L, 1));
  luaL_openlibs(L);
  openScriptGlobals(L, &kNoHostServices);
  openScriptModulesOfMode(L, compatModules);
  return 0;
}

bool collectStateNames(bool compatModules, StateNames* out) {
  // Opening the compatibility modules sets process-wide hooks for the state's game; these states
  // run none, and the process goes on in the mode it is in.
  const JpegFallbackDecoder jpegFallback = gJpegFallback;
  const bool frameCounter = frameCounterInstalled();
  lua_State* L = luaL_newstate();
  bool collected = false;
  if (L) {
    collected = lua_cpcall(L, openComparedState, &compatModules) == 0 && lua_cpcall(L, collectNames, out) == 0 &&
                !out->shortOfMemory;
    lua_close(L);
  }
  gJpegFallback = jpegFallback;
  if (!frameCounter) removeFrameCounter();
  return collected;
}

void addMissing(const std::set<std::string>& have, const std::set<std::string>* lacking, CompatOnlyName::Kind kind,
                const std::string& owner, std::vector<CompatOnlyName>* names) {
  for (const std::string& name : have) {
    if (!lacking || lacking->count(name) == 0) names->push_back({kind, owner, name});
  }
}

const char kMissingFile[] = ": No such file or directory";

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// The name quoted after prefix in "attempt to call field 'name' (a nil value)" and the like, and
// in *position what the message says before it ("file:line").
std::string_view calledName(std::string_view message, std::string_view prefix, std::string_view* position) {
  const size_t start = message.find(prefix);
  if (start == std::string_view::npos) return {};
  const size_t nameStart = start + prefix.size();
  const size_t nameEnd = message.find('\'', nameStart);
  if (nameEnd == std::string_view::npos || message.substr(nameEnd).rfind("' (a nil value)", 0) != 0) return {};
  *position = message.substr(0, start >= 2 ? start - 2 : 0);
  return message.substr(nameStart, nameEnd - nameStart);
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

// The script's line at a message's position ("file:line"); empty when there is none to read.
std::string lineAt(std::string_view position) {
  const size_t colon = position.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == position.size()) return std::string();
  long number = 0;
  for (char c : position.substr(colon + 1)) {
    if (c < '0' || c > '9' || number > 100000000) return std::string();
    number = number * 10 + (c - '0');
  }
  return sourceLine(std::string(position.substr(0, colon)), number);
}

std::string functionText(const CompatOnlyName& entry) { return entry.owner + "." + entry.name + " is a compatibility function"; }

// "font:setPixelSizes": objects are named after their class, in lower case.
std::string methodText(const CompatOnlyName& entry) {
  if (const ObjectWording* wording = compatObjectWording(entry.owner)) return wording->before + entry.name + wording->after;
  std::string object = entry.owner;
  object[0] = static_cast<char>(object[0] >= 'A' && object[0] <= 'Z' ? object[0] - 'A' + 'a' : object[0]);
  return object + ":" + entry.name + " is a compatibility function";
}

// The names in the order the hint tries them: functions, then methods of the classes whose objects
// both modes make, then those of the classes whose objects only the compatibility mode makes.
std::vector<const CompatOnlyName*> inHintOrder(const std::vector<CompatOnlyName>& names, CompatOnlyName::Kind kind) {
  std::vector<const CompatOnlyName*> ordered;
  for (const CompatOnlyName& entry : names) {
    if (entry.kind == kind) ordered.push_back(&entry);
  }
  std::stable_sort(ordered.begin(), ordered.end(), [](const CompatOnlyName* a, const CompatOnlyName* b) {
    return !compatObjectWording(a->owner) && compatObjectWording(b->owner);
  });
  return ordered;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Whether the module registers the function under another spelling too (System: as listed, in
// lower case and capitalised). Games spell such names in still more ways, and the hint takes any.
bool hasSeveralSpellings(const std::vector<CompatOnlyName>& names, const CompatOnlyName& entry) {
  return std::any_of(names.begin(), names.end(), [&](const CompatOnlyName& other) {
    return other.kind == entry.kind && other.owner == entry.owner && other.name != entry.name &&
           equalIgnoringCase(other.name, entry.name);
  });
}

// The function a call of field names: the one of that exact name, of the module the script's line
// names when several modules have one; else one of that name in another letter case.
const CompatOnlyName* calledFunction(const std::vector<CompatOnlyName>& names, std::string_view field,
                                     std::string_view position) {
  const CompatOnlyName* first = nullptr;
  std::string line;
  bool lineRead = false;
  for (const CompatOnlyName* entry : inHintOrder(names, CompatOnlyName::Function)) {
    if (entry->name != field) continue;
    if (!first) first = entry;
    if (!lineRead) line = lineAt(position);
    lineRead = true;
    if (usesName(line, entry->owner + "." + entry->name)) return entry;
  }
  if (first) return first;
  for (const CompatOnlyName* entry : inHintOrder(names, CompatOnlyName::Function)) {
    if (equalIgnoringCase(entry->name, field) && hasSeveralSpellings(names, *entry)) return entry;
  }
  return nullptr;
}

// Errors that name what is missing: a module, a function in a module, a method.
std::string missingFunctionReason(std::string_view message, const std::vector<CompatOnlyName>& names) {
  std::string_view position;
  const std::string_view field = calledName(message, "attempt to call field '", &position);
  if (const CompatOnlyName* entry = field.empty() ? nullptr : calledFunction(names, field, position)) {
    // Named as the script spelt it.
    return entry->owner + "." + std::string(field) + " is a compatibility function";
  }
  const std::string_view global = calledName(message, "attempt to index global '", &position);
  for (const CompatOnlyName& entry : names) {
    if (!global.empty() && entry.kind == CompatOnlyName::Module && entry.name == global) {
      return entry.name + " is a compatibility module";
    }
  }
  const std::string_view method = calledName(message, "attempt to call method '", &position);
  for (const CompatOnlyName* entry : inHintOrder(names, CompatOnlyName::Method)) {
    if (!method.empty() && entry->name == method) return methodText(*entry);
  }
  return std::string();
}

// Once an object of a class exists, reading a field that the class lacks (Controls.readPeek
// after Controls.read, Font.createProportional or font:setPixelSizes after Font.load) raises
// "file:line: loop in gettable", which names no field: the script's line tells which it was.
// Only classes whose objects the default mode makes can be in the loop.
std::string missingClassFieldReason(std::string_view message, const std::vector<CompatOnlyName>& names) {
  const std::string_view loop = ": loop in gettable";
  if (!endsWith(message, loop)) return std::string();
  const std::string line = lineAt(message.substr(0, message.size() - loop.size()));
  for (const CompatOnlyName* entry : inHintOrder(names, CompatOnlyName::Function)) {
    if (usesName(line, entry->owner + "." + entry->name)) return functionText(*entry);
  }
  for (const CompatOnlyName* entry : inHintOrder(names, CompatOnlyName::Method)) {
    if (!compatObjectWording(entry->owner) && usesName(line, ":" + entry->name)) return methodText(*entry);
  }
  return std::string();
}

// Whether the message is one that only a name of the compatibility mode's can answer: the names
// are found only then, as they cost two states.
bool asksForCompatNames(std::string_view message) {
  for (std::string_view form : {"attempt to call field '", "attempt to index global '", "attempt to call method '"}) {
    if (message.find(form) != std::string_view::npos) return true;
  }
  return endsWith(message, ": loop in gettable");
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

std::vector<CompatOnlyName> compatOnlyNames() {
  std::vector<CompatOnlyName> names;
  try {
    StateNames plain, compat;
    if (!collectStateNames(false, &plain) || !collectStateNames(true, &compat)) return {};
    for (const auto& [global, type] : compat.globals) {
      if (type == LUA_TTABLE && plain.globals.count(global) == 0) names.push_back({CompatOnlyName::Module, "", global});
    }
    for (const auto& [module, functions] : compat.functions) {
      const auto plainModule = plain.functions.find(module);
      if (plainModule != plain.functions.end()) {
        addMissing(functions, &plainModule->second, CompatOnlyName::Function, module, &names);
      }
    }
    for (const auto& [className, methods] : compat.methods) {
      const auto plainClass = plain.methods.find(className);
      if (plainClass == plain.methods.end()) continue;
      addMissing(methods, compatObjectWording(className) ? nullptr : &plainClass->second, CompatOnlyName::Method,
                 className, &names);
    }
  } catch (const std::bad_alloc&) {
    return {};
  }
  return names;
}

std::string compatHintReason(const char* message, const char* failedLoad) {
  const std::string_view text = message;
  if (asksForCompatNames(text)) {
    const std::vector<CompatOnlyName> names = compatOnlyNames();
    std::string reason = missingFunctionReason(text, names);
    if (reason.empty()) reason = missingClassFieldReason(text, names);
    if (!reason.empty()) return reason;
  }
  if (endsWith(text, "Image.load: Error loading image.")) return fileReason(failedLoad, false);
  if (endsWith(text, "Font.load: Error loading font.")) return fileReason(failedLoad, true);
  std::string reason = moduleReason(text);
  if (!reason.empty()) return reason;
  return missingFileReason(text);
}

void printCompatHint(const char* message, const char* failedLoad) noexcept {
  try {
    std::string reason = compatHintReason(message, failedLoad);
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
