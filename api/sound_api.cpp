// PLACEHOLDER: replaced by the input and time work.
#include "api/modules.h"
void openSoundModules(lua_State*) {}
