// Fill, line and pixel writes on the screen's draw frame and on Surfaces. Callers have clipped;
// every touched word receives the colour unchanged, alpha included.
#include "draw/primitives.h"

#include <algorithm>
#include <cstddef>

namespace {

ColorWord* wordAt(ColorWord* pixels, int32_t stride, int32_t x, int32_t y) {
  return pixels + static_cast<ptrdiff_t>(y) * stride + x;
}

void fillRows(ColorWord* pixels, int32_t stride, ColorWord colour, int32_t x, int32_t y, int32_t w, int32_t h) {
  ColorWord* row = wordAt(pixels, stride, x, y);
  for (int32_t i = 0; i < h; ++i, row += stride) std::fill_n(row, w, colour);
}

}  // namespace

void clearScreen(ColorWord colour) {
  if (!gScreen.ready) return;
  std::fill_n(drawFrame(), static_cast<size_t>(gScreen.stride) * static_cast<size_t>(gScreen.height), colour);
}

void clearSurface(Surface* surface, ColorWord colour) {
  int64_t words = static_cast<int64_t>(surface->stride) * surface->rows;
  if (words <= 0) return;
  std::fill_n(surface->pixels, static_cast<size_t>(words), colour);
}

void fillRectangleOnScreen(ColorWord colour, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!gScreen.ready) return;
  fillRows(drawFrame(), gScreen.stride, colour, x, y, w, h);
}

void fillRectangleOnSurface(ColorWord colour, int32_t x, int32_t y, int32_t w, int32_t h, Surface* surface) {
  fillRows(surface->pixels, surface->stride, colour, x, y, w, h);
}

// The row position is kept as a word offset; the e >= 0 test steps the minor axis already when
// the exact line passes midway, so A->B and B->A may set different pixels. Scripts see this.
void rasterLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, ColorWord colour, ColorWord* pixels, int32_t stride) {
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
  pixels[row + x] = colour;
  if (doubleDx > doubleDy) {
    int64_t e = doubleDy - (doubleDx >> 1);
    while (x != x1) {
      if (e >= 0) {
        row += rowStep;
        e -= doubleDx;
      }
      x += columnStep;
      e += doubleDy;
      pixels[row + x] = colour;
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
      pixels[row + x] = colour;
    }
  }
}

void putPixelOnScreen(ColorWord colour, int32_t x, int32_t y) { *wordAt(drawFrame(), gScreen.stride, x, y) = colour; }

void putPixelOnSurface(ColorWord colour, int32_t x, int32_t y, Surface* surface) {
  *wordAt(surface->pixels, surface->stride, x, y) = colour;
}

ColorWord readPixelOnScreen(int32_t x, int32_t y) { return *wordAt(drawFrame(), gScreen.stride, x, y); }

ColorWord readPixelOnSurface(int32_t x, int32_t y, const Surface* surface) {
  return surface->pixels[static_cast<ptrdiff_t>(y) * surface->stride + x];
}
