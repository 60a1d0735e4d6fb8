// Functions that games call and this runtime does not have, on System, the disc and network
// stand-ins and the sound modules: instead of stopping the game with "attempt to call a nil
// value", the call says once on standard error which function it was and where it was first
// called, and does nothing. Reading any missing field of those tables gives such a function.
#include "api/compat_files.h"

#include <cstdio>

namespace {

const char* const kWatchedModules[] = {"System", "UMD", "Wlan",  "Adhoc", "Sound", "Music",
                                       "SoundSystem", "Mp3", "Ogg", "Wav", "At3", "Mp3me"};

// Upvalues: the name as "Module.function", and the table of names already told (shared by all).
int missingFunction(lua_State* L) {
  const int name = lua_upvalueindex(1), told = lua_upvalueindex(2);
  lua_pushvalue(L, name);
  lua_rawget(L, told);
  if (lua_toboolean(L, -1)) return 0;
  lua_pushvalue(L, name);
  lua_pushboolean(L, 1);
  lua_rawset(L, told);
  lua_Debug caller;
  if (lua_getstack(L, 1, &caller) && lua_getinfo(L, "Sl", &caller) && caller.currentline > 0) {
    std::fprintf(stderr, "morvane: %s:%d: %s is not provided here; calls to it do nothing\n", caller.short_src,
                 caller.currentline, lua_tostring(L, name));
  } else {
    std::fprintf(stderr, "morvane: %s is not provided here; calls to it do nothing\n", lua_tostring(L, name));
  }
  return 0;
}

// __index of a watched table. Upvalues: the module's name and the told table.
int missingField(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  lua_pushfstring(L, "%s.%s", lua_tostring(L, lua_upvalueindex(1)), lua_tostring(L, 2));
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_pushcclosure(L, missingFunction, 2);
  return 1;
}

}  // namespace

void openCompatMissingFunctions(lua_State* L) {
  lua_newtable(L);
  const int told = lua_gettop(L);
  for (const char* module : kWatchedModules) {
    lua_getglobal(L, module);
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      continue;
    }
    // Sound's own metatable is its objects' too (their methods are found in Sound): Sound gets a
    // metatable of its own, and a method an object lacks then warns as well.
    lua_newtable(L);
    lua_pushstring(L, module);
    lua_pushvalue(L, told);
    lua_pushcclosure(L, missingField, 2);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}
