// Which main script a game folder runs, and in which mode.
#include "host/game_folder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "files/game_paths.h"
#include "host/host_config.h"

namespace {

// The names the console's script player starts, in the order it tries them.
const char* const kConsoleMainScripts[] = {"index.lua", "script.lua", "main.lua"};

// Only this much of each script is searched for the files it loads; a larger one is not a script
// that anyone wrote by hand.
constexpr size_t kMaxScannedBytes = 16u << 20;

bool isFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool endsWithLua(std::string_view name) {
  return name.size() > 4 && lowerCase(name.substr(name.size() - 4)) == ".lua";
}

bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The level of the long bracket ("[[", "[==[") that opens at text[at], or -1 when none does.
long longBracketLevel(std::string_view text, size_t at) {
  if (at >= text.size() || text[at] != '[') return -1;
  size_t end = at + 1;
  while (end < text.size() && text[end] == '=') ++end;
  return end < text.size() && text[end] == '[' ? static_cast<long>(end - at - 1) : -1;
}

// Past the long bracket of level that opens at text[at], its contents in *contents; an unclosed
// one runs to the end of the text, as it would in Lua's own error.
size_t skipLongBracket(std::string_view text, size_t at, long level, std::string* contents) {
  const size_t open = at + static_cast<size_t>(level) + 2;
  const std::string close = "]" + std::string(static_cast<size_t>(level), '=') + "]";
  const size_t end = text.find(close, open);
  if (end == std::string_view::npos) {
    contents->assign(text.substr(open));
    return text.size();
  }
  contents->assign(text.substr(open, end - open));
  return end + close.size();
}

enum class TokenKind { End, Name, String, Other };

// Other is one character of anything else: punctuation, or a digit of a number.
struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;
};

struct ScriptScanner {
  std::string_view text;
  size_t at = 0;
};

// The next name, string or other character; comments and white space are passed over. Escapes in
// a quoted string keep the character they escape, which is all a file name needs.
Token nextToken(ScriptScanner* scanner) {
  const std::string_view text = scanner->text;
  Token token;
  while (scanner->at < text.size()) {
    const size_t at = scanner->at;
    const char c = text[at];
    if (c == '-' && at + 1 < text.size() && text[at + 1] == '-') {
      const long level = longBracketLevel(text, at + 2);
      if (level >= 0) {
        scanner->at = skipLongBracket(text, at + 2, level, &token.text);
      } else {
        const size_t lineEnd = text.find('\n', at);
        scanner->at = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
      }
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++scanner->at;
      continue;
    }
    if (isNameStart(c)) {
      size_t end = at;
      while (end < text.size() && isNameChar(text[end])) ++end;
      token.kind = TokenKind::Name;
      token.text.assign(text.substr(at, end - at));
      scanner->at = end;
      return token;
    }
    if (c == '"' || c == '\'') {
      token.kind = TokenKind::String;
      token.text.clear();
      size_t i = at + 1;
      while (i < text.size() && text[i] != c && text[i] != '\n') {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        token.text += text[i++];
      }
      scanner->at = i < text.size() ? i + 1 : text.size();
      return token;
    }
    const long level = longBracketLevel(text, at);
    if (level >= 0) {
      token.kind = TokenKind::String;
      scanner->at = skipLongBracket(text, at, level, &token.text);
      return token;
    }
    token.kind = TokenKind::Other;
    token.text.assign(1, c);
    scanner->at = at + 1;
    return token;
  }
  token.kind = TokenKind::End;
  token.text.clear();
  return token;
}

enum class LoadCall { None, ByPath, ByModule };

LoadCall loadCall(const Token& token) {
  if (token.kind != TokenKind::Name) return LoadCall::None;
  if (token.text == "dofile" || token.text == "loadfile") return LoadCall::ByPath;
  return token.text == "require" ? LoadCall::ByModule : LoadCall::None;
}

bool isOther(const Token& token, char c) { return token.kind == TokenKind::Other && token.text[0] == c; }

// A path names its file by its last part, whatever folder or device comes before it.
void addLoadedName(LoadCall call, const std::string& literal, std::vector<std::string>* names) {
  if (call == LoadCall::ByModule) {
    if (!literal.empty()) names->push_back(lowerCase(literal) + (endsWithLua(literal) ? "" : ".lua"));
    return;
  }
  const size_t slash = literal.find_last_of("/\\:");
  const std::string base = slash == std::string::npos ? literal : literal.substr(slash + 1);
  if (!base.empty()) names->push_back(lowerCase(base));
}

std::string readScriptText(const std::string& path) {
  std::string text;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return text;
  char buffer[65536];
  size_t got = 0;
  while (text.size() < kMaxScannedBytes && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, std::min(got, kMaxScannedBytes - text.size()));
  }
  std::fclose(file);
  return text;
}

// The console's names that are files in folder, each in one spelling, in the console's order.
std::vector<std::string> consoleCandidates(const std::string& prefix, const char* folder) {
  std::vector<std::string> found;
  for (const char* name : kConsoleMainScripts) {
    if (isFile(prefix + name)) {
      found.emplace_back(name);
      continue;
    }
    for (const std::string& variant : caseVariants(folder, name, false)) {
      if (isFile(prefix + variant)) {
        found.push_back(variant);
        break;
      }
    }
  }
  return found;
}

