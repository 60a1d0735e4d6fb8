// The frames-per-second box, composed in a little picture of its own (top row first, as text is
// drawn) and copied into the bottom-first picture row by row.
#include "draw/frame_rate_box.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "draw/display_rows.h"
#include "draw/text8.h"

namespace {

constexpr int32_t kMaxBoxWidth = 8 * 7 + 2;  // "999 FPS"

int formatFigure(char* text, size_t size, int32_t figure) {
  return std::snprintf(text, size, "%d FPS", std::clamp(figure, 0, 999));
}

// back over pixel: each channel weighted by back's alpha; the result is opaque.
ColorWord cover(ColorWord pixel, ColorWord back) {
  const uint32_t a = back >> 24;
  if (a == 255) return back;
  ColorWord out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t p = pixel >> shift & 0xFFu, b = back >> shift & 0xFFu;
    out |= ((p * (255 - a) + b * a + 127) / 255) << shift;
  }
  return out;
}

}  // namespace

int32_t frameRateBoxWidth(int32_t figure) {
  char text[16];
  return 8 * formatFigure(text, sizeof text, figure) + 2;
}

void drawFrameRateBox(uint32_t* bottomFirst, int32_t width, int32_t height, int32_t x, int32_t y,
                      int32_t figure, ColorWord ink, ColorWord back) {
  char text[16];
  const int32_t boxWidth = 8 * formatFigure(text, sizeof text, figure) + 2;
  const int32_t left = std::max(x, 0), top = std::max(y, 0);
  // In 64 bits: a corner near the largest coordinate must not wrap round to a small one.
  const int32_t right = static_cast<int32_t>(std::min<int64_t>(int64_t{x} + boxWidth, width));
  const int32_t bottom = static_cast<int32_t>(std::min<int64_t>(int64_t{y} + kFrameRateBoxHeight, height));
  if (!bottomFirst || left >= right || top >= bottom) return;
  ColorWord box[kMaxBoxWidth * kFrameRateBoxHeight];
  Surface view;
  view.stride = view.width = boxWidth;
  view.rows = view.height = kFrameRateBoxHeight;
  view.pixels = box;
  // Cells the picture clips are still composed whole, then left out by the copy.
  for (int32_t row = 0; row < kFrameRateBoxHeight; ++row) {
    for (int32_t column = 0; column < boxWidth; ++column) {
      const int64_t px = int64_t{x} + column, py = int64_t{y} + row;
      const bool inside = px >= left && px < right && py >= top && py < bottom;
      const ColorWord under = inside ? bottomFirstRow(bottomFirst, width, height, static_cast<int32_t>(py))[px] : 0;
      box[row * boxWidth + column] = cover(under, back);
    }
  }
  drawText8(&view, 1, 1, text, ink);
  for (int32_t py = top; py < bottom; ++py) {
    std::copy(box + (py - y) * boxWidth + (left - x), box + (py - y) * boxWidth + (right - x),
              bottomFirstRow(bottomFirst, width, height, py) + left);
  }
}
