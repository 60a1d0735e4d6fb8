// The built-in 8 x 8 font and the drawing of whole character cells with it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "draw/surface.h"

// 256 glyphs x 8 rows, top row first, bit 7 the leftmost pixel.
extern const uint8_t builtinGlyphs[256 * 8];

// Draws the leading characters of text (up to its first zero byte) whose whole 8 x 8 cell lies
// inside the target, stopping at the first that does not. Nothing when the screen is not ready.
void drawText8(Surface* target, int32_t x, int32_t y, const char* text, ColorWord colour);

// The cells drawText8 draws, for any per-pixel write: ink(word) once for each ink pixel.
template <typename Ink>
inline void forEachText8Ink(Surface* target, int32_t x, int32_t y, const char* text, Ink ink) {
  constexpr int32_t kCell = 8;
  if (!gScreen.ready || !target->pixels) return;
  const int32_t stride = target->stride;
  if (y < 0 || static_cast<int64_t>(y) + kCell > target->height) return;
  ColorWord* cellRow = target->pixels + static_cast<ptrdiff_t>(y) * stride;
  // A cell that does not fit ends the text; nothing after it is drawn, even if it would fit.
  for (int64_t left = x; *text != '\0'; ++text, left += kCell) {
    if (left < 0 || left + kCell > target->width) return;
    const uint8_t* glyph = builtinGlyphs + static_cast<size_t>(static_cast<unsigned char>(*text)) * kCell;
    ColorWord* row = cellRow + left;
    for (int32_t j = 0; j < kCell; ++j, row += stride) {
      const uint8_t bits = glyph[j];
      for (int32_t k = 0; k < kCell; ++k) {
        if (bits & (0x80u >> k)) ink(row + k);
      }
    }
  }
}
