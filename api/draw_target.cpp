// Draw-target selection shared by every Image and screen method.
#include "api/draw_target.h"

#include "api/modules.h"

DrawTargetState gDrawTarget;

void chooseDrawTarget(lua_State* L) {
  gDrawTarget.drawTarget = nullptr;
  const int type = lua_type(L, 1);
  if (type == LUA_TTABLE) return;
  if (type == LUA_TUSERDATA) {
    gDrawTarget.drawTarget = checkImage(L, 1);
    return;
  }
  luaL_error(L, "Method must be called with a colon!");
}

void selectDrawTarget(lua_State* L) {
  chooseDrawTarget(L);
  lua_remove(L, 1);
}
