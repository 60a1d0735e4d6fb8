// Built-in 8 x 8 text: glyph bits to pixels, whole cells only, and the first cell that does not
// fit ends the text.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "draw/text8.h"
#include "tests/draw/surface_fixture.h"

namespace {

using drawtest::picture;
using drawtest::rows;
using drawtest::TestSurface;

constexpr ColorWord kInk = 0xFF0000FFu;
constexpr ColorWord kBack = 0xFF336699u;
// A word that is neither ink nor background shows as '?', so a blended or stray value cannot pass
// for either.
const std::map<ColorWord, char> kLegend = {{kInk, '#'}, {kBack, '.'}};

class Text8 : public testing::Test {
 protected:
  // The screen's ready flag gates text on every target.
  void SetUp() override { ASSERT_TRUE(initScreenState(8, 8)); }
};

void draw(TestSurface* s, int32_t x, int32_t y, const char* text, ColorWord colour = kInk) {
  drawText8(&s->surface, x, y, text, colour);
}

// What the table says the cell of byte holds, as picture rows.
std::string cellFromTable(unsigned char byte) {
  std::string out;
  for (int j = 0; j < 8; ++j) {
    // Each glyph takes eight consecutive bytes, top row first, with the highest bit leftmost. For
    // 'A' (65) the top row is byte 520; its only pixel, at k = 2, is bit 0x20.
    for (int k = 0; k < 8; ++k) out += (builtinGlyphs[byte * 8 + j] & (0x80 >> k)) ? '#' : '.';
    out += '\n';
  }
  return out;
}

// These shapes are written out by hand because the comparison with the table below would still
// pass if the table itself were wrong.
TEST_F(Text8, KnownGlyphsDrawTheirExactShapes) {
  struct Case {
    const char* name;
    const char* text;
    std::string expected;
  };
  const Case cases[] = {
      {"A", "A", rows({"..#.....", ".#.#....", "#...#...", "#...#...", "#####...", "#...#...", "#...#...", "........"})},
      {"0", "0", rows({".###....", "#...#...", "#..##...", "#.#.#...", "##..#...", "#...#...", ".###....", "........"})},
      {"box cross", "\x15", rows({"...#....", "...#....", "...#....", "########", "...#....", "...#....", "...#....", "...#...."})},
      {"full block", "\xDB", rows({"########", "########", "########", "########", "########", "########", "########", "########"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSurface s(8, 8, 10, kBack);
    draw(&s, 0, 0, c.text);
    EXPECT_EQ(picture(s, kLegend), c.expected);
    EXPECT_TRUE(s.paddingIntact());
  }
}

// Control bytes and the upper half are glyphs like any other: the newline starts no new line.
TEST_F(Text8, EveryByteDrawsItsOwnTableEntry) {
  // Starts at 1 because a zero byte ends the text and so can't be drawn.
  for (int byte = 1; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    TestSurface s(8, 8, 0, kBack);
    // Where char is signed, bytes from 128 up turn negative here: 0xDB becomes -37. The drawing
    // has to take them as unsigned again, or it would index before the start of the table.
    const char text[2] = {static_cast<char>(byte), 0};
    draw(&s, 0, 0, text);
    ASSERT_EQ(picture(s, kLegend), cellFromTable(static_cast<unsigned char>(byte)));
  }
}

TEST_F(Text8, CellsAdvanceEightPixelsAndTouchNothingElse) {
  // At (2, 1) the two cells cover columns 2 to 17 and rows 1 to 8, which leaves background on all
  // four sides to show stray pixels.
  TestSurface s(20, 10, 0, kBack);
  draw(&s, 2, 1, "AB");
  std::string expected;
  const std::string a = cellFromTable('A'), b = cellFromTable('B');
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      char c = '.';
      // Rows of a cell string are 9 characters apart, eight pixels and a newline. Pixel (12, 3)
      // lies in the B cell and is b[2 * 9 + 2], character 20.
      if (y >= 1 && y < 9 && x >= 2 && x < 10) c = a[(y - 1) * 9 + (x - 2)];
      if (y >= 1 && y < 9 && x >= 10 && x < 18) c = b[(y - 1) * 9 + (x - 10)];
      expected += c;
    }
    expected += '\n';
  }
  EXPECT_EQ(picture(s, kLegend), expected);
}

TEST_F(Text8, OnlyLeadingWholeCellsAreDrawn) {
  struct Case {
    const char* name;
    int32_t x, y;
    const char* text;
    int32_t cells;  // full blocks drawn from x
  };
  // The target is 30 x 20: three cells fit from x = 0, one from x = 22.
  const Case cases[] = {
      {"row fits three", 0, 0, "\xDB\xDB\xDB\xDB\xDB", 3},
      {"last cell ends on the edge", 22, 0, "\xDB\xDB", 1},
      {"first cell past the edge", 23, 0, "\xDB", 0},
      {"one pixel left", -1, 0, "\xDB\xDB\xDB", 0},
      {"one cell left: the later cells would fit but the first ends the text", -8, 0, "\xDB\xDB\xDB", 0},
      {"bottom row", 0, 12, "\xDB", 1},
      {"one pixel too low", 0, 13, "\xDB", 0},
      {"above", 0, -1, "\xDB", 0},
      {"empty", 0, 0, "", 0},
      {"zero byte ends the text", 0, 0, "\xDB\0\xDB", 1},
      {"largest x", INT32_MAX, 0, "\xDB", 0},
      {"largest y", 0, INT32_MAX, "\xDB", 0},
      {"smallest x", INT32_MIN, 0, "\xDB", 0},
  };
  // A cell fits when all 8 columns and rows lie inside: x = 22 ends at 30 and fits, x = 23 would
  // end at 31. For the largest x and y, adding 8 would overflow a 32-bit integer, so the fit must
  // be decided without that sum.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSurface s(30, 20, 0, kBack);
    draw(&s, c.x, c.y, c.text);
    TestSurface expected(30, 20, 0, kBack);
    // The expected blocks are written straight into the surface, so the check doesn't lean on the
    // drawing code it tests.
    for (int32_t i = 0; i < c.cells; ++i)
      for (int32_t j = 0; j < 8; ++j)
        for (int32_t k = 0; k < 8; ++k) expected.at(c.x + 8 * i + k, c.y + j) = kInk;
    EXPECT_EQ(picture(s, kLegend), picture(expected, kLegend));
  }
}

TEST_F(Text8, InkIsStoredUnchangedAndOnlyWhenTheScreenIsReady) {
  TestSurface s(8, 8, 0, kBack);
  // An ink of alpha 0 must still replace the background: text neither blends nor treats such a
  // colour as transparent.
  draw(&s, 0, 0, "\xDB", 0x00123456u);
  for (ColorWord word : s.words) EXPECT_EQ(word, 0x00123456u);

  TestSurface t(8, 8, 0, kBack);
  // The flag belongs to the screen, yet it also stops text drawn into an ordinary surface. It is
  // set back right after the call because gScreen is shared.
  gScreen.ready = 0;
  draw(&t, 0, 0, "\xDB");
  gScreen.ready = 1;
  for (ColorWord word : t.words) EXPECT_EQ(word, kBack);
}

}  // namespace