// Every .lua file at the top of folder but the configuration's name, in byte order.
std::vector<std::string> otherCandidates(const std::string& prefix, const char* folder) {
  std::vector<std::string> found;
  std::vector<FolderEntry> entries;
  if (!listFolder(folder, &entries)) return found;
  for (const FolderEntry& entry : entries) {
    if (entry.directory || !endsWithLua(entry.name) || lowerCase(entry.name) == "morvane.lua") continue;
    if (isFile(prefix + entry.name)) found.push_back(entry.name);
  }
  return found;
}

// The candidates that no other candidate loads by name, in the candidates' order.
std::vector<std::string> unloadedCandidates(const std::string& prefix, const std::vector<std::string>& candidates) {
  std::vector<std::vector<std::string>> loads;
  for (const std::string& candidate : candidates) {
    loads.push_back(namesLoadedByScript(readScriptText(prefix + candidate)));
  }
  std::vector<std::string> unloaded;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const std::string name = lowerCase(candidates[i]);
    bool loaded = false;
    for (size_t j = 0; j < candidates.size() && !loaded; ++j) {
      loaded = j != i && std::find(loads[j].begin(), loads[j].end(), name) != loads[j].end();
    }
    if (!loaded) unloaded.push_back(candidates[i]);
  }
  return unloaded;
}

}  // namespace

std::vector<std::string> namesLoadedByScript(std::string_view text) {
  std::vector<std::string> names;
  ScriptScanner scanner{text};
  for (Token token = nextToken(&scanner); token.kind != TokenKind::End;) {
    const LoadCall call = loadCall(token);
    token = nextToken(&scanner);
    if (call == LoadCall::None) continue;
    if (token.kind == TokenKind::String) {
      addLoadedName(call, token.text, &names);
      continue;
    }
    if (!isOther(token, '(')) continue;
    // Every string among the arguments counts: a folder joined to the name is still that name.
    for (int depth = 1; depth > 0 && token.kind != TokenKind::End;) {
      token = nextToken(&scanner);
      if (token.kind == TokenKind::String) addLoadedName(call, token.text, &names);
      if (isOther(token, '(')) ++depth;
      if (isOther(token, ')')) --depth;
    }
  }
  return names;
}

std::string findConsoleMainScript(const char* folder, std::vector<std::string>* undecided) {
  undecided->clear();
  const std::string prefix = std::string(folder) + "/";
  std::vector<std::string> candidates = consoleCandidates(prefix, folder);
  // A game copied from the card that calls its main script something else still has only one.
  const bool consoleNames = !candidates.empty();
  if (!consoleNames) candidates = otherCandidates(prefix, folder);
  if (candidates.size() <= 1) return candidates.empty() ? std::string() : candidates[0];
  // A game whose script.lua ends by running index.lua starts at script.lua.
  const std::vector<std::string> unloaded = unloadedCandidates(prefix, candidates);
  if (consoleNames) return unloaded.empty() ? candidates[0] : unloaded[0];
  if (unloaded.size() == 1) return unloaded[0];
  *undecided = unloaded.empty() ? candidates : unloaded;
  return std::string();
}

bool configureGameFolder(const char* program, const char* folderName, int32_t* width, int32_t* height) {
  struct stat info;
  // Only a folder the user named is taken for a memory card copy: with no folder named, a missing
  // morvane.lua stays the configuration error it always was.
  if (!folderName || lstat("morvane.lua", &info) == 0 || errno != ENOENT) {
    return readConfiguration("morvane.lua", width, height);
  }
  std::vector<std::string> undecided;
  const std::string script = findConsoleMainScript(".", &undecided);
  if (script.empty()) {
    std::string choices;
    for (const std::string& name : undecided) choices += (choices.empty() ? ": " : ", ") + name;
    std::fprintf(stderr, "%s: nothing to run in %s: no morvane.lua, index.lua, script.lua or main.lua%s%s\n",
                 program, folderName, undecided.empty() ? "" : ", and more than one .lua file that could start it",
                 choices.c_str());
    return false;
  }
  gHostConfig.displayMode = kHandheldMode;
  gHostConfig.mainScript = script;
  gHostConfig.compat = true;
  screenSizeForMode(gHostConfig.displayMode, width, height);
  std::fprintf(stderr, "%s: no morvane.lua in %s: running %s in the handheld mode with compat on\n", program,
               folderName, script.c_str());
  return true;
}

void hintCardCopy(const char* program) {
  struct stat info;
  if (lstat("morvane.lua", &info) == 0 || errno != ENOENT) return;
  std::vector<std::string> undecided;
  const std::string script = findConsoleMainScript(".", &undecided);
  if (script.empty()) return;
  std::fprintf(stderr, "%s: hint: this folder holds %s and no morvane.lua: '%s .' plays it as a memory card copy\n",
               program, script.c_str(), program);
}
