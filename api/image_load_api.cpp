// PLACEHOLDER: replaced by the image file work.
#include "api/modules.h"
int imageLoad(lua_State* L) { return luaL_error(L, "not implemented yet"); }
int imageLoadFromMemory(lua_State* L) { return luaL_error(L, "not implemented yet"); }
