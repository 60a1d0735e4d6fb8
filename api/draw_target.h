// Which pixels a drawing method works on: the screen's draw frame or an image's Surface.
// Script thread only.
//
// The choice is checked once, before any argument is read, but the pixels are looked up only
// after the last argument has been converted: a conversion can allocate, which can run the
// collector and with it a script's finalisers, and those may release the image, flip the screen
// or draw on something else. Self stays on the stack until the method returns, so the object
// cannot be collected under it.
#pragma once
#include "api/binding.h"
#include "draw/surface.h"
#include "shared/mode_rules.h"

struct DrawTargetChoice {
  int selfIndex = 0;    // where self is on the stack
  bool screen = false;  // any table as self stands for the screen
};

// The screen table of the state, kept in its registry when it is registered: a script can drop
// every reference of its own to it, and it is still the screen for as long as the state lives.
// Expects the table on top of the stack and leaves it there.
void rememberScreenTable(lua_State* L);
// Whether the value at index is the state's screen table. Neither allocates nor raises.
bool isScreenTable(lua_State* L, int index);

// Checks stack index 1 (any table: the screen; a userdata: an Image) and moves it above the
// arguments, so that they start at index 1. Raises "Method must be called with a colon!" for
// any other value, and the type error for a userdata that is not a live Image.
DrawTargetChoice selectDrawTarget(lua_State* L);
// The same check, leaving self at index 1.
DrawTargetChoice chooseDrawTarget(lua_State* L);
// The chosen target's pixels as a view, to be used before the next call that can allocate. An
// image released since the choice raises the type error of a bad self.
Surface resolveDrawTarget(lua_State* L, DrawTargetChoice choice);

// Whether a fill, line or text in colour on the chosen target blends instead of storing the word.
inline bool blendsOntoScreen(DrawTargetChoice choice, ColorWord colour) {
  // Hook: the compatibility mode blends a translucent colour onto the screen; the default mode
  // stores the colour word as given.
  return choice.screen && colour < 0xFF000000u && gModeRules.blendOntoScreen;
}
