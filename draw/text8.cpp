// Text in the built-in 8 x 8 font: whole cells only, ink pixels only, the colour stored as given.
#include "draw/text8.h"

#include <cstddef>

namespace {
constexpr int32_t kCell = 8;
}

void drawText8(Surface* target, int32_t x, int32_t y, const char* text, ColorWord colour) {
  if (!gScreen.ready || !target->pixels) return;
  ColorWord* pixels = target->pixels;
  const int32_t stride = target->stride;
  const int32_t width = target->width;
  const int32_t height = target->height;
  if (y < 0 || static_cast<int64_t>(y) + kCell > height) return;
  ColorWord* cellRow = pixels + static_cast<ptrdiff_t>(y) * stride;
  // A cell that does not fit ends the text; nothing after it is drawn, even if it would fit.
  for (int64_t left = x; *text != '\0'; ++text, left += kCell) {
    if (left < 0 || left + kCell > width) return;
    const uint8_t* glyph = builtinGlyphs + static_cast<size_t>(static_cast<unsigned char>(*text)) * kCell;
    ColorWord* row = cellRow + left;
    for (int32_t j = 0; j < kCell; ++j, row += stride) {
      const uint8_t bits = glyph[j];
      for (int32_t k = 0; k < kCell; ++k) {
        if (bits & (0x80u >> k)) row[k] = colour;
      }
    }
  }
}
