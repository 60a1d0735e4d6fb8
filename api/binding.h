// The one way script modules are bound to Lua 5.1.
// Hazard: Lua is C here, so an error is a longjmp. No local with a destructor may be alive across
// any call that can raise (luaL_check*, luaL_error, lua_newuserdata, lua_pushfstring).
#pragma once
#include <atomic>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <new>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "shared/mode_rules.h"

// The first field of every object payload: which class made the object. A script can give any
// userdata a class metatable through the debug library, so an object is recognised by its
// metatable, its size and this tag together.
using ClassTag = uint32_t;
constexpr ClassTag classTag(const char (&code)[5]) {
  return static_cast<ClassTag>(static_cast<unsigned char>(code[0])) |
         static_cast<ClassTag>(static_cast<unsigned char>(code[1])) << 8 |
         static_cast<ClassTag>(static_cast<unsigned char>(code[2])) << 16 |
         static_cast<ClassTag>(static_cast<unsigned char>(code[3])) << 24;
}

// One per class, for the life of the process. metatable remembers the class metatable of the
// state that registered the class last, so that checking an object compares two pointers instead
// of looking the name up in the registry; the state forgets it before that table is freed. A
// process-wide cache, not a state's data: written by whichever thread opens a state (the script
// thread), and an object of any other state still passes checkObject by the slower way.
struct ClassInfo {
  const char* name;
  ClassTag tag;        // distinct for every class
  size_t payloadSize;  // the whole payload, beginning with the tag
  std::atomic<const void*> metatable{nullptr};
};

// Class metatable under the class name (with __index, metamethods), class table as the global of
// that name with the functions, and the metatable set on the class table.
void registerClass(lua_State* L, ClassInfo& info, const luaL_Reg* functions, const luaL_Reg* metamethods);
// New userdata of the class on top of the stack; re-points the shared metatable's __index at the
// current global of that name. The payload comes back zero-filled with its tag set.
void* pushObject(lua_State* L, const ClassInfo& info);
// The payload of the object at index, or the type error naming the class (also for a userdata
// with the class metatable whose size or tag is not the class's).
void* checkObject(lua_State* L, int index, const ClassInfo& info);
// The payload when the value at index is an object of the class as the remembered metatable
// knows it, with the class's size and tag, else nullptr (never raises). A nullptr is no verdict:
// checkObject decides. Inline: it is on the path of every sprite drawn.
inline void* testObject(lua_State* L, int index, const ClassInfo& info) {
  const void* metatable = info.metatable.load(std::memory_order_relaxed);
  if (!metatable || lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return nullptr;
  const bool same = lua_topointer(L, -1) == metatable;
  lua_settop(L, -2);
  if (!same || lua_objlen(L, index) != info.payloadSize) return nullptr;
  void* payload = lua_touserdata(L, index);
  return *static_cast<const ClassTag*>(payload) == info.tag ? payload : nullptr;
}
// Data that belongs to one state lives in its registry, as Lua's own libraries keep theirs, under a
// key that is the address of a constant string of the module's (which also names its metatable).
// The registry holds a small userdata that owns the data and frees it when the state closes. A
// script can reach the registry through the debug library, so a value found under a key is used
// only when it is the very userdata made for that key.
struct StateSlot {
  const char* key;
  void* data;  // nullptr once freed
};
// Pushes nothing; makes the slot for key in the registry, its metatable's __gc being gc (which
// receives the slot and frees what it holds), and returns it empty. Raises on a memory error.
StateSlot* openStateSlot(lua_State* L, const char* key, lua_CFunction gc);
// The data under key, or nullptr when the state has none (a state without the module, or a
// script that took it out of the registry). Neither allocates nor raises.
void* findStateData(lua_State* L, const char* key);
// For a __gc given to openStateSlot: the data of the slot at index 1 made for the key in upvalue
// 1, now taken out of it (nullptr for anything else or when taken already).
void* takeStateData(lua_State* L);

template <typename T>
int freeStateData(lua_State* L) {
  delete static_cast<T*>(takeStateData(L));
  return 0;
}
// A new value-initialised T as the state's data under key, freed with the state.
template <typename T>
T* openStateData(lua_State* L, const char* key, lua_CFunction gc = freeStateData<T>) {
  // The slot comes first: a memory error after it leaves an empty slot and nothing to leak.
  StateSlot* slot = openStateSlot(L, key, gc);
  T* data = new (std::nothrow) T();
  if (!data) luaL_error(L, "not enough memory");
  slot->data = data;
  return data;
}
template <typename T>
T* findStateData(lua_State* L, const char* key) {
  return static_cast<T*>(findStateData(L, key));
}

// Rounds to nearest, ties to even; NaN and values outside int32 give -2147483648.
// Inline and without a library call: every integer argument of every drawing call comes here.
inline int32_t roundToInt32(double value) {
#if defined(__x86_64__)
  // cvtsd2si rounds by the current mode (nearest, ties to even) and gives INT64_MIN for NaN and
  // for anything outside int64, which the range test below turns into the same answer.
  const int64_t rounded = _mm_cvtsd_si64(_mm_set_sd(value));
  if (rounded < INT32_MIN || rounded > INT32_MAX) return INT32_MIN;
  return static_cast<int32_t>(rounded);
#else
  if (std::isnan(value)) return INT32_MIN;
  const double rounded = std::nearbyint(value);
  if (rounded < -2147483648.0 || rounded > 2147483647.0) return INT32_MIN;
  return static_cast<int32_t>(rounded);
#endif
}

// Truncates toward zero, as a C cast does; NaN and values whose integer part lies outside int32
// give -2147483648, as in roundToInt32.
inline int32_t truncateToInt32(double value) {
#if defined(__x86_64__)
  // cvttsd2si gives INT64_MIN for NaN and for anything outside int64, as cvtsd2si does.
  const int64_t truncated = _mm_cvttsd_si64(_mm_set_sd(value));
  if (truncated < INT32_MIN || truncated > INT32_MAX) return INT32_MIN;
  return static_cast<int32_t>(truncated);
#else
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
#endif
}

// The one way a number a script passes becomes an integer argument (coordinates, sizes, channels,
// counts). Inline, as roundToInt32: it is on the path of every sprite drawn.
inline int32_t integerArgument(double value) {
  // Hook: the compatibility mode truncates toward zero, as the console's C cast did; the default
  // mode rounds to nearest, ties to even.
  if (gModeRules.truncateIntegers) return truncateToInt32(value);
  return roundToInt32(value);
}

// A number (or numeric string) as integerArgument reads it; -2147483648 when out of range.
int32_t checkInteger(lua_State* L, int index);
