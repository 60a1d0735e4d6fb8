// Drawing one decoded glyph's coverage map onto a Surface (an image's or the screen's draw frame),
// clipped pixel by pixel.
#pragma once
#include <algorithm>
#include <cstdint>

#include "draw/surface.h"
#include "files/font_file.h"

void drawGlyph(Surface* target, const Glyph* glyph, int32_t x, int32_t y, ColorWord colour);

// The pixels drawGlyph draws, for any per-pixel write: visit(word, coverage) once for each pixel
// of the glyph inside the target whose coverage is not 0.
template <typename Visit>
inline void forEachGlyphPixel(Surface* target, const Glyph* glyph, int32_t x, int32_t y, Visit visit) {
  ColorWord* pixels = target->pixels;
  if (!glyph || !glyph->coverage || !pixels) return;
  // Clipping the row and column ranges once gives the same pixels as testing each one; 64-bit
  // sums keep x + k from overflowing near the ends of the int32 range.
  const int64_t firstRow = std::max<int64_t>(0, -int64_t{y});
  const int64_t endRow = std::min<int64_t>(glyph->height, int64_t{target->height} - y);
  const int64_t firstColumn = std::max<int64_t>(0, -int64_t{x});
  const int64_t endColumn = std::min<int64_t>(glyph->width, int64_t{target->width} - x);
  for (int64_t i = firstRow; i < endRow; ++i) {
    const uint8_t* coverage = glyph->coverage + i * glyph->width;
    ColorWord* row = pixels + (y + i) * int64_t{target->stride};
    for (int64_t k = firstColumn; k < endColumn; ++k) {
      const uint8_t c = coverage[k];
      if (c != 0) visit(row + (x + k), c);
    }
  }
}
