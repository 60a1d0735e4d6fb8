// Class registration, object creation and checking, and integer arguments.
#include "api/binding.h"

#include "host/host_config.h"

void registerClass(lua_State* L, const char* name, const luaL_Reg* functions, const luaL_Reg* metamethods) {
  luaL_newmetatable(L, name);
  lua_pushliteral(L, "__index");
  lua_pushvalue(L, -2);
  lua_rawset(L, -3);
  luaL_register(L, nullptr, metamethods);
  luaL_register(L, name, functions);
  lua_getglobal(L, name);
  luaL_getmetatable(L, name);
  lua_setmetatable(L, -2);
  lua_pop(L, 3);
}

void* pushObject(lua_State* L, const char* name, size_t size) {
  void* payload = lua_newuserdata(L, size);
  luaL_getmetatable(L, name);
  lua_pushvalue(L, -1);
  lua_setmetatable(L, -3);
  // Every new object re-points the shared __index at whatever the global holds now.
  lua_pushliteral(L, "__index");
  lua_getglobal(L, name);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  return payload;
}

void* checkObject(lua_State* L, int index, const char* name) {
  return luaL_checkudata(L, index, name);
}

int32_t checkInteger(lua_State* L, int index) {
  return roundToInt32(luaL_checknumber(L, index));
}
