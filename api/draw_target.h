// Which pixels a drawing method works on: the screen's draw frame or an image's Surface.
// Script thread only.
#pragma once
#include "api/binding.h"
#include "draw/surface.h"

struct DrawTargetState {
  Surface* drawTarget = nullptr;         // none: the screen
  const void* screenIdentity = nullptr;  // lua_topointer of the screen table
  Surface screenView;                    // the screen as a blit source; owns no pixels
};

extern DrawTargetState gDrawTarget;

// Sets drawTarget from stack index 1 (any table: the screen; an Image: its Surface) and removes
// that value. Raises "Method must be called with a colon!" for any other value.
void selectDrawTarget(lua_State* L);
// The same choice, leaving index 1 in place.
void chooseDrawTarget(lua_State* L);

// Target pixels and size of the selected target.
struct TargetView {
  ColorWord* pixels;
  int32_t stride;
  int32_t width;
  int32_t height;
};
inline TargetView currentTargetView() {
  Surface* surface = gDrawTarget.drawTarget;
  if (surface) return TargetView{surface->pixels, surface->stride, surface->width, surface->height};
  return TargetView{drawFrame(), gScreen.stride, gScreen.width, gScreen.height};
}
