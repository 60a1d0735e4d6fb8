// PLACEHOLDER: replaced by the input and time work.
#include "api/modules.h"
void openTimer(lua_State*) {}
