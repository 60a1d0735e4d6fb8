// The configuration pass: morvane.lua, run in a bare Lua state, gives the display mode and the
// main script's name.
#pragma once
#include <cstdint>

#include "shared/config.h"

struct lua_State;

int32_t configGetNumber(lua_State* L, const char* name);
void setNumberField(lua_State* L, const char* name, int32_t value);

// Screen size of a display mode: 1 is 480 x 272; 2, 3, 4 are 640 x 480, 800 x 600, 1024 x 768;
// any other value 640 x 480.
void screenSizeForMode(int32_t mode, int32_t* width, int32_t* height);

// Runs the configuration script; fills gHostConfig and the screen size in *width, *height.
// On failure prints "error: %s\n" on standard output and returns false.
bool readConfiguration(const char* fileName, int32_t* width, int32_t* height);

// Whether input events write their debug lines (gEventLines): always unless onRequest (the
// compatibility mode, where standard error carries only what a player needs); then only when
// debugSetting (MORVANE_DEBUG) is set to anything but "" or "0".
bool wantEventLines(bool onRequest, const char* debugSetting);
