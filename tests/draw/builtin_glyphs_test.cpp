// The built-in font's fixed glyphs and cell conventions; also leaves pictures of the whole table
// and of a box built from its line pieces in the working directory, for people to look at.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "draw/text8.h"
#include "files/png_write.h"

namespace {

// The flood fill below compares whole words, so ink must differ from both paper and grid colour.
constexpr uint32_t kInk = 0xFF000000u;
constexpr uint32_t kPaper = 0xFFFFFFFFu;
constexpr uint32_t kGridLine = 0xFFB0B0B0u;

// A glyph is eight bytes, one per row from the top, with the leftmost column in the highest bit.
// Column 3 is therefore 0x10. The table is read unchecked: code must be 0 to 255, and row and
// column 0 to 7.
bool isInked(int code, int row, int column) {
  return (builtinGlyphs[8 * code + row] & (0x80 >> column)) != 0;
}

bool rowIsBlank(int code, int row) { return builtinGlyphs[8 * code + row] == 0; }

std::string hexCode(int code) {
  char text[8];
  // Codes up to 255 give four characters and the closing zero, which fit the buffer.
  std::snprintf(text, sizeof text, "0x%02X", code);
  return text;
}

TEST(BuiltinGlyphs, FixedGlyphsAreExact) {
  struct Case {
    int code;
    const char* name;
    uint8_t rows[8];
  };
  // Reading the bytes as columns, the A starts with 0x20, a single dot in column 2, widens to 0x50
  // and 0x88, and has its bar in 0xF8, columns 0 to 4. Its last row is 0x00, which keeps it above
  // the descender row.
  const Case cases[] = {
      {0x41, "letter A", {0x20, 0x50, 0x88, 0x88, 0xF8, 0x88, 0x88, 0x00}},
      {0x30, "digit 0", {0x70, 0x88, 0x98, 0xA8, 0xC8, 0x88, 0x70, 0x00}},
      {0x15, "box cross", {0x10, 0x10, 0x10, 0xFF, 0x10, 0x10, 0x10, 0x10}},
      {0xDB, "full block", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int row = 0; row < 8; ++row) {
      EXPECT_EQ(builtinGlyphs[8 * c.code + row], c.rows[row]) << "row " << row;
    }
  }
}

TEST(BuiltinGlyphs, OnlyBlankCodesAreBlankAndNoTwoGlyphsLookAlike) {
  for (int code = 0; code < 256; ++code) {
    SCOPED_TRACE(hexCode(code));
    bool blank = true;
    for (int row = 0; row < 8; ++row) blank = blank && rowIsBlank(code, row);
    // Blank codes are left out of the comparison below, because their glyphs are identical by
    // design of this check.
    const bool meantBlank = code == 0x00 || code == 0x20 || code == 0xFF;
    EXPECT_EQ(blank, meantBlank);
    if (meantBlank) continue;
    // Starting after code visits each pair once. The loop stops before 0xFF, which is blank, and
    // 0x20 is skipped inside it.
    for (int other = code + 1; other < 0xFF; ++other) {
      if (other == 0x20) continue;
      EXPECT_NE(std::memcmp(builtinGlyphs + 8 * code, builtinGlyphs + 8 * other, 8), 0)
          << "same picture as " << hexCode(other);
    }
  }
}

TEST(BuiltinGlyphs, PrintableAsciiKeepsToFiveColumnsAndTheBaseline) {
  const std::string descenders = "gjpqy";
  for (int code = 0x20; code <= 0x7E; ++code) {
    SCOPED_TRACE(std::string("'") + static_cast<char>(code) + "'");
    for (int row = 0; row < 8; ++row) {
      // The mask 0x07 covers columns 5 to 7, so neighbouring characters keep at least three blank
      // columns between them.
      EXPECT_EQ(builtinGlyphs[8 * code + row] & 0x07, 0) << "ink right of column 4 in row " << row;
    }
    const bool descends = descenders.find(static_cast<char>(code)) != std::string::npos;
    // The comparison works both ways: the five descenders must have ink in row 7, and the other
    // characters must have none. The space passes as a blank that does not descend.
    EXPECT_EQ(!rowIsBlank(code, 7), descends) << "row 7";
    const bool fullHeight = (code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9');
    if (fullHeight) {
      EXPECT_FALSE(rowIsBlank(code, 0)) << "capitals and digits start in row 0";
      EXPECT_FALSE(rowIsBlank(code, 6)) << "capitals and digits end in row 6";
    }
  }
}

// Each piece is the union of the arms it has, all one pixel wide along column 3 and row 3,
// so that a piece's arm meets the facing arm of its neighbour at the shared cell edge.
TEST(BuiltinGlyphs, BoxPiecesRunAlongColumnThreeAndRowThree) {
  // The values are single bits, so a piece is written as the arms joined with |, and the cross is
  // the sum of all four.
  enum Arm { kUp = 1, kDown = 2, kLeft = 4, kRight = 8 };
  struct Case {
    int code;
    int arms;
  };
  const Case cases[] = {
      {0x10, kLeft | kRight},          {0x11, kDown | kRight},
      {0x12, kLeft | kRight | kDown},  {0x13, kDown | kLeft},
      {0x14, kUp | kDown | kRight},    {0x15, kUp | kDown | kLeft | kRight},
      {0x16, kUp | kDown | kLeft},     {0x17, kUp | kRight},
      {0x18, kLeft | kRight | kUp},    {0x19, kUp | kLeft},
      {0x1A, kUp | kDown},             {0x1B, kRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hexCode(c.code));
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        // Both vertical arms include row 3, and both horizontal arms include column 3, so they
        // meet in the centre. For 0x11, down and right, row 3 must be 0x1F and rows 4 to 7 must be
        // 0x10.
        const bool onColumn = column == 3 && (((c.arms & kUp) && row <= 3) ||
                                              ((c.arms & kDown) && row >= 3));
        const bool onRow = row == 3 && (((c.arms & kLeft) && column <= 3) ||
                                        ((c.arms & kRight) && column >= 3));
        // Each of the 64 pixels is compared, so stray ink fails as well as a missing arm.
        EXPECT_EQ(isInked(c.code, row, column), onColumn || onRow)
            << "row " << row << " column " << column;
      }
    }
  }
}

