// morvane-font against FreeType: a compiled DejaVu Sans drawn by screen:fontPrint must show
// FreeType's own rendering of each glyph, quantised to 14 levels, on one baseline below y.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "draw/surface.h"
#include "files/font_file.h"
#include "shared/config.h"
#include "host/script_thread.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// Runs the font compiler as a separate program and checks the files it writes in two ways. The
// outline test builds an expected screen from FreeType's bitmaps, has a Lua script draw the same
// lines through the compiled font, and compares the two buffers byte by byte; both are packed rows
// of kScreenWidth bytes holding red alone, which is enough for white text on black. The bitmap
// test draws nothing: it loads the compiled font and compares its metrics and coverage with values
// worked out by hand.
constexpr int32_t kScreenWidth = 480;
constexpr int32_t kScreenHeight = 272;

bool haveSourceFont() {
  struct stat info;
  return stat(MORVANE_BUNDLED_FONT_SOURCE, &info) == 0;
}

// Standard error is merged into standard output because runProgram captures only the latter, and a
// failed compile should show its message in the assertion. The paths reach the shell unquoted, so
// they must hold no spaces.
std::string compileCommand(const std::string& options, const std::string& output) {
  return std::string(MORVANE_FONT_COMPILER) + " " + options + " " + MORVANE_BUNDLED_FONT_SOURCE +
         " " + output + " 2>&1";
}

// FreeType's view of one character: its bitmap as levels 0..13 and where it sits.
struct Reference {
  // Stays false both when the face has no glyph for the character and when loading it fails; the
  // other fields then keep their zeros.
  bool mapped = false;
  // In whole pixels: left runs from the pen to the first column, top from the baseline up to the
  // first row.
  int32_t width = 0, rows = 0, left = 0, top = 0, advance = 0;
  // Row by row from the top, width entries each, without the padding of FreeType's rows.
  std::vector<uint8_t> levels;
};

Reference renderReference(FT_Face face, uint32_t codePoint, bool mono) {
  Reference r;
  if (FT_Get_Char_Index(face, codePoint) == 0) return r;
  FT_Int32 flags = FT_LOAD_RENDER | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  if (FT_Load_Char(face, codePoint, flags) != 0) return r;
  const FT_Bitmap& b = face->glyph->bitmap;
  r.mapped = true;
  r.width = static_cast<int32_t>(b.width);
  r.rows = static_cast<int32_t>(b.rows);
  r.left = face->glyph->bitmap_left;
  r.top = face->glyph->bitmap_top;
  // Advances come in 64ths of a pixel and are rounded to the nearest whole one: 480 (7.5 pixels)
  // gives 512 / 64 = 8.
  r.advance = static_cast<int32_t>((face->glyph->advance.x + 32) / 64);
  for (int32_t y = 0; y < r.rows; ++y) {
    // Rows are pitch bytes apart, not width: a one-bit row packs eight pixels into a byte.
    const uint8_t* row = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
    // One-bit pixels start at the high bit, so x = 10 is mask 0x20 of byte 1, and they are either
    // 0 or 13. Grey values round to the nearest level: 128 gives 1791 / 255 = 7, while 9 and below
    // give 0 and count as no ink.
    for (int32_t x = 0; x < r.width; ++x) {
      if (b.pixel_mode == FT_PIXEL_MODE_MONO)
        r.levels.push_back((row[x / 8] & (0x80 >> (x % 8))) ? 13 : 0);
      else
        r.levels.push_back(static_cast<uint8_t>((row[x] * 13 + 127) / 255));
    }
  }
  return r;
}

// The red byte fontPrint leaves on black for white text: full coverage stores 255, partial
// coverage c adds floor(c * 255 / 13).
uint8_t redOnBlack(uint8_t level) { return level >= 13 ? 255 : static_cast<uint8_t>(level * 255 / 13); }

// The lead byte decides how many bytes follow and how many of its own bits count. For C3 85, extra
// is 1, C3 & 1F is 3, and 3 << 6 | 5 is U+00C5. The text must be well-formed UTF-8, as the
// continuation bytes are read without a check.
std::vector<uint32_t> decodeUtf8(const std::string& text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    uint32_t v = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) v = (v << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(v);
    i += 1 + extra;
  }
  return out;
}

class FontCompilerScreen : public testing::Test {
 protected:
  // Runs once for the suite, so every case draws on the same screen; the clear at the start of
  // each script removes the previous case's text.
  static void SetUpTestSuite() {
    gHostConfig.displayMode = kHandheldMode;
    ASSERT_TRUE(initScreenState(kScreenWidth, kScreenHeight));
  }

