// Fuzz target: an outline font file as a game gives it, loaded, sized as games size fonts, measured
// and drawn (cached glyphs, and at one size every glyph drawn in pieces as glyphs too large to cache
// are, clipped at every edge of a small surface).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "files/truetype_font.h"

namespace {

const char kText[] = "Ag|\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 W\x01\xFF";

void drawAround(Surface* target, TrueTypeFont* font) {
  const size_t length = sizeof kText - 1;
  TextExtent extent = measureTrueTypeText(font, kText, length, TextForm::Utf8);
  if (extent.width < 0) std::abort();
  for (int64_t y : {int64_t{-20}, int64_t{8}, int64_t{40}}) {
    drawTrueTypeText(target, font, -extent.width / 2, y, kText, length, TextForm::Utf8, 0x80FF00FFu, INT64_MIN, INT64_MAX);
    drawTrueTypeText(target, font, target->width - 3, y, kText, length, TextForm::Utf8, 0xFFFFFFFFu, 2, 20);
  }
}

uint32_t bigEndian(const uint8_t* data, size_t size, size_t at, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | (at + static_cast<size_t>(i) < size ? data[at + i] : 0);
  return value;
}

// Whether the font's profile claims more than a few thousand points or contours in a glyph, or asks
// the hinter for more than that many twilight points, storage cells, definitions, stack entries or
// instruction bytes. FreeType allocates and zeroes that much for every size, up to some megabytes,
// while this code's paths are the same at any amount: such inputs are passed over, or they would
// take most of the fuzzer's time.
bool asksHinterForMuch(const uint8_t* data, size_t size) {
  const uint32_t tables = bigEndian(data, size, 4, 2);
  for (uint32_t i = 0; i < tables && 12 + 16 * size_t{i} + 16 <= size; ++i) {
    const size_t record = 12 + 16 * size_t{i};
    if (std::memcmp(data + record, "maxp", 4) != 0) continue;
    const size_t offset = bigEndian(data, size, record + 8, 4);
    // FreeType reads the fields below from any version from 1.0 up.
    if (offset > size || size - offset < 32 || bigEndian(data, size, offset, 4) < 0x00010000) return false;
    for (size_t field = 6; field <= 26; field += 2) {
      if (bigEndian(data, size, offset + field, 2) > 4096) return true;
    }
    return false;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Surface* target = createSurface(24, 17);
  if (asksHinterForMuch(data, size)) return 0;
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
  if (!bytes) return 0;
  if (size > 0) std::memcpy(bytes, data, size);
  TrueTypeFont* font = openTrueTypeBytes(bytes, size);
  if (!font) return 0;
  drawAround(target, font);
  // The sizes games use, one given twice, and the smallest height at a width out of proportion.
  // Each new size costs the face its hinting set-up, which a damaged font can make large. Sizes up
  // to the largest held (kMaxTrueTypePixels) take the same paths at many times the cost: a healthy
  // glyph's rendering grows with the square of the size, a damaged one is drawn in pieces.
  const int32_t sizes[][2] = {{0, 7}, {60, 60}, {0, 7}, {40, 1}};
  for (const auto& size_pair : sizes) {
    if (setTrueTypePixelSizes(font, size_pair[0], size_pair[1])) drawAround(target, font);
  }
  // A size first met with no glyph cached: all of them drawn in pieces.
  const int32_t cachedEms = gTrueTypeCachedGlyphEms;
  gTrueTypeCachedGlyphEms = 0;
  if (setTrueTypePixelSizes(font, 0, 23)) drawAround(target, font);
  gTrueTypeCachedGlyphEms = cachedEms;
  freeTrueTypeFont(font);
  return 0;
}