// Draws lines of character codes, each pixel scale x scale, with a grid line of
// gridWidth pixels around every cell. Returns width * height colour words.
std::vector<uint32_t> renderCells(const std::vector<std::vector<int>>& lines, int columns,
                                  int scale, int gridWidth, int* width, int* height) {
  // A cell together with the grid line before it. The size adds one more line to close the right
  // and bottom edges: 16 columns at scale 4 with a grid of 1 give 16 * 33 + 1 = 529 pixels.
  const int pitch = 8 * scale + gridWidth;
  *width = columns * pitch + gridWidth;
  *height = static_cast<int>(lines.size()) * pitch + gridWidth;
  // The picture starts in the grid colour and the cells are painted over it, so what remains
  // uncovered is the grid.
  std::vector<uint32_t> pixels(static_cast<size_t>(*width) * *height,
                               gridWidth ? kGridLine : kPaper);
  for (size_t line = 0; line < lines.size(); ++line) {
    for (int cell = 0; cell < columns; ++cell) {
      // A line shorter than columns is filled up with spaces.
      const int code = cell < static_cast<int>(lines[line].size()) ? lines[line][cell] : 0x20;
      for (int y = 0; y < 8 * scale; ++y) {
        for (int x = 0; x < 8 * scale; ++x) {
          const int px = gridWidth + cell * pitch + x;
          const int py = gridWidth + static_cast<int>(line) * pitch + y;
          // Dividing by scale repeats each glyph pixel: at scale 4, x 0 to 3 read column 0 and x 4
          // to 7 read column 1.
          pixels[static_cast<size_t>(py) * *width + px] =
              isInked(code, y / scale, x / scale) ? kInk : kPaper;
        }
      }
    }
  }
  return pixels;
}

// Counts the 4-connected groups of ink, so that a piece that misses its neighbour by one
// pixel shows up as an extra group.
int countInkGroups(std::vector<uint32_t> pixels, int width, int height) {
  int groups = 0;
  std::vector<int> pending;
  for (int start = 0; start < width * height; ++start) {
    if (pixels[start] != kInk) continue;
    ++groups;
    // Ink is erased when it is queued, not when it is taken out, so a pixel enters the list only
    // once. The picture was passed by value, so the caller's copy keeps its ink.
    pixels[start] = kPaper;
    pending.push_back(start);
    while (!pending.empty()) {
      const int at = pending.back();
      pending.pop_back();
      const int x = at % width;
      const int y = at / width;
      const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& n : neighbours) {
        // Without the column check, the left neighbour of a pixel in column 0 would be the last
        // pixel of the row above, and separate groups could be joined.
        if (n[0] < 0 || n[0] >= width || n[1] < 0 || n[1] >= height) continue;
        const int next = n[1] * width + n[0];
        if (pixels[next] != kInk) continue;
        pixels[next] = kPaper;
        pending.push_back(next);
      }
    }
  }
  return groups;
}

TEST(BuiltinGlyphs, BoxBuiltFromPiecesIsOneUnbrokenStroke) {
  // The piece 0x1B has only a right arm, so it does not touch the upright to its left. It still
  // belongs to the stroke through 0x10 and the 0x16 on the right side.
  const std::vector<std::vector<int>> box = {
      {0x11, 0x10, 0x10, 0x12, 0x10, 0x10, 0x13},
      {0x1A, 0x20, 0x20, 0x1A, 0x1B, 0x10, 0x16},
      {0x14, 0x10, 0x10, 0x15, 0x10, 0x10, 0x16},
      {0x1A, 0x20, 0x20, 0x1A, 0x20, 0x20, 0x1A},
      {0x17, 0x10, 0x10, 0x18, 0x10, 0x10, 0x19},
  };
  int width = 0;
  int height = 0;
  // Drawn without grid lines, which would part the cells and break the stroke into many groups.
  const std::vector<uint32_t> plain = renderCells(box, 7, 1, 0, &width, &height);
  EXPECT_EQ(countInkGroups(plain, width, height), 1);

  // This call overwrites width and height, so the groups must be counted before it.
  const std::vector<uint32_t> picture = renderCells(box, 7, 4, 0, &width, &height);
  EXPECT_TRUE(writePngFile("builtin_glyphs_box.png", picture.data(), width, height));
}

TEST(BuiltinGlyphs, WritesSheetOfAllGlyphs) {
  std::vector<std::vector<int>> sheet(16);
  for (int code = 0; code < 256; ++code) sheet[code / 16].push_back(code);
  int width = 0;
  int height = 0;
  const std::vector<uint32_t> picture = renderCells(sheet, 16, 4, 1, &width, &height);
  // Only the success of the write is checked; the picture itself is not compared with anything.
  EXPECT_TRUE(writePngFile("builtin_glyphs_sheet.png", picture.data(), width, height));
}

}  // namespace