  // Runs fontPrint through the script API, white on black, and returns the draw frame's red bytes.
  std::vector<uint8_t> drawWithFontPrint(const std::string& fontFile,
                                         const std::vector<std::pair<int, std::string>>& lines, int x) {
    lua_State* L = createScriptEnvironment();
    EXPECT_NE(L, nullptr);
    std::string script = "local f = Font.load('" + fontFile + "')\nscreen:clear(Color.new(0, 0, 0))\n";
    for (const auto& [y, text] : lines)
      script += "screen:fontPrint(f, " + std::to_string(x) + ", " + std::to_string(y) + ", L('" + text +
                "'), Color.new(255, 255, 255))\n";
    // The script runs only if it compiled. The || reduces either error code to 1, and the message
    // is then on top of the stack, so it must be read before lua_close.
    int status = luaL_loadstring(L, script.c_str()) || lua_pcall(L, 0, 0, 0);
    EXPECT_EQ(status, 0) << (status ? lua_tostring(L, -1) : "");
    lua_close(L);
    std::vector<uint8_t> red(static_cast<size_t>(kScreenWidth) * kScreenHeight);
    // Frame rows are gScreen.stride words apart, which need not equal the screen width; the copy
    // drops any gap so that its indices match the expected buffer.
    const ColorWord* frame = drawFrame();
    for (int32_t y = 0; y < kScreenHeight; ++y)
      for (int32_t i = 0; i < kScreenWidth; ++i)
        red[static_cast<size_t>(y) * kScreenWidth + i] = frame[static_cast<size_t>(y) * gScreen.stride + i] & 0xFF;
    return red;
  }
};

TEST_F(FontCompilerScreen, GlyphsMatchFreeTypeOnOneBaseline) {
  if (!haveSourceFont()) GTEST_SKIP() << "no " << MORVANE_BUNDLED_FONT_SOURCE;
  struct Case {
    const char* name;
    int size;
    bool mono;
  };
  const Case cases[] = {{"12 pixels", 12, false}, {"16 pixels", 16, false}, {"16 pixels, one bit", 16, true},
                        {"27 pixels", 27, false}};
  // Glyph boxes that do not overlap, so that every screen pixel comes from one glyph; with
  // descenders, accents above capitals and a glyph missing from the font (U+0378).
  const std::vector<std::string> texts = {"Hxg|y\xC3\x85p", "\xC3\xA9Q,W\xCD\xB8" "A\xC3\xBF"};
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, MORVANE_BUNDLED_FONT_SOURCE, 0, &face), 0);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string fontFile = dir.file("font.mfont");
    // The last range takes in U+0378, so the compiler is also asked for a character the face
    // lacks.
    std::string options = "--size " + std::to_string(c.size) + " --range 0x20-0x7E,0xA0-0xFF,0x370-0x37F";
    if (c.mono) options += " --mono";
    ProgramResult compiled = runProgram(compileCommand(options, fontFile));
    ASSERT_EQ(compiled.exitCode, 0) << compiled.output;

    LoadedFont* font = allocLoadedFont();
    ASSERT_TRUE(loadFontFile(fontFile.c_str(), font));
    // The line metrics come from the compiled font, since fontPrint places the glyphs by them;
    // FreeType supplies only the shapes and advances.
    int32_t ascent = font->ascent;
    int32_t lineHeight = font->ascent + font->descent;
    freeLoadedFont(font);

    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(c.size)), 0);
    const int x = 7;
    std::vector<std::pair<int, std::string>> lines;
    std::vector<uint8_t> expected(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0);
    // Marks pixels already claimed by a glyph, because the expected buffer has no rule for
    // blending two of them.
    std::vector<bool> written(expected.size(), false);
    int y = 5;
    for (const std::string& text : texts) {
      lines.emplace_back(y, text);
      int pen = x;
      for (uint32_t cp : decodeUtf8(text)) {
        Reference r = renderReference(face, cp, c.mono);
        // A missing character must draw nothing and leave the pen where it is, so the next glyph
        // follows directly.
        if (!r.mapped) continue;
        // The line's top is y, its baseline y + ascent; no glyph reaches outside the line.
        int top = y + ascent - r.top;
        // A glyph without ink would match an empty screen, so only the space may have none.
        bool inked = false;
        for (int32_t row = 0; row < r.rows; ++row) {
          for (int32_t col = 0; col < r.width; ++col) {
            uint8_t level = r.levels[static_cast<size_t>(row) * r.width + col];
            if (!level) continue;
            inked = true;
            size_t at = static_cast<size_t>(top + row) * kScreenWidth + (pen + r.left + col);
            ASSERT_FALSE(written[at]) << "the test text overlaps at U+" << std::hex << cp;
            written[at] = true;
            expected[at] = redOnBlack(level);
            EXPECT_GE(top + row, y) << "U+" << std::hex << cp << " above the line";
            EXPECT_LT(top + row, y + lineHeight) << "U+" << std::hex << cp << " below the line";
          }
        }
        EXPECT_TRUE(inked || cp == ' ') << "U+" << std::hex << cp;
        pen += r.advance;
      }
      y += lineHeight + 3;
    }
    std::vector<uint8_t> actual = drawWithFontPrint(fontFile, lines, x);
    size_t mismatches = 0, first = 0;
    // Counts every difference but keeps the place of the first; with none, first stays 0, still a
    // valid index for the message below.
    for (size_t i = 0; i < actual.size(); ++i)
      if (actual[i] != expected[i] && mismatches++ == 0) first = i;
    EXPECT_EQ(mismatches, 0u) << "first at x " << first % kScreenWidth << ", y " << first / kScreenWidth
                              << ": drawn " << int(actual[first]) << ", FreeType " << int(expected[first]);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

