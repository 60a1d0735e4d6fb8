// The compatibility mode: what games written for the console expect beyond the specified
// modules. Everything it adds is registered from here, once, after the specified modules.
#pragma once
#include "api/binding.h"

void openCompatibility(lua_State* L);

// The file-name hook of Image.load and Font.load. Null in the default mode, where the name is
// opened as given; the compatibility mode sets it when it opens: it pushes the file that the name
// at index stands for (letter case, device names) and returns it, leaving the argument in place.
// Set once per process: both programs make one script state.
extern const char* (*gCompatFileName)(lua_State* L, int index);
