// The configuration pass over morvane.lua.
#include "host/host_config.h"

#include "api/binding.h"

#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// Gives 0 when the global is missing or not numeric. Lua counts a string that converts as a
// number, so screen_res = "3" reads as 3.
int32_t configGetNumber(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  int32_t result = lua_isnumber(L, -1) ? roundToInt32(lua_tonumber(L, -1)) : 0;
  lua_pop(L, 1);
  return result;
}

// Expects the table on top of the stack: pushing the value moves it to -2, and setting the field
// pops the value again.
void setNumberField(lua_State* L, const char* name, int32_t value) {
  lua_pushnumber(L, value);
  lua_setfield(L, -2, name);
}

void screenSizeForMode(int32_t mode, int32_t* width, int32_t* height) {
  switch (mode) {
    case 1: *width = 480; *height = 272; break;
    case 3: *width = 800; *height = 600; break;
    case 4: *width = 1024; *height = 768; break;
    // Mode 2 lands here, and so does any unlisted value, such as the 0 of a missing screen_res.
    default: *width = 640; *height = 480; break;
  }
}

static void printLuaError(lua_State* L) {
  const char* message = lua_tolstring(L, -1, nullptr);
  std::printf("error: %s\n", message ? message : "(error object is not a string)");
  std::fflush(stdout);
  lua_pop(L, 1);
}

// The settings are reset first, so a failed pass leaves nothing from an earlier one and a size of
// 0 by 0.
bool readConfiguration(const char* fileName, int32_t* width, int32_t* height) {
  gHostConfig.displayMode = 0;
  gHostConfig.mainScript.clear();
  gHostConfig.compat = false;
  gHostConfig.scale = 0;
  *width = 0;
  *height = 0;
  lua_State* L = luaL_newstate();
  if (!L) {
    std::printf("error: %s\n", "not enough memory");
    return false;
  }
  // No Lua library is opened in this state, so the configuration has the bare language and SCREEN,
  // without print or require.
  lua_createtable(L, 0, 0);
  setNumberField(L, "SCR_PSP", 1);
  setNumberField(L, "SCR_640", 2);
  setNumberField(L, "SCR_800", 3);
  setNumberField(L, "SCR1024", 4);
  lua_setglobal(L, "SCREEN");
  // A failed load and a failed run both leave their error on top of the stack, where printLuaError
  // takes it.
  if (luaL_loadfile(L, fileName) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
    printLuaError(L);
    lua_close(L);
    return false;
  }
  gHostConfig.displayMode = configGetNumber(L, "screen_res");
  // Fetched again so the text stays on the stack while it is copied.
  lua_getglobal(L, "index");
  if (lua_isstring(L, -1)) {
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    gHostConfig.mainScript.assign(text, length);
  }
  lua_pop(L, 1);
  lua_getglobal(L, "compat");
  // Lua's truth applies: only nil and false turn it off, so compat = 0 turns it on.
  gHostConfig.compat = lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  // Any other value leaves the choice to the window (see chooseWindowScale).
  gHostConfig.scale = configGetNumber(L, "scale");
  screenSizeForMode(gHostConfig.displayMode, width, height);
  lua_close(L);
  return true;
}

bool wantEventLines(bool onRequest, const char* debugSetting) {
  if (!onRequest) return true;
  return debugSetting && debugSetting[0] != '\0' && std::strcmp(debugSetting, "0") != 0;
}