// A bitmap font is taken at its own size, bit for bit, with its own ascent and descent.
TEST(FontCompilerBitmapFont, KeepsTheBitsOfABdfFont) {
  TempDir dir;
  std::string bdf = dir.write("tiny.bdf",
      "STARTFONT 2.1\nFONT -test-tiny-medium-r-normal--8-80-75-75-c-50-iso10646-1\n"
      "SIZE 8 75 75\nFONTBOUNDINGBOX 5 8 0 -2\nSTARTPROPERTIES 5\nPIXEL_SIZE 8\nFONT_ASCENT 6\n"
      "FONT_DESCENT 2\nCHARSET_REGISTRY \"ISO10646\"\nCHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 2\n"
      "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 5 0\nBBX 4 5 0 0\nBITMAP\n60\n90\nF0\n90\n90\nENDCHAR\n"
      "STARTCHAR g\nENCODING 103\nSWIDTH 500 0\nDWIDTH 6 0\nBBX 4 5 1 -2\nBITMAP\n70\n90\n70\n10\nE0\nENDCHAR\n"
      "ENDFONT\n");
  std::string fontFile = dir.file("tiny.mfont");
  ProgramResult compiled = runProgram(std::string(MORVANE_FONT_COMPILER) + " --size 8 " + bdf + " " + fontFile + " 2>&1");
  ASSERT_EQ(compiled.exitCode, 0) << compiled.output;
  LoadedFont* font = allocLoadedFont();
  ASSERT_TRUE(loadFontFile(fontFile.c_str(), font));
  EXPECT_EQ(font->ascent, 6);
  EXPECT_EQ(font->descent, 2);
  // No range was given, so both characters of the file must be in, and nothing else.
  EXPECT_EQ(font->glyphCount, 2u);
  struct Expected {
    uint32_t codePoint;
    int32_t xOffset, yOffset, advance;
    std::vector<uint8_t> coverage;
  };
  // Coverage is 4 columns by 5 rows, top first: the bitmap byte 60 is 0110 in its high four bits,
  // hence 0, 13, 13, 0. yOffset counts up from the line's bottom, the font's descent plus the
  // box's own offset: 2 + 0 for A, 2 - 2 for g.
  const Expected expected[] = {
      // Baseline on the bottom row: 2 rows of descent below it.
      {'A', 0, 2, 5, {0, 13, 13, 0, 13, 0, 0, 13, 13, 13, 13, 13, 13, 0, 0, 13, 13, 0, 0, 13}},
      // Two rows below the baseline: its bottom is on the line's bottom.
      {'g', 1, 0, 6, {0, 13, 13, 13, 13, 0, 0, 13, 0, 13, 13, 13, 0, 0, 0, 13, 13, 13, 13, 0}},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(testing::Message() << char(e.codePoint));
    const Glyph* g = findGlyph(font, e.codePoint);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->width, 4);
    EXPECT_EQ(g->height, 5);
    EXPECT_EQ(g->xOffset, e.xOffset);
    EXPECT_EQ(g->yOffset, e.yOffset);
    EXPECT_EQ(g->advance, e.advance);
    EXPECT_EQ(std::vector<uint8_t>(g->coverage, g->coverage + 20), e.coverage);
  }
  // Only now, as the glyph pointers used above were obtained from this font.
  freeLoadedFont(font);

  // A bitmap font is not scaled to another size: the compiler must fail and name the size it has.
  ProgramResult wrongSize = runProgram(std::string(MORVANE_FONT_COMPILER) + " --size 12 " + bdf + " " + fontFile + ".12 2>&1");
  EXPECT_EQ(wrongSize.exitCode, 1);
  EXPECT_NE(wrongSize.output.find("has no 12-pixel size (it has 8)"), std::string::npos) << wrongSize.output;
}

}  // namespace
