// Fuzz target: an outline font file as a game gives it, loaded, sized as games size fonts, measured
// and drawn (cached and fresh glyphs, clipped at every edge of a small surface).
#include <cstdlib>
#include <cstring>

#include "files/truetype_font.h"

namespace {

const char kText[] = "Ag|\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \x01\xFF";

void drawAround(Surface* target, TrueTypeFont* font) {
  const size_t length = sizeof kText - 1;
  TextExtent extent = measureTrueTypeText(font, kText, length, TextForm::Utf8);
  if (extent.width < 0) std::abort();
  for (int64_t y : {int64_t{-20}, int64_t{8}, int64_t{40}}) {
    drawTrueTypeText(target, font, -extent.width / 2, y, kText, length, TextForm::Utf8, 0x80FF00FFu, INT64_MIN, INT64_MAX);
    drawTrueTypeText(target, font, target->width - 3, y, kText, length, TextForm::Utf8, 0xFFFFFFFFu, 2, 20);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Surface* target = createSurface(24, 17);
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
  if (!bytes) return 0;
  if (size > 0) std::memcpy(bytes, data, size);
  TrueTypeFont* font = openTrueTypeBytes(bytes, size);
  if (!font) return 0;
  drawAround(target, font);
  // The sizes games use, the smallest and the largest held, and one given twice.
  const int32_t sizes[][2] = {{0, 7}, {60, 60}, {0, 7}, {1, 1}, {kMaxTrueTypePixels + 100, 0}};
  for (const auto& size_pair : sizes) {
    if (setTrueTypePixelSizes(font, size_pair[0], size_pair[1])) drawAround(target, font);
  }
  freeTrueTypeFont(font);
  return 0;
}
