// The compatibility mode: what games written for the console expect beyond the specified
// modules. Everything it adds is registered from here, once, after the specified modules.
#pragma once
#include <string_view>

#include "api/binding.h"

void openCompatibility(lua_State* L);

// Whether name is one of the System functions that the compatibility mode adds, in any letter case
// (games spell them several ways), so that the default mode can say which switch would add it.
bool isCompatSystemFunction(std::string_view name);
