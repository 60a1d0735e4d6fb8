// PLACEHOLDER: replaced by the drawing work.
#include "api/modules.h"
ColorWord* pushColor(lua_State* L) { return static_cast<ColorWord*>(pushObject(L, "Color", sizeof(ColorWord))); }
ColorWord checkColor(lua_State* L, int index) { return *static_cast<ColorWord*>(checkObject(L, index, "Color")); }
static const luaL_Reg kNone[] = {{nullptr, nullptr}};
void openColor(lua_State* L) { registerClass(L, "Color", kNone, kNone); }
