// The global screen table: flip, waitVblankStart and the Image functions.
#include <cmath>

#include "api/draw_target.h"
#include "api/modules.h"
#include "shared/config.h"
#include "shared/presentation.h"

int screenFlip(lua_State*) {
  flipScreen();
  return 0;
}

int screenWaitVblankStart(lua_State* L) {
  int n = lua_gettop(L);
  if (n >= 3) return luaL_error(L, "wrong number of arguments");
  int32_t count = 1;
  // Only a real number counts: a numeric string, or the screen table of a colon call, is one step.
  if (n >= 1 && lua_type(L, 1) == LUA_TNUMBER) count = integerArgument(lua_tonumber(L, 1));
  for (int32_t i = 0; i < count; ++i) waitVblankStep();
  return 0;
}

static const luaL_Reg kScreenFunctions[] = {
    {"flip", screenFlip},
    {"waitVblankStart", screenWaitVblankStart},
    {nullptr, nullptr},
};

void registerScreen(lua_State* L) {
  luaL_register(L, "screen", kScreenFunctions);
  luaL_register(L, "screen", kImageFunctions);
  rememberScreenTable(L);
  lua_pop(L, 2);
}
