// PLACEHOLDER: replaced by the font work.
#include "api/modules.h"
int imageFontPrint(lua_State* L) { return luaL_error(L, "not implemented yet"); }
static const luaL_Reg kNone[] = {{nullptr, nullptr}};
void openFont(lua_State* L) { registerClass(L, "Font", kNone, kNone); }
