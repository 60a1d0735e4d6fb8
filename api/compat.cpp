// Registration of the compatibility mode's modules and rules, in one place.
#include "api/compat.h"

void openCompatibility(lua_State*) {}
