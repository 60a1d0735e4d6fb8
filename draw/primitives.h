// Fill, line and pixel primitives. Callers clip or validate first; nothing here tests bounds
// and nothing blends: every touched word receives the colour word unchanged.
#pragma once
#include "draw/surface.h"

// When the screen is ready, every word of the draw frame becomes colour.
void clearScreen(ColorWord colour);
// Every word of the surface's stride * rows block becomes colour.
void clearSurface(Surface* surface, ColorWord colour);
// Requires x, y >= 0, w, h > 0, x + w <= width, y + h <= height of the target.
void fillRectangleOnScreen(ColorWord colour, int32_t x, int32_t y, int32_t w, int32_t h);
void fillRectangleOnSurface(ColorWord colour, int32_t x, int32_t y, int32_t w, int32_t h, Surface* surface);
// Bresenham walk from (x0, y0) to (x1, y1), both inside the target; e >= 0 steps the minor axis.
void rasterLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, ColorWord colour, ColorWord* pixels, int32_t stride);
// Require 0 <= x < width and 0 <= y < height of the target.
void putPixelOnScreen(ColorWord colour, int32_t x, int32_t y);
void putPixelOnSurface(ColorWord colour, int32_t x, int32_t y, Surface* surface);
ColorWord readPixelOnScreen(int32_t x, int32_t y);
ColorWord readPixelOnSurface(int32_t x, int32_t y, const Surface* surface);
