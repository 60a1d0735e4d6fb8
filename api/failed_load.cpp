// A fixed buffer made with the state: recording happens just before a Lua error and must neither
// allocate nor raise.
#include "api/failed_load.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "api/binding.h"
#include "files/game_paths.h"
#include "files/load_diagnosis.h"

namespace {

const char kFailedLoadKey[] = "morvane.FailedLoad";
struct FailedLoad {
  char name[4096] = "";
};

// Names come from scripts: the report stays one line whatever they hold.
std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}
}  // namespace

void openFailedLoadRecord(lua_State* L) { openStateData<FailedLoad>(L, kFailedLoadKey); }

void recordFailedLoad(lua_State* L, const char* name) {
  FailedLoad* record = findStateData<FailedLoad>(L, kFailedLoadKey);
  if (!record) return;
  const size_t length = std::strlen(name);
  if (length >= sizeof record->name) {
    record->name[0] = '\0';
    return;
  }
  std::memcpy(record->name, name, length + 1);
}

const char* lastFailedLoad(lua_State* L) {
  const FailedLoad* record = findStateData<FailedLoad>(L, kFailedLoadKey);
  return record ? record->name : "";
}

void reportFailedLoad(LoadKind kind, const char* given, const char* opened) noexcept {
  try {
    const bool font = kind != LoadKind::Image;
    const std::string reason = kind == LoadKind::OutlineFont ? "damaged TrueType or OpenType data"
                               : font                        ? describeFontLoadFailure(opened)
                                                             : describeImageLoadFailure(opened);
    std::string line = std::string(font ? "Font.load" : "Image.load") + ": cannot load \"" + given + "\": " + reason;
    // Resolving the name as the compatibility mode would, with no devices, finds the file a name of
    // another letter case stands for; in that mode the opened name is already that file.
    ResolvedPath other;
    resolveGamePath(GamePathRoots{}, opened, PathUse::Read, &other);
    if (other.found && other.path != opened) line += " (\"" + other.path + "\" exists, in another letter case)";
    std::fprintf(stderr, "morvane: %s\n", oneLine(line).c_str());
  } catch (const std::bad_alloc&) {
    // The script's error still comes; only the explanation is lost.
  }
}
