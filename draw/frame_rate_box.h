// The frames-per-second box: the figure in the built-in font on a backing. The compatibility
// mode's counter and the window's own display draw the same box, each in its place and colours.
#pragma once
#include <cstdint>

#include "draw/surface.h"

inline constexpr int32_t kFrameRateBoxHeight = 10;

// The box's width for a figure: one cell per character of "N FPS" and a pixel each side.
int32_t frameRateBoxWidth(int32_t figure);

// Draws the box for figure (999 at most) with its top-left corner at (x, y) of a picture of
// width x height words stored bottom row first, as the display buffer is; the part outside the
// picture is left out. back's alpha is how much it covers the picture: 255 hides it, less lets it
// show through darkened. The ink is stored as given.
void drawFrameRateBox(uint32_t* bottomFirst, int32_t width, int32_t height, int32_t x, int32_t y,
                      int32_t figure, ColorWord ink, ColorWord back);
