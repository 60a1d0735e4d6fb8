// Draw-target selection shared by every Image and screen method.
#include "api/draw_target.h"

#include "api/modules.h"

DrawTargetState gDrawTarget;

void selectDrawTarget(lua_State* L) {
  gDrawTarget.drawTarget = nullptr;
  int type = lua_type(L, 1);
  if (type == LUA_TTABLE) {
    lua_remove(L, 1);
    return;
  }
  if (type == LUA_TUSERDATA) {
    gDrawTarget.drawTarget = checkImage(L, 1);
    lua_remove(L, 1);
    return;
  }
  luaL_error(L, "Method must be called with a colon!");
}

TargetView currentTargetView() {
  Surface* surface = gDrawTarget.drawTarget;
  if (surface) return TargetView{surface->pixels, surface->stride, surface->width, surface->height};
  return TargetView{drawFrame(), gScreen.stride, gScreen.width, gScreen.height};
}
