// Class registration, object creation and checking, and integer arguments.
#include "api/binding.h"

#include <cstring>

namespace {

// __gc of a sentinel that each registration leaves in the registry, holding the class metatable
// and its ClassInfo as upvalues. It runs when the state closes (or when a script unhooks it), and
// always before the metatable itself can be freed, so a remembered metatable is always alive.
int forgetClassMetatable(lua_State* L) {
  const void* metatable = lua_topointer(L, lua_upvalueindex(1));
  auto* info = static_cast<ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
  info->metatable.compare_exchange_strong(metatable, nullptr);
  return 0;
}

// Expects the class metatable on top of the stack.
void rememberClassMetatable(lua_State* L, ClassInfo& info) {
  lua_newuserdata(L, 0);
  lua_createtable(L, 0, 1);
  lua_pushvalue(L, -3);
  lua_pushlightuserdata(L, &info);
  lua_pushcclosure(L, forgetClassMetatable, 2);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  luaL_ref(L, LUA_REGISTRYINDEX);
  info.metatable.store(lua_topointer(L, -1));
}

}  // namespace

void registerClass(lua_State* L, ClassInfo& info, const luaL_Reg* functions, const luaL_Reg* metamethods) {
  luaL_newmetatable(L, info.name);
  rememberClassMetatable(L, info);
  lua_pushliteral(L, "__index");
  lua_pushvalue(L, -2);
  lua_rawset(L, -3);
  luaL_register(L, nullptr, metamethods);
  luaL_register(L, info.name, functions);
  lua_getglobal(L, info.name);
  luaL_getmetatable(L, info.name);
  lua_setmetatable(L, -2);
  lua_pop(L, 3);
}

void* pushObject(lua_State* L, const ClassInfo& info) {
  void* payload = lua_newuserdata(L, info.payloadSize);
  // Filled before anything below can raise (the global lookup can run a script's __index): an
  // object dropped with that error still meets its __gc, which must find a valid empty payload.
  std::memset(payload, 0, info.payloadSize);
  *static_cast<ClassTag*>(payload) = info.tag;
  luaL_getmetatable(L, info.name);
  lua_pushvalue(L, -1);
  lua_setmetatable(L, -3);
  // Every new object re-points the shared __index at whatever the global holds now.
  lua_pushliteral(L, "__index");
  lua_getglobal(L, info.name);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  return payload;
}

void* checkObject(lua_State* L, int index, const ClassInfo& info) {
  if (void* payload = testObject(L, index, info)) return payload;
  // Anything else, including an object of another state that registered the class earlier,
  // takes the standard check, which also raises the error naming the class; a userdata that
  // only wears the metatable is refused with the same words.
  void* payload = luaL_checkudata(L, index, info.name);
  if (lua_objlen(L, index) != info.payloadSize || *static_cast<const ClassTag*>(payload) != info.tag) {
    luaL_typerror(L, index, info.name);
  }
  return payload;
}

StateSlot* openStateSlot(lua_State* L, const char* key, lua_CFunction gc) {
  auto* slot = static_cast<StateSlot*>(lua_newuserdata(L, sizeof(StateSlot)));
  slot->key = key;
  slot->data = nullptr;
  luaL_newmetatable(L, key);
  lua_pushlightuserdata(L, const_cast<char*>(key));
  lua_pushcclosure(L, gc, 1);
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, const_cast<char*>(key));
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return slot;
}

namespace {

// The slot at index when it is one made for key: the key it holds is an address no script can
// write, and objects of other kinds may well have the slot's size.
StateSlot* slotAt(lua_State* L, int index, const char* key) {
  if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(StateSlot)) return nullptr;
  auto* slot = static_cast<StateSlot*>(lua_touserdata(L, index));
  return slot->key == key ? slot : nullptr;
}

}  // namespace

void* findStateData(lua_State* L, const char* key) {
  lua_pushlightuserdata(L, const_cast<char*>(key));
  lua_rawget(L, LUA_REGISTRYINDEX);
  const StateSlot* slot = slotAt(L, -1, key);
  lua_pop(L, 1);
  return slot ? slot->data : nullptr;
}

void* takeStateData(lua_State* L) {
  StateSlot* slot = slotAt(L, 1, static_cast<const char*>(lua_touserdata(L, lua_upvalueindex(1))));
  if (!slot) return nullptr;
  void* data = slot->data;
  slot->data = nullptr;
  return data;
}

int32_t checkInteger(lua_State* L, int index) {
  // luaL_checknumber's test, without the library call.
  const lua_Number value = lua_tonumber(L, index);
  if (value == 0 && !lua_isnumber(L, index)) luaL_typerror(L, index, lua_typename(L, LUA_TNUMBER));
  return integerArgument(value);
}
