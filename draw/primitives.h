// Fill, line and pixel primitives, one form each with the destination first: an image's Surface or
// the screen's draw frame as a view (drawFrameView). Callers clip or validate first; nothing here
// tests bounds and nothing blends: every touched word receives the colour word unchanged. A
// target without pixels (a screen that is not ready) is left alone.
#pragma once
#include "draw/surface.h"

// Every word of the target's stride * rows block becomes colour (nothing when that is not positive).
void clearSurface(Surface* target, ColorWord colour);
// Requires x, y >= 0, w, h > 0, x + w <= width, y + h <= height of the target.
void fillRectangle(Surface* target, int32_t x, int32_t y, int32_t w, int32_t h, ColorWord colour);
// Bresenham walk from (x0, y0) to (x1, y1), both inside the target; e >= 0 steps the minor axis.
void rasterLine(Surface* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, ColorWord colour);
// Require 0 <= x < width and 0 <= y < height of the target; readPixel gives 0 on a target without pixels.
void putPixel(Surface* target, int32_t x, int32_t y, ColorWord colour);
ColorWord readPixel(const Surface* target, int32_t x, int32_t y);
