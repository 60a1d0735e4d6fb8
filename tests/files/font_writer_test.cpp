// Font writer: exact bytes of records and of a whole file, the choice of encoding and field width,
// the refusals, and round trips through the font loader.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/font_file.h"
#include "files/font_writer.h"

namespace {

// The glyph borrows the vector's buffer and copies nothing, so a non-empty coverage vector must
// outlive the glyph and must not be resized meanwhile. An empty vector gives a null pointer, which
// is why passing a temporary {} is fine.
FontGlyphSource glyphOf(uint32_t codePoint, int32_t width, int32_t height, int32_t xOffset,
                        int32_t yOffset, int32_t advance, const std::vector<uint8_t>& coverage) {
  FontGlyphSource g;
  g.codePoint = codePoint;
  g.width = width;
  g.height = height;
  g.xOffset = xOffset;
  g.yOffset = yOffset;
  g.advance = advance;
  g.coverage = coverage.empty() ? nullptr : coverage.data();
  return g;
}

// Both helpers read the first byte, so the record must not be empty. The low two bits are the
// kind, 0 for one bit per pixel and 1 for codes, and the next three hold n - 1. For 0x6C that
// gives kind 0 and 3 + 1 = 4 bits per field.
int kindOf(const std::vector<uint8_t>& record) { return record[0] & 3; }
int fieldWidthOf(const std::vector<uint8_t>& record) { return ((record[0] >> 2) & 7) + 1; }

// Coverage with no run of equal values, so that only single codes can encode it.
std::vector<uint8_t> noisyCoverage(size_t pixels) {
  std::vector<uint8_t> coverage(pixels);
  // The values cycle through 1 to 12 and so miss 0 and 13, the two values that have run codes.
  // Each pixel then costs exactly 4 bits, which makes record sizes predictable.
  for (size_t i = 0; i < pixels; ++i) coverage[i] = static_cast<uint8_t>(1 + i % 12);
  return coverage;
}

TEST(FontWriterRecord, ExactBytes) {
  struct Case {
    const char* name;
    FontGlyphSource glyph;
    std::vector<uint8_t> expected;
  };
  // Hand-packed: kind, n - 1, five n-bit fields, then the coverage data, least significant bit first.
  const std::vector<uint8_t> bitmapCoverage = {13, 0, 13, 0, 13, 0};
  // After 5 + 5 * 3 = 20 header bits come the codes: 5 as itself, 15 and a 3-bit 0 for three 13s,
  // 14 and a 3-bit 7 for ten 0s, then 12 and 1. Run lengths are stored less 3, so a run costs 7
  // bits and covers 3 to 10 pixels. The total is 46 bits, or 6 bytes.
  const std::vector<uint8_t> runCoverage = {5, 13, 13, 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 1};
  // After the single code 7, two 0s as singles would cost 8 bits. A run of three costs 7, and its
  // third pixel lies past the end of the glyph.
  const std::vector<uint8_t> tailCoverage = {7, 0, 0};
  const Case cases[] = {
      {"one bit per pixel, field width 4, negative x offset",
       glyphOf('A', 3, 2, -2, 5, 7, bitmapCoverage), {0x6C, 0xC4, 0xEB, 0x2A}},
      {"codes with a run of 13s and a run of ten 0s",
       glyphOf('B', 4, 4, 0, 0, 3, runCoverage), {0x89, 0x04, 0x56, 0x0F, 0x3F, 0x07}},
      {"a final run shorter than three passes the last pixel",
       glyphOf('C', 1, 3, 0, 0, 0, tailCoverage), {0xA5, 0x81, 0x73, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> record;
    std::string error;
    ASSERT_TRUE(encodeGlyphRecord(c.glyph, &record, &error)) << error;
    EXPECT_EQ(record, c.expected);
  }
}

// One width n serves all five fields, so the most demanding field decides it. Width and height are
// unsigned, while offsets and advance are two's complement: advance 7 needs 4 bits because 3
// signed bits reach only 3, while -8 still fits 4.
TEST(FontWriterRecord, SmallestFieldWidth) {
  struct Case {
    const char* name;
    int32_t width, height, xOffset, yOffset, advance;
    int expected;
  };
  const Case cases[] = {
      {"all zero", 0, 0, 0, 0, 0, 1},
      {"width 1 and offset -1 fit one bit", 1, 1, -1, -1, -1, 1},
      {"offset +1 needs a sign bit", 1, 1, 1, 0, 0, 2},
      {"width 2", 2, 0, 0, 0, 0, 2},
      {"advance 7", 0, 0, 0, 0, 7, 4},
      {"advance 8", 0, 0, 0, 0, 8, 5},
      {"y offset -8", 0, 0, 0, -8, 0, 4},
      {"y offset -9", 0, 0, 0, -9, 0, 5},
      {"width 255", 255, 1, 0, 0, 0, 8},
      {"x offset -128 and advance 127", 0, 0, -128, 0, 127, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A zero width or height gives an empty vector and thus null coverage, which the encoder must
    // accept when there are no pixels.
    std::vector<uint8_t> coverage(static_cast<size_t>(c.width) * c.height, 0);
    std::vector<uint8_t> record;
    std::string error;
    ASSERT_TRUE(encodeGlyphRecord(glyphOf(0x41, c.width, c.height, c.xOffset, c.yOffset, c.advance,
                                          coverage),
                                  &record, &error))
        << error;
    EXPECT_EQ(fieldWidthOf(record), c.expected);
  }
}

TEST(FontWriterRecord, ChoosesTheSmallerEncoding) {
  struct Case {
    const char* name;
    int32_t width, height;
    std::vector<uint8_t> coverage;
    int expectedKind;
    size_t expectedSize;
  };
  std::vector<uint8_t> checker(64);
  // Adding the row number i / 8 shifts the pattern by one pixel per row. Without it each row would
  // start with the same value, and the columns would be solid.
  for (size_t i = 0; i < checker.size(); ++i) checker[i] = (i + i / 8) % 2 ? 13 : 0;
  // The 5 after the zeros keeps a run from passing the end. Taking the longest run first would
  // therefore need 49 bits, hence 7 bytes instead of 6.
  std::vector<uint8_t> twelveZerosThenFive(12, 0);
  twelveZerosThenFive.push_back(5);
  const Case cases[] = {
      // 30 + 64 bits as bits; 30 + 64 * 4 as codes.
      {"checkerboard of 0 and 13", 8, 8, checker, 0, 12},
      // 30 + 400 bits as bits; 30 + 40 runs of ten as codes.
      {"empty 20 x 20", 20, 20, std::vector<uint8_t>(400, 0), 1, 39},
      {"full 20 x 20", 20, 20, std::vector<uint8_t>(400, 13), 1, 39},
      {"a partial value forbids one bit per pixel", 2, 1, {13, 12}, 1, 5},
      // 12 zeros cost 14 bits as runs of 9 and 3, 15 as a run of 10 and two single codes:
      // 30 + 14 + 4 = 48 bits.
      {"runs split where it saves bits", 13, 1, twelveZerosThenFive, 1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Advance 15 makes the field width 5 in every case, so that the sizes above hold.
    std::vector<uint8_t> record;
    std::string error;
    ASSERT_TRUE(encodeGlyphRecord(glyphOf(0x41, c.width, c.height, 0, 0, 15, c.coverage), &record,
                                  &error))
        << error;
    EXPECT_EQ(fieldWidthOf(record), 5);
    EXPECT_EQ(kindOf(record), c.expectedKind);
    EXPECT_EQ(record.size(), c.expectedSize);
  }
}

// Eleven header bytes and two 5-byte index entries put the first record at offset 21. An entry is
// a little-endian 40-bit value with the code point in the low 21 bits and the offset in the upper
// 19: 0x41 + (21 << 21) gives 41 00 A0 02 00.
TEST(FontWriterFile, HeaderIndexAndRecords) {
  const std::vector<uint8_t> bitmapCoverage = {13, 0, 13, 0, 13, 0};
  const FontGlyphSource glyphs[] = {glyphOf(0x41, 3, 2, -2, 5, 7, bitmapCoverage),
                                    glyphOf(0x42, 0, 0, 0, 0, 0, {})};
  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(encodeFontFile(glyphs, 2, 12, -3, &file, &error)) << error;
  const std::vector<uint8_t> expected = {
      0x06, 0x8E, 0x82, 0xD2, 0x02, 0x00, 0x00, 0x00, 0x0C, 0xFD, 0x00,
      0x41, 0x00, 0xA0, 0x02, 0x00,  // U+0041 at offset 21
      0x42, 0x00, 0x20, 0x03, 0x00,  // U+0042 at offset 25
      0x6C, 0xC4, 0xEB, 0x2A,        // the first record
      0x00, 0x00,                    // kind 0, n = 1, five zero fields
  };
  EXPECT_EQ(file, expected);

  // A null glyph pointer is valid with a count of 0. Reusing the filled vector also shows that the
  // encoder replaces earlier contents instead of appending to them.
  ASSERT_TRUE(encodeFontFile(nullptr, 0, 0, 0, &file, &error)) << error;
  EXPECT_EQ(file, std::vector<uint8_t>({0x06, 0x8E, 0x82, 0xD2, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(FontWriterFile, RefusesWhatDoesNotFit) {
  struct Case {
    const char* name;
    std::vector<FontGlyphSource> glyphs;
    const char* reasonPart;
  };
  // The glyphs in the cases point into these three vectors, so they have to stay alive until the
  // loop ends.
  const std::vector<uint8_t> one = {13};
  const std::vector<uint8_t> tooHigh = {14};
  std::vector<uint8_t> wide(256, 0);
  const Case cases[] = {
      {"code point beyond 21 bits", {glyphOf(0x200000, 1, 1, 0, 0, 1, one)}, "21 bits"},
      {"descending code points",
       {glyphOf(0x42, 1, 1, 0, 0, 1, one), glyphOf(0x41, 1, 1, 0, 0, 1, one)}, "ascending"},
      {"repeated code point",
       {glyphOf(0x41, 1, 1, 0, 0, 1, one), glyphOf(0x41, 1, 1, 0, 0, 1, one)}, "repeated"},
      {"width 256", {glyphOf(0x41, 256, 1, 0, 0, 1, wide)}, "width 256"},
      {"x offset -129", {glyphOf(0x41, 1, 1, -129, 0, 1, one)}, "x offset -129"},
      {"y offset 128", {glyphOf(0x41, 1, 1, 0, 128, 1, one)}, "y offset 128"},
      {"advance 128", {glyphOf(0x41, 1, 1, 0, 0, 128, one)}, "advance 128"},
      {"negative height", {glyphOf(0x41, 1, -1, 0, 0, 1, {})}, "negative size"},
      {"coverage value 14", {glyphOf(0x41, 1, 1, 0, 0, 1, tooHigh)}, "coverage value 14"},
      {"pixels without coverage", {glyphOf(0x41, 2, 2, 0, 0, 1, {})}, "no coverage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with bytes in it, so that the emptiness check below proves a refusal clears the
    // output.
    std::vector<uint8_t> file = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(encodeFontFile(c.glyphs.data(), c.glyphs.size(), 0, 0, &file, &error));
    EXPECT_NE(error.find(c.reasonPart), std::string::npos) << error;
    // The reason has to stay on a single line.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_TRUE(file.empty());
  }
}

// Only the start of a record must fit the 19-bit offset: the last record may run past it.
TEST(FontWriterFile, RecordOffsetLimit) {
  // All the glyphs share this one buffer, which works because the encoder only reads it.
  std::vector<uint8_t> coverage = noisyCoverage(255 * 255);
  std::vector<FontGlyphSource> glyphs;
  for (uint32_t i = 0; i < 18; ++i) glyphs.push_back(glyphOf(0x100 + i, 255, 255, 0, 0, 0, coverage));
  std::vector<uint8_t> file;
  std::string error;
  // Each record holds 45 + 255 * 255 * 4 bits, 32519 bytes: the 17th starts at 520400.
  ASSERT_TRUE(encodeFontFile(glyphs.data(), 17, 0, 0, &file, &error)) << error;
  // The 17th record starts below 524288, the first offset that 19 bits cannot hold, but ends at
  // 520400 + 32519 = 552919.
  EXPECT_GT(file.size(), size_t{1} << 19);
  // With 18 the 18th would start at 552924.
  EXPECT_FALSE(encodeFontFile(glyphs.data(), 18, 0, 0, &file, &error));
  // U+0111 is 0x100 + 17, the 18th glyph, so the error must name the glyph whose offset failed.
  EXPECT_NE(error.find("U+0111"), std::string::npos) << error;
  EXPECT_NE(error.find("19-bit"), std::string::npos) << error;
}

// Frees the font on every way out, including the early return that a failed ASSERT makes.
struct FontDeleter {
  void operator()(LoadedFont* font) const { freeLoadedFont(font); }
};
using FontPtr = std::unique_ptr<LoadedFont, FontDeleter>;

// Every glyph must come back from the loader with the fields and coverage it went in with, and
// be found under its code point.
void expectRoundTrip(const std::vector<FontGlyphSource>& glyphs, int8_t ascent, int8_t negatedDescent) {
  // A failed ASSERT returns from this helper only, and the calling test goes on with its next
  // statement.
  std::vector<uint8_t> file;
  std::string error;
  ASSERT_TRUE(encodeFontFile(glyphs.data(), glyphs.size(), ascent, negatedDescent, &file, &error)) << error;
  FontPtr font(allocLoadedFont());
  ASSERT_TRUE(font);
  ASSERT_TRUE(loadFontBytes(file.data(), file.size(), font.get()));
  EXPECT_EQ(font->ascent, ascent);
  // The file stores the descent negated and the loader turns it back, so -3 going in must load as
  // 3.
  EXPECT_EQ(font->descent, -negatedDescent);
  ASSERT_EQ(font->glyphCount, glyphs.size());
  for (const FontGlyphSource& source : glyphs) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << source.codePoint);
    const Glyph* g = findGlyph(font.get(), source.codePoint);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->codePoint, source.codePoint);
    EXPECT_EQ(g->width, source.width);
    EXPECT_EQ(g->height, source.height);
    EXPECT_EQ(g->xOffset, source.xOffset);
    EXPECT_EQ(g->yOffset, source.yOffset);
    EXPECT_EQ(g->advance, source.advance);
    size_t pixels = static_cast<size_t>(source.width) * source.height;
    // With no pixels there is nothing to compare, and the source pointer may be null.
    if (pixels) {
      ASSERT_NE(g->coverage, nullptr);
      EXPECT_EQ(std::vector<uint8_t>(g->coverage, g->coverage + pixels),
                std::vector<uint8_t>(source.coverage, source.coverage + pixels));
    }
  }
}

// Coverage made of stretches of 0s, of 13s and of partial values, of lengths around the run
// limits (3 and 10), so that runs start, split and end at every position, the last pixel included.
std::vector<uint8_t> stretchyCoverage(size_t pixels, uint32_t* seed, bool partial) {
  // Advances the caller's seed, so successive calls continue one repeatable sequence. The low 8
  // bits are dropped because in a generator modulo 2^32 they repeat after short periods.
  auto next = [seed]() {
    *seed = *seed * 1664525u + 1013904223u;
    return *seed >> 8;
  };
  std::vector<uint8_t> coverage;
  while (coverage.size() < pixels) {
    // Without partial, only 0s and 13s occur, which leaves one bit per pixel available to the
    // encoder.
    uint32_t choice = next() % (partial ? 3 : 2);
    // Lengths run from 1 to 24, so a stretch can be too short for a run or need up to three of
    // them.
    size_t length = 1 + next() % 24;
    for (size_t i = 0; i < length && coverage.size() < pixels; ++i)
      coverage.push_back(choice == 0 ? 0 : choice == 1 ? 13 : static_cast<uint8_t>(1 + next() % 12));
  }
  return coverage;
}

TEST(FontWriterRoundTrip, GeneratedGlyphs) {
  uint32_t seed = 12345;
  std::vector<std::vector<uint8_t>> coverages;
  std::vector<FontGlyphSource> glyphs;
  auto add = [&](uint32_t codePoint, int32_t w, int32_t h, int32_t x, int32_t y, int32_t a, bool partial) {
    coverages.push_back(stretchyCoverage(static_cast<size_t>(w) * h, &seed, partial));
    glyphs.push_back(glyphOf(codePoint, w, h, x, y, a, coverages.back()));
  };
  // Code points must be added in strictly ascending order, or the encoder refuses the font. These
  // first glyphs cover the edges: no area, only one side zero, and the extremes of size, offset
  // and advance.
  add(0, 0, 0, 0, 0, 0, false);
  add(0x20, 0, 0, 0, 0, 4, false);
  add(0x21, 0, 7, -1, 0, 0, true);
  add(0x22, 9, 0, 0, 0, 0, true);
  add(0x23, 255, 1, -128, 127, -128, true);
  add(0x24, 1, 255, 127, -128, 127, false);
  for (uint32_t i = 0; i < 200; ++i) {
    // Stores the new seed before add runs, since the coverage generator goes on from it. Separate
    // bit ranges of r then give widths 1 to 23, heights 1 to 29, x offsets -5 to 5, y offsets -20
    // to 19 and advances 0 to 29.
    uint32_t r = seed = seed * 1664525u + 1013904223u;
    add(0x41 + i * 37, 1 + r % 23, 1 + (r >> 5) % 29, static_cast<int32_t>((r >> 10) % 11) - 5,
        static_cast<int32_t>((r >> 14) % 40) - 20, static_cast<int32_t>((r >> 20) % 30), i % 3 != 0);
  }
  // The largest code point that fits 21 bits.
  add(0x1FFFFF, 3, 3, 0, 0, 3, true);
  // Takes the pointers again once coverages has stopped growing, so nothing rests on those taken
  // while it could still reallocate.
  for (size_t i = 0; i < glyphs.size(); ++i) glyphs[i].coverage = coverages[i].empty() ? nullptr : coverages[i].data();
  expectRoundTrip(glyphs, 12, -3);
  // A font without glyphs must load too, here with both metrics at limits of int8_t.
  expectRoundTrip({}, -128, 127);
}

// The loader's side of the offset limit: the 17th record begins within 19 bits, and its data must
// be read correctly beyond them.
TEST(FontWriterRoundTrip, LastRecordPastTheOffsetLimit) {
  std::vector<uint8_t> coverage = noisyCoverage(255 * 255);
  std::vector<FontGlyphSource> glyphs;
  for (uint32_t i = 0; i < 17; ++i) glyphs.push_back(glyphOf(0x100 + i, 255, 255, 0, 0, 0, coverage));
  expectRoundTrip(glyphs, 0, 0);
}

}  // namespace
