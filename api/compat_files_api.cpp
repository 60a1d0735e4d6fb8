// The compatibility mode's file names for the standard library: dofile, loadfile, io.open,
// io.lines, io.input and io.output open what the name stands for on the console's case-blind card,
// require finds a file named with an extension or a folder, and os.remove and os.rename tell the
// letter-case lookups which folders they changed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "api/compat_files.h"
#include "api/modules.h"

namespace {

const char kFileNamesKey[] = "morvane.CompatFileNames";
const GamePathRoots kNoRoots;

enum NameUse { kReadName, kWriteName, kNameByMode };

// No Lua in here: what it builds lives in the owned result, and it cannot be jumped over. Without
// the state's record (a script took it out of the registry) no device is mapped and nothing told.
bool resolveAndTell(CompatFileNames* names, const char* name, PathUse use, ResolvedPath* resolved) noexcept {
  try {
    resolveGamePath(names ? names->roots : kNoRoots, name, use, resolved);
    for (const std::string& note : resolved->notes) {
      if (names && names->toldNotes.insert(note).second) std::fprintf(stderr, "morvane: %s\n", note.c_str());
    }
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Upvalues: the original function, the NameUse, and whether the original may run in this frame.
int resolvedCall(lua_State* L) {
  const int type = lua_type(L, 1);
  if (type == LUA_TSTRING || type == LUA_TNUMBER) {
    PathUse use = PathUse::Read;
    switch (lua_tointeger(L, lua_upvalueindex(2))) {
      case kWriteName: use = PathUse::Create; break;
      case kNameByMode: {
        const char* mode = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
        if (mode && std::strpbrk(mode, "wa+")) use = PathUse::Create;
        break;
      }
      default: break;
    }
    pushResolvedName(L, 1, use);
    lua_replace(L, 1);
  }
  if (lua_toboolean(L, lua_upvalueindex(3))) {
    // Run in this frame, so that its argument errors name the function and the script's line as
    // they do without the wrapper, and the files it makes get the io library's environment.
    return lua_tocfunction(L, lua_upvalueindex(1))(L);
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

void wrapFileFunction(lua_State* L, int table, const char* field, NameUse use) {
  lua_getfield(L, table, field);
  if (!lua_iscfunction(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  // A C function with upvalues of its own must keep its own frame to find them.
  const bool sameFrame = lua_getupvalue(L, -1, 1) == nullptr;
  if (!sameFrame) lua_pop(L, 1);
  lua_getfenv(L, -1);
  lua_pushvalue(L, -2);
  lua_pushinteger(L, use);
  lua_pushboolean(L, sameFrame);
  lua_pushcclosure(L, resolvedCall, 3);
  lua_insert(L, -2);
  lua_setfenv(L, -2);
  lua_setfield(L, table, field);
  lua_pop(L, 1);
}

void forgetSafely(const char* path) noexcept {
  try {
    forgetFolderListings(path);
  } catch (const std::bad_alloc&) {
    // Only the speed of the next lookup in that folder depended on it: its time still tells.
  }
}

// Upvalue: os.remove or os.rename, run in this frame so that its errors name it. The folders it
// changed are listed again by the next lookup there, whatever their times say.
int forgettingCall(lua_State* L) {
  const int results = lua_tocfunction(L, lua_upvalueindex(1))(L);
  for (int i = 1; i <= 2; ++i) {
    if (lua_type(L, i) == LUA_TSTRING) forgetSafely(lua_tostring(L, i));
  }
  return results;
}

void wrapFileChange(lua_State* L, int table, const char* field) {
  lua_getfield(L, table, field);
  // Only the library's own: one with upvalues would not find them from this frame.
  bool own = lua_iscfunction(L, -1);
  if (own && lua_getupvalue(L, -1, 1)) {
    lua_pop(L, 1);
    own = false;
  }
  if (own) {
    lua_pushcclosure(L, forgettingCall, 1);
    lua_setfield(L, table, field);
  } else {
    lua_pop(L, 1);
  }
}

// The last of package.loaders: a module named as a file ("includes/pad.lc"), or as a module whose
// file differs in letter case, when the standard search has found nothing.
int fileNameLoader(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  if (std::strpbrk(name, "./")) lua_pushvalue(L, 1);
  luaL_gsub(L, name, ".", "/");
  lua_pushliteral(L, ".lua");
  lua_concat(L, 2);
  const int last = lua_gettop(L);
  for (int i = 2; i <= last; ++i) {
    bool found = false;
    const char* file = pushResolvedName(L, i, PathUse::Read, &found);
    if (found) {
      if (luaL_loadfile(L, file) != 0) {
        return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", lua_tostring(L, 1), file,
                          lua_tostring(L, -1));
      }
      return 1;
    }
    lua_pop(L, 1);
  }
  for (int i = 2; i <= last; ++i) lua_pushfstring(L, "\n\tno file '%s' in any letter case", lua_tostring(L, i));
  lua_concat(L, last - 1);
  return 1;
}

// The game's folder is where it was started, whatever it is called here.
void recordGamePathRoots(GamePathRoots* roots) noexcept {
  try {
    char* folder = getcwd(nullptr, 0);
    roots->gameFolder = folder ? folder : "";
    std::free(folder);
    roots->cardFolder = defaultCardFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  } catch (const std::bad_alloc&) {
    roots->gameFolder.clear();
    roots->cardFolder.clear();
  }
}

}  // namespace

CompatFileNames* compatFileNames(lua_State* L) { return findStateData<CompatFileNames>(L, kFileNamesKey); }

const GamePathRoots& compatPathRoots(lua_State* L) {
  const CompatFileNames* names = compatFileNames(L);
  return names ? names->roots : kNoRoots;
}

const char* pushResolvedName(lua_State* L, int index, PathUse use, bool* found) {
  if (index < 0) index = lua_gettop(L) + index + 1;
  const char* name = lua_tostring(L, index);
  if (!name) name = "";
  ResolvedPath* resolved = pushOwned<ResolvedPath>(L, "morvane.ResolvedPath");
  if (!resolveAndTell(compatFileNames(L), name, use, resolved)) return (luaL_error(L, "not enough memory"), nullptr);
  if (found) *found = resolved->found;
  lua_pushlstring(L, resolved->path.data(), resolved->path.size());
  lua_remove(L, -2);
  return lua_tostring(L, -1);
}

void openCompatFiles(lua_State* L) {
  recordGamePathRoots(&openStateData<CompatFileNames>(L, kFileNamesKey)->roots);
  wrapFileFunction(L, LUA_GLOBALSINDEX, "dofile", kReadName);
  wrapFileFunction(L, LUA_GLOBALSINDEX, "loadfile", kReadName);
  lua_getglobal(L, "io");
  if (lua_istable(L, -1)) {
    const int io = lua_gettop(L);
    wrapFileFunction(L, io, "open", kNameByMode);
    wrapFileFunction(L, io, "lines", kReadName);
    wrapFileFunction(L, io, "input", kReadName);
    wrapFileFunction(L, io, "output", kWriteName);
  }
  lua_pop(L, 1);
  lua_getglobal(L, "os");
  if (lua_istable(L, -1)) {
    wrapFileChange(L, lua_gettop(L), "remove");
    wrapFileChange(L, lua_gettop(L), "rename");
  }
  lua_pop(L, 1);
  lua_getglobal(L, "package");
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "loaders");
    if (lua_istable(L, -1)) {
      lua_pushcfunction(L, fileNameLoader);
      lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}
