// The display buffer's row order. Every picture here is stored top row first except the display
// buffer, which holds its picture bottom row first, the order in which the display takes it up.
// Each crossing between the two orders goes through these two functions.
#pragma once
#include <cstddef>
#include <cstdint>

#include "draw/surface.h"

// Row y, counted from the top, of a picture of height rows stored bottom row first with rows
// stride words apart.
inline ColorWord* bottomFirstRow(ColorWord* picture, size_t stride, int32_t height, int32_t y) {
  return picture + static_cast<size_t>(height - 1 - y) * stride;
}
inline const ColorWord* bottomFirstRow(const ColorWord* picture, size_t stride, int32_t height, int32_t y) {
  return picture + static_cast<size_t>(height - 1 - y) * stride;
}

// Copies rows [first, end), counted from the top, of a picture of width x height between the two
// orders: row y of from lands as row height - 1 - y of to. Turning the rows over undoes itself, so
// the one call serves both ways. Only the rows asked for are touched, so a caller that knows
// which rows changed copies those alone.
void copyRowsFlipped(ColorWord* to, size_t toStride, const ColorWord* from, size_t fromStride, int32_t width,
                     int32_t height, int32_t first, int32_t end);
// copyRowsFlipped with every pixel's alpha set on the way: a picture for a screen that shows no
// transparency (a page's canvas would blend it), in one pass rather than a copy and a second pass.
void copyRowsFlippedOpaque(ColorWord* to, size_t toStride, const ColorWord* from, size_t fromStride,
                           int32_t width, int32_t height, int32_t first, int32_t end);
