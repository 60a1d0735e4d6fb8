// Drawing a decoded glyph: full coverage stores the colour word, partial coverage mixes every byte.
#include "files/glyph_draw.h"

#include <algorithm>

namespace {

// floor(c * 255 / 13) for coverage c; 13 and above store the colour as it is.
constexpr uint32_t kCoverageWeight[13] = {0, 19, 39, 58, 78, 98, 117, 137, 156, 176, 196, 215, 235};

inline ColorWord blendCoverage(ColorWord target, ColorWord colour, uint32_t weight) {
  uint32_t complement = 255 - weight;
  ColorWord result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    uint32_t d = (target >> shift) & 0xFFu;
    uint32_t s = (colour >> shift) & 0xFFu;
    // The two quotients are truncated separately; their sum never exceeds 255.
    result |= (d * complement / 255 + s * weight / 255) << shift;
  }
  return result;
}

}  // namespace

void drawGlyph(Surface* target, const Glyph* glyph, int32_t x, int32_t y, ColorWord colour) {
  ColorWord* pixels = target->pixels;
  const int32_t width = target->width;
  const int32_t height = target->height;
  const int32_t stride = target->stride;
  if (!glyph || !glyph->coverage || !pixels) return;
  // Clipping the row and column ranges once gives the same pixels as testing each one; 64-bit
  // sums keep x + k from overflowing near the ends of the int32 range.
  int64_t firstRow = std::max<int64_t>(0, -int64_t{y});
  int64_t endRow = std::min<int64_t>(glyph->height, int64_t{height} - y);
  int64_t firstColumn = std::max<int64_t>(0, -int64_t{x});
  int64_t endColumn = std::min<int64_t>(glyph->width, int64_t{width} - x);
  for (int64_t i = firstRow; i < endRow; ++i) {
    const uint8_t* coverage = glyph->coverage + i * glyph->width;
    ColorWord* row = pixels + (y + i) * int64_t{stride};
    for (int64_t k = firstColumn; k < endColumn; ++k) {
      uint8_t c = coverage[k];
      if (c == 0) continue;
      ColorWord* word = row + (x + k);
      *word = c >= 13 ? colour : blendCoverage(*word, colour, kCoverageWeight[c]);
    }
  }
}
