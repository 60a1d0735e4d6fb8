// Inputs found by fuzzing the file loaders, kept as regression cases: each once crashed, hung or
// exhausted memory, and must now fail (or load) promptly within bounded memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "files/font_file.h"
#include "files/font_writer.h"
#include "files/jpeg_decoder.h"
#include "tests/files/jpeg_fixtures.h"
#include "support/font_bits.h"
#include "support/font_holder.h"

namespace {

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

// A header claiming a large picture and a scan with no data at all. The zeros read past the end
// used to carry the decode through every MCU: 627 bytes claiming 16384 x 16384 pixels kept the
// decoder busy for minutes. With one-bit codes for "no change" and "end of block", each MCU costs
// six zero bits, so the zeros allowed past the end decode a band at the top and stop.
TEST(JpegLimits, ZerosPastTheEndOfAScanAreBounded) {
  using namespace jpegtest;
  std::string oneBitZero = std::string(1, '\x01') + std::string(15, '\0') + std::string(1, '\0');
  std::string file = kSoi + dqt(0) + segment(0xC4, std::string(1, '\x00') + oneBitZero) +
                     segment(0xC4, std::string(1, '\x10') + oneBitZero) + sof(4096, 4096) + sos();
  Surface* picture = decodeJpegBytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  ASSERT_NE(picture, nullptr) << "a scan that stops early still gives its picture";
  ASSERT_EQ(picture->width, 4096);
  ASSERT_EQ(picture->height, 4096);
  // Zero bits decode as the format says (DC unchanged, end of block: mid grey) for a while...
  EXPECT_EQ(picture->pixels[0], 0xFF808080u);
  int64_t mcusDecodable = int64_t{kMaxZeroBytesPastEnd} * 8 / 6;
  int32_t greyRows = static_cast<int32_t>(mcusDecodable / (4096 / 8)) * 8;
  EXPECT_EQ(picture->pixels[static_cast<size_t>(greyRows - 1) * 4096], 0xFF808080u);
  // ...and then the scan fails and the rest of the picture is black.
  EXPECT_EQ(picture->pixels[static_cast<size_t>(greyRows + 8) * 4096], 0xFF000000u);
  EXPECT_EQ(picture->pixels[size_t{4096} * 4096 - 1], 0xFF000000u);
  freeSurface(picture);
}

// A scan header that lists component 3 twice and luma not at all leaves luma on AC slot 0, a DC
// table. Decoding its AC codes there once indexed the per-scan AC fast tables at -2; it must give
// what the same codes give through an AC table with the same codes.
TEST(JpegLimits, ScanWithoutLumaUsesItsDefaultSlotsSafely) {
  using namespace jpegtest;
  BitWriter data;
  for (int mcu = 0; mcu < 4; ++mcu) {
    putBlock(data, 40 * (mcu + 1), {{0, 25}, {2, -7}, {5, 3}, {0, 60}});
    putBlock(data, -16, {{1, 9}});
    putBlock(data, 24, {{0, -12}, {3, 4}});
  }
  data.flush();
  const std::string tables = kSoi + dqt(0) + sof(32, 8) + dhtByteCodes(0, 0) + dhtByteCodes(1, 0);
  const std::string withoutLuma = tables +
      segment(0xDA, std::string("\x03\x02\x00\x03\x00\x03\x00\x00\x3F\x00", 10)) + data.bytes + kEoi;
  const std::string normal = tables + sos() + data.bytes + kEoi;
  Surface* odd = decodeJpegBytes(reinterpret_cast<const uint8_t*>(withoutLuma.data()), withoutLuma.size());
  Surface* expected = decodeJpegBytes(reinterpret_cast<const uint8_t*>(normal.data()), normal.size());
  ASSERT_NE(odd, nullptr);
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(std::vector<ColorWord>(odd->pixels, odd->pixels + 32 * 8),
            std::vector<ColorWord>(expected->pixels, expected->pixels + 32 * 8));
  freeSurface(odd);
  freeSurface(expected);
}

}  // namespace
