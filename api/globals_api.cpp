// Trace, L and os.exit. The host's ending comes in as a plain function pointer, so that the
// binding room does not reach into the host's.
#include "api/globals_api.h"

#include <cstdlib>
#include <cstring>

#include "api/binding.h"
#include "api/code_points.h"
#include "shared/debug_log.h"

namespace {

int scriptTrace(lua_State* L) {
  const char* text = luaL_checklstring(L, 1, nullptr);
  debugWrite(text, std::strlen(text));  // up to the first NUL
  return 0;
}

// Only the last argument counts: L("a", "b") converts "b".
int scriptL(lua_State* L) {
  int top = lua_gettop(L);
  size_t length = 0;
  const unsigned char* text =
      reinterpret_cast<const unsigned char*>(luaL_checklstring(L, top > 0 ? top : 1, &length));
  // The scratch space is a userdata so that a memory error while pushing leaks nothing.
  uint32_t* codePoints = static_cast<uint32_t*>(lua_newuserdata(L, length * sizeof(uint32_t) + 1));
  int64_t count = utf8ToCodePoints(text, length, codePoints);
  if (count < 0) return luaL_error(L, "Argument error: your script file should be in utf-8 format.");
  // Encoded in place: each value is read before its own four bytes are written.
  unsigned char* bytes = reinterpret_cast<unsigned char*>(codePoints);
  for (int64_t i = 0; i < count; ++i) encodeCodePoint(codePoints[i], bytes + i * kCodePointBytes);
  lua_pushlstring(L, reinterpret_cast<const char*>(bytes), static_cast<size_t>(count) * kCodePointBytes);
  return 1;
}

// The C library's exit would run exit handlers and destructors while the window thread still draws.
// Upvalue 1: the host's services, which outlive the state.
int scriptOsExit(lua_State* L) {
  int code = luaL_optint(L, 1, EXIT_SUCCESS);
  static_cast<const ScriptHostServices*>(lua_touserdata(L, lua_upvalueindex(1)))->endProcess(code);
  return 0;  // not reached: endProcess does not return
}

const luaL_Reg kGlobalFunctions[] = {
    {"Trace", scriptTrace},
    {"L", scriptL},
    {nullptr, nullptr},
};

}  // namespace

void openScriptGlobals(lua_State* L, const ScriptHostServices* host) {
  if (host->endProcess) {
    lua_getglobal(L, "os");
    lua_pushlightuserdata(L, const_cast<ScriptHostServices*>(host));
    lua_pushcclosure(L, scriptOsExit, 1);
    lua_setfield(L, -2, "exit");
    lua_pop(L, 1);
  }
  for (const luaL_Reg* entry = kGlobalFunctions; entry->name; ++entry) {
    lua_pushcclosure(L, entry->func, 0);
    lua_setglobal(L, entry->name);
  }
}
