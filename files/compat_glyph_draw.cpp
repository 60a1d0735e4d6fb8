// Bitmap-font glyphs blended onto the screen, for the compatibility mode.
#include "files/compat_glyph_draw.h"

#include "draw/compat_blend.h"
#include "files/glyph_draw.h"

void blendGlyphOntoScreen(Surface* target, const Glyph* glyph, int32_t x, int32_t y, ColorWord colour) {
  const uint32_t alpha = colour >> 24;
  const ColorWord channels = colour & 0x00FFFFFFu;
  forEachGlyphPixel(target, glyph, x, y, [alpha, channels](ColorWord* word, uint8_t c) {
    // Coverage runs to 13 for a full pixel, as in drawGlyph.
    const uint32_t weight = c >= 13 ? 255 : c * 255u / 13;
    *word = screenBlendWord(channels | (weight * alpha / 255) << 24, *word);
  });
}
