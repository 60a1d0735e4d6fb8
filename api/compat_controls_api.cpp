// The compatibility mode's Controls: read takes the stick where it is, and readPeek, which games
// call to look at the buttons without taking them, is the same read.
#include "api/compat_files.h"
#include "api/modules.h"

void openCompatControls(lua_State* L) {
  lua_getglobal(L, "Controls");
  // The desktop modes have Input instead.
  if (lua_istable(L, -1)) {
    lua_pushcfunction(L, controlsReadWithStick);
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, "read");
    lua_setfield(L, -2, "readPeek");
  }
  lua_pop(L, 1);
}
