// PLACEHOLDER: replaced by the input and time work.
#include "api/modules.h"
void openInput(lua_State*) {}
