// Fill, line and pixel primitives, one form each with the destination first: an image's Surface or
// the screen's draw frame as a view (drawFrameView). Callers clip or validate first; nothing here
// tests bounds and nothing blends: every touched word receives the colour word unchanged. A
// target without pixels (a screen that is not ready) is left alone.
#pragma once
#include <cstddef>
#include <cstdint>

#include "draw/surface.h"

// Every word of the target's stride * rows block becomes colour (nothing when that is not positive).
void clearSurface(Surface* target, ColorWord colour);
// Requires x, y >= 0, w, h > 0, x + w <= width, y + h <= height of the target.
void fillRectangle(Surface* target, int32_t x, int32_t y, int32_t w, int32_t h, ColorWord colour);
// Bresenham walk from (x0, y0) to (x1, y1), both inside the target; e >= 0 steps the minor axis.
void rasterLine(Surface* target, int32_t x0, int32_t y0, int32_t x1, int32_t y1, ColorWord colour);

// The walk rasterLine draws, for any per-pixel write: plot(word) once for each pixel, from
// (x0, y0) to (x1, y1). The row position is kept as a word offset; the e >= 0 test steps the minor
// axis already when the exact line passes midway, so A->B and B->A may touch different pixels.
// Scripts see this.
template <typename Plot>
inline void walkLine(ColorWord* pixels, int32_t stride, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Plot plot) {
  int64_t dx = static_cast<int64_t>(x1) - x0;
  int64_t dy = static_cast<int64_t>(y1) - y0;
  ptrdiff_t rowStep = stride;
  int32_t columnStep = 1;
  if (dy < 0) {
    dy = -dy;
    rowStep = -rowStep;
  }
  if (dx < 0) {
    dx = -dx;
    columnStep = -1;
  }
  const int64_t doubleDx = 2 * dx;
  const int64_t doubleDy = 2 * dy;
  ptrdiff_t row = static_cast<ptrdiff_t>(y0) * stride;
  const ptrdiff_t endRow = static_cast<ptrdiff_t>(y1) * stride;
  int32_t x = x0;
  plot(pixels + row + x);
  if (doubleDx > doubleDy) {
    int64_t e = doubleDy - (doubleDx >> 1);
    while (x != x1) {
      if (e >= 0) {
        row += rowStep;
        e -= doubleDx;
      }
      x += columnStep;
      e += doubleDy;
      plot(pixels + row + x);
    }
  } else {
    int64_t e = doubleDx - (doubleDy >> 1);
    while (row != endRow) {
      if (e >= 0) {
        x += columnStep;
        e -= doubleDy;
      }
      row += rowStep;
      e += doubleDx;
      plot(pixels + row + x);
    }
  }
}

// Require 0 <= x < width and 0 <= y < height of the target; readPixel gives 0 on a target without pixels.
void putPixel(Surface* target, int32_t x, int32_t y, ColorWord colour);
ColorWord readPixel(const Surface* target, int32_t x, int32_t y);
