// Input: the raw keyboard and mouse of the desktop modes, read from the latches that the window
// thread writes. The functions take no arguments, so a dot call and a colon call behave alike.
#include "api/modules.h"
#include "shared/clock.h"
#include "shared/input_state.h"

namespace {

// No function makes an Input object; the payload is only the tag.
struct InputPayload {
  ClassTag tag;
};

ClassInfo gClass{"Input", classTag("Inpt"), sizeof(InputPayload)};

void checkInput(lua_State* L, int index) { checkObject(L, index, gClass); }

// Reading and clearing a flag is one exchange, so an event latched in between is not lost unseen.
int inputCheckKey(lua_State* L) {
  noteInputRead();
  lua_pushboolean(L, gInput.keyEventFlag.exchange(0) != 0);
  return 1;
}

int inputGetKey(lua_State* L) {
  noteInputRead();
  lua_pushinteger(L, gInput.keyCode.load());
  lua_pushinteger(L, gInput.keyModifier.load());
  return 2;
}

int inputCheckMouse(lua_State* L) {
  noteInputRead();
  lua_pushboolean(L, gInput.mouseEventFlag.exchange(0) != 0);
  return 1;
}

int inputGetMouse(lua_State* L) {
  noteInputRead();
  int32_t pressed = gInput.mousePressed.exchange(0);
  int32_t x = gInput.mouseX.load();
  int32_t y = gInput.mouseY.load();
  lua_pushinteger(L, pressed);
  lua_pushinteger(L, x);
  lua_pushinteger(L, y);
  return 3;
}

int inputToString(lua_State* L) {
  lua_pushfstring(L, "Input (%s)", "");
  return 1;
}

// Pushes nothing yet returns one result: Lua then takes the second operand, a true value.
// Scripts have always seen two Input values compare equal this way.
int inputEqual(lua_State* L) {
  checkInput(L, 1);
  checkInput(L, 2);
  return 1;
}

const luaL_Reg kInputFunctions[] = {
    {"checkkey", inputCheckKey},
    {"getkey", inputGetKey},
    {"checkmouse", inputCheckMouse},
    {"getmouse", inputGetMouse},
    {nullptr, nullptr},
};

const luaL_Reg kInputMetamethods[] = {
    {"__tostring", inputToString},
    {"__eq", inputEqual},
    {nullptr, nullptr},
};

}  // namespace

void openInput(lua_State* L) { registerClass(L, gClass, kInputFunctions, kInputMetamethods); }
