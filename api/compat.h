// The compatibility mode: what games written for the console expect beyond the specified
// modules. Everything it adds is registered from here, once, after the specified modules.
#pragma once
#include "api/binding.h"

void openCompatibility(lua_State* L);
