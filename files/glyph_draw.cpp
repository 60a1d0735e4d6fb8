// Drawing a decoded glyph: full coverage stores the colour word, partial coverage mixes every byte.
#include "files/glyph_draw.h"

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
  forEachGlyphPixel(target, glyph, x, y, [colour](ColorWord* word, uint8_t c) {
    *word = c >= 13 ? colour : blendCoverage(*word, colour, kCoverageWeight[c]);
  });
}
