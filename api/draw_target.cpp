// Draw-target selection shared by every Image and screen method.
#include "api/draw_target.h"

#include "api/modules.h"

namespace {
const char kScreenKey[] = "morvane.screen";
}  // namespace

void rememberScreenTable(lua_State* L) {
  lua_pushlightuserdata(L, const_cast<char*>(kScreenKey));
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

bool isScreenTable(lua_State* L, int index) {
  lua_pushlightuserdata(L, const_cast<char*>(kScreenKey));
  lua_rawget(L, LUA_REGISTRYINDEX);
  const bool same = lua_rawequal(L, index, -1) != 0;
  lua_pop(L, 1);
  return same;
}

DrawTargetChoice chooseDrawTarget(lua_State* L) {
  DrawTargetChoice choice;
  choice.selfIndex = 1;
  const int type = lua_type(L, 1);
  if (type == LUA_TTABLE) {
    choice.screen = true;
  } else if (type == LUA_TUSERDATA) {
    checkImage(L, 1);
  } else {
    luaL_error(L, "Method must be called with a colon!");
  }
  return choice;
}

DrawTargetChoice selectDrawTarget(lua_State* L) {
  DrawTargetChoice choice = chooseDrawTarget(L);
  lua_pushvalue(L, 1);
  lua_remove(L, 1);
  choice.selfIndex = lua_gettop(L);
  return choice;
}

Surface resolveDrawTarget(lua_State* L, DrawTargetChoice choice) {
  if (choice.screen) return drawFrameView();
  // The value was checked as an Image and its stack slot is untouched since; only its surface
  // can have gone, released by a finaliser that called __gc by hand.
  const Surface* surface = static_cast<const ImagePayload*>(lua_touserdata(L, choice.selfIndex))->surface;
  if (!surface) luaL_argerror(L, 1, "Image expected, got userdata");
  return *surface;
}
