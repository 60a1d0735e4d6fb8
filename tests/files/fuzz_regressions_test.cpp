// Inputs found by fuzzing the file loaders, kept as regression cases: each once crashed, hung or
// exhausted memory, and must now fail (or load) promptly within bounded memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/font_file.h"
#include "files/font_writer.h"
#include "support/font_bits.h"

namespace {

struct FontHolder {
  LoadedFont* font = allocLoadedFont();
  bool loaded = false;
  explicit FontHolder(const std::vector<uint8_t>& bytes) { loaded = loadFontBytes(bytes.data(), bytes.size(), font); }
  ~FontHolder() { freeLoadedFont(font); }
  FontHolder(const FontHolder&) = delete;
  FontHolder& operator=(const FontHolder&) = delete;
};

// Three-byte records each claiming a 255 x 255 glyph whose coverage bits are all missing: the
// half-megabyte file once asked for 60000 coverage maps of 65025 bytes, almost 4 GB of zeros.
TEST(FontLimits, RecordsClaimingHugeGlyphsAreRefused) {
  constexpr uint32_t kGlyphs = 60000;
  std::vector<uint8_t> record = fontbits::recordHeader(0, 8, 255, 255, 0, 0, 0).bytes;
  record.resize(3);  // kind, field width, width and height; everything after reads as 0
  std::vector<fontbits::TestGlyph> glyphs;
  for (uint32_t i = 0; i < kGlyphs; ++i) glyphs.push_back({i, record});
  std::vector<uint8_t> file = fontbits::fontFile(0, 0, glyphs);
  ASSERT_LT(file.size(), size_t{1} << 19) << "every record offset must fit the index's 19 bits";
  FontHolder holder(file);
  EXPECT_FALSE(holder.loaded);
}

// The limit must leave room for the densest real encoding: full 255 x 255 glyphs are long runs of
// full coverage, about eleven pixels per byte.
TEST(FontLimits, DenselyEncodedLargeGlyphsStillLoad) {
  std::vector<uint8_t> full(255 * 255, 13);
  std::vector<uint8_t> empty(255 * 255, 0);
  std::vector<FontGlyphSource> sources;
  for (uint32_t i = 0; i < 6; ++i) {
    FontGlyphSource glyph;
    glyph.codePoint = 0x41 + i;
    glyph.width = 255;
    glyph.height = 255;
    glyph.advance = 100;
    glyph.coverage = i % 2 ? empty.data() : full.data();
    sources.push_back(glyph);
  }
  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(encodeFontFile(sources.data(), sources.size(), 10, 2, &file, &error)) << error;
  FontHolder holder(file);
  ASSERT_TRUE(holder.loaded);
  ASSERT_EQ(holder.font->glyphCount, 6u);
  for (uint32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const Glyph* glyph = findGlyph(holder.font, 0x41 + i);
    ASSERT_NE(glyph, nullptr);
    ASSERT_EQ(glyph->width * glyph->height, 255 * 255);
    const std::vector<uint8_t>& expected = i % 2 ? empty : full;
    EXPECT_EQ(std::vector<uint8_t>(glyph->coverage, glyph->coverage + 255 * 255), expected);
  }
}

}  // namespace
