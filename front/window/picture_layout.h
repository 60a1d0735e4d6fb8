// Where the game's picture sits in the window: the window's scale when it opens, and the picture's
// whole-number scale and place in a window of any size (fullscreen), with the way back from a
// window position to a screen pixel. No GLUT: the window and the tests share it.
#pragma once
#include <cstdint>

constexpr int32_t kMaxWindowScale = 16;

// The window's scale when it opens, for a screen (the mode's size) of width x height on a display
// of displayWidth x displayHeight: the configured scale (morvane.lua's scale) when it is 1 to
// kMaxWindowScale; else the override (MORVANE_SCALE's text, may be null) when it is a whole number
// in that range; else, in the compatibility mode, the largest scale whose window fits in 80 % of
// the display; else 1.
int32_t chooseWindowScale(int32_t configured, const char* override, bool compat, int32_t displayWidth,
                          int32_t displayHeight, int32_t width, int32_t height);

struct PictureLayout {
  int32_t scale = 1;
  int32_t x = 0;  // the picture's top-left corner, from the window's top-left corner
  int32_t y = 0;
};

// The largest whole-number scale at which the picture fits the window (at least 1), centred; a
// window smaller than the picture keeps it at the top-left corner.
PictureLayout layoutPicture(int32_t windowWidth, int32_t windowHeight, int32_t width, int32_t height);

// The screen pixel under a window position along one axis (rounded down, so the borders around
// the picture give positions outside the screen, as a window larger than the screen always did).
int32_t windowToScreen(int32_t position, int32_t offset, int32_t scale);
