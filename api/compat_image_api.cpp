// The compatibility mode's Image and screen additions: slowClear, and free, which games call to
// give the pixels back at once instead of waiting for the collector.
#include "api/compat_files.h"
#include "api/draw_target.h"
#include "api/modules.h"
#include "draw/primitives.h"
#include "shared/presentation.h"

namespace {

const char kSlowClearMessage[] = "Argument error: Image:slowClear([color]) zero or one argument.";

// The screen's frame that is not the draw frame, as a view like drawFrameView.
Surface shownFrameView() {
  Surface view = drawFrameView();
  if (view.pixels) view.pixels = shownFrame();
  return view;
}

// clear, and on the screen both frames: the console cleared the whole display memory this way.
int imageSlowClear(lua_State* L) {
  const int count = lua_gettop(L);
  if (count != 1 && count != 2) return luaL_error(L, kSlowClearMessage);
  const ColorWord colour = count == 2 ? checkColor(L, 2) : 0;
  const DrawTargetChoice choice = selectDrawTarget(L);
  Surface target = resolveDrawTarget(L, choice);
  clearSurface(&target, colour);
  if (choice.screen) {
    Surface shown = shownFrameView();
    clearSurface(&shown, colour);
    forgetPresentedFrame();
  }
  return 0;
}

const luaL_Reg kCompatImageFunctions[] = {
    {"slowClear", imageSlowClear},
    {"free", imageCollect},
    {nullptr, nullptr},
};

}  // namespace

void openCompatImage(lua_State* L) {
  lua_getglobal(L, "Image");
  luaL_register(L, nullptr, kCompatImageFunctions);
  lua_pop(L, 1);
  // free stays off screen: the screen has no pixels of its own to give back.
  lua_getglobal(L, "screen");
  lua_pushcfunction(L, imageSlowClear);
  lua_setfield(L, -2, "slowClear");
  lua_pop(L, 1);
}
