// Outline fonts: which texts are L's, UTF-8 read leniently, sizes held to their range, clipping that
// never writes past the target, cut-short font files that fail or draw without harm, and glyphs
// too large to cache drawn in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "draw/surface.h"
#include "files/file_signatures.h"
#include "files/truetype_font.h"
#include "files/whole_file.h"
#include "support/outline_face.h"

namespace {

std::string sansPath() { return bundledFacesFolder() + "/" + bundledFaceFile(BundledFace::Sans); }

std::vector<uint8_t> sansBytes() {
  uint8_t* bytes = nullptr;
  size_t size = 0;
  if (!readWholeFile(sansPath().c_str(), kMaxTrueTypeFileBytes, &bytes, &size)) return {};
  std::vector<uint8_t> copy(bytes, bytes + size);
  std::free(bytes);
  return copy;
}

TrueTypeFont* openCopy(const std::vector<uint8_t>& bytes, size_t size) {
  uint8_t* block = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
  if (size > 0) std::memcpy(block, bytes.data(), size);
  return openTrueTypeBytes(block, size);
}

TEST(TrueTypeText, TextFormTellsLsTextFromUtf8) {
  struct Case {
    const char* name;
    std::string text;
    TextForm expected;
  } cases[] = {
      {"empty", std::string(), TextForm::Utf8},
      {"plain ASCII", "abcd", TextForm::Utf8},
      {"L of A", std::string("A\0\0\0", 4), TextForm::CodePoints},
      {"L of euro and A", std::string("\xAC\x20\0\0" "A\0\0\0", 8), TextForm::CodePoints},
      {"the largest code point", std::string("\xFF\xFF\x10\0", 4), TextForm::CodePoints},
      {"beyond Unicode", std::string("\0\0\x11\0", 4), TextForm::Utf8},
      {"not a whole number of values", std::string("A\0\0\0B", 5), TextForm::Utf8},
      {"a zero not in the fourth byte", std::string("A\0\0B", 4), TextForm::Utf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(guessTextForm(c.text.data(), c.text.size()), c.expected);
  }
}

TEST(TrueTypeText, Utf8IsReadLenientlyAndAlwaysAdvances) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"ASCII", "Az", {'A', 'z'}},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {0xE9, 0x20AC, 0x1F600}},
      {"a lone continuation byte", "\x80" "A", {0xFFFD, 'A'}},
      {"a sequence cut by the end", "A\xE2\x82", {'A', 0xFFFD, 0xFFFD}},
      {"a sequence cut by a plain byte", "\xE2" "AB", {0xFFFD, 'A', 'B'}},
      {"an impossible lead byte", "\xFF", {0xFFFD}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> read;
    size_t position = 0;
    while (position < c.text.size()) read.push_back(readTextCodePoint(c.text.data(), c.text.size(), &position, TextForm::Utf8));
    EXPECT_EQ(read, c.expected);
  }
  // L's text ending in a partial value: the part is skipped, never read past.
  const std::string partial("A\0\0\0B\0", 6);
  size_t position = 4;
  EXPECT_EQ(readTextCodePoint(partial.data(), partial.size(), &position, TextForm::CodePoints), 0u);
  EXPECT_EQ(position, partial.size());
}

TEST(TrueTypeFont, SizesAreHeldToTheirRange) {
  TrueTypeFont* font = openBundledFace(BundledFace::Sans);
  ASSERT_NE(font, nullptr) << "no bundled faces beside the test binary";
  EXPECT_EQ(font->pixelWidth, kDefaultTrueTypePixels);
  EXPECT_EQ(font->pixelHeight, kDefaultTrueTypePixels);
  struct Case {
    int32_t width, height;
    bool accepted;
    int32_t expectedWidth, expectedHeight;
  } cases[] = {
      {0, 20, true, 20, 20},      {30, 0, true, 30, 30},   {-5, 12, true, 12, 12},
      {0, 0, false, 12, 12},      {7, 10, true, 7, 10},    {0, 100000, true, kMaxTrueTypePixels, kMaxTrueTypePixels},
      {INT32_MIN, INT32_MIN, false, kMaxTrueTypePixels, kMaxTrueTypePixels},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    EXPECT_EQ(setTrueTypePixelSizes(font, c.width, c.height), c.accepted);
    EXPECT_EQ(font->pixelWidth, c.expectedWidth);
    EXPECT_EQ(font->pixelHeight, c.expectedHeight);
  }
  freeTrueTypeFont(font);
}

// Text drawn onto a small view inside a larger block never touches the block around the view.
TEST(TrueTypeFont, DrawingStaysInsideTheTargetAndTheColumn) {
  TrueTypeFont* font = openBundledFace(BundledFace::Mono);
  ASSERT_NE(font, nullptr);
  ASSERT_TRUE(setTrueTypePixelSizes(font, 0, 30));
  constexpr int32_t kStride = 40, kRows = 40;
  constexpr ColorWord kGuard = 0x12345678u;
  struct Case {
    const char* name;
    int64_t x, y, clipLeft, clipRight;
    bool inks;  // whether some of the text lands in the view
  } cases[] = {
      {"inside", 2, 22, INT64_MIN, INT64_MAX, true},
      {"left of it", -25, 22, INT64_MIN, INT64_MAX, true},
      {"above it", 2, 2, INT64_MIN, INT64_MAX, true},
      {"below it", 2, 60, INT64_MIN, INT64_MAX, false},
      {"far away", INT32_MIN, INT32_MAX, INT64_MIN, INT64_MAX, false},
      {"a column inside", -5, 22, 3, 17, true},
      {"a column beyond", 5, 22, 30, 90, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ColorWord> block(kStride * kRows, kGuard);
    // A 20 x 20 view at (10, 10).
    Surface view{kStride, 20, 20, 20, block.data() + 10 * kStride + 10};
    drawTrueTypeText(&view, font, c.x, c.y, "WMW", 3, TextForm::Utf8, 0xFFFFFFFFu, c.clipLeft, c.clipRight);
    int outside = 0, drawn = 0;
    for (int32_t row = 0; row < kRows; ++row) {
      for (int32_t column = 0; column < kStride; ++column) {
        const bool inView = row >= 10 && row < 30 && column >= 10 && column < 30;
        const bool inColumn = column - 10 >= c.clipLeft && column - 10 < c.clipRight;
        const bool changed = block[row * kStride + column] != kGuard;
        if (changed && (!inView || !inColumn)) ++outside;
        drawn += changed;
      }
    }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(drawn > 0, c.inks);
  }
  freeTrueTypeFont(font);
}

// Every cut of a real face either fails to open or opens and draws without harm (the sanitizer
// builds watch the reads), and the whole file opens.
TEST(TrueTypeFont, CutFilesFailOrDrawWithoutHarm) {
  const std::vector<uint8_t> bytes = sansBytes();
  ASSERT_FALSE(bytes.empty()) << "cannot read " << sansPath();
  Surface* target = createSurface(64, 32);
  ASSERT_NE(target, nullptr);
  const size_t cuts[] = {0, 3, 4, 12, 100, 1000, 20000, bytes.size() / 2, bytes.size() - 1, bytes.size()};
  for (size_t cut : cuts) {
    SCOPED_TRACE(cut);
    TrueTypeFont* font = openCopy(bytes, cut);
    if (cut == bytes.size()) {
      EXPECT_NE(font, nullptr);
    }
    if (!font) continue;
    setTrueTypePixelSizes(font, 0, 24);
    drawTrueTypeText(target, font, 2, 20, "Ag\xE2\x82\xAC", 5, TextForm::Utf8, 0xFF00FF00u, INT64_MIN, INT64_MAX);
    freeTrueTypeFont(font);
  }
  freeSurface(target);
  EXPECT_TRUE(hasOutlineFontSignature(bytes.data(), bytes.size()));
  EXPECT_FALSE(hasOutlineFontSignature(bytes.data(), 3));
}

// Sets the cache limit for one test and puts the usual one back.
struct CachedGlyphEms {
  int32_t saved = gTrueTypeCachedGlyphEms;
  explicit CachedGlyphEms(int32_t ems) { gTrueTypeCachedGlyphEms = ems; }
  ~CachedGlyphEms() { gTrueTypeCachedGlyphEms = saved; }
};

// The largest difference between two colour words in any of their four bytes.
int channelDifference(ColorWord a, ColorWord b) {
  int largest = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    largest = std::max(largest, std::abs(static_cast<int>((a >> shift) & 0xFFu) - static_cast<int>((b >> shift) & 0xFFu)));
  }
  return largest;
}

// A glyph drawn in pieces (every glyph, with the limit at 0) gives the pixels the cached glyph
// gives, wherever the target or the column cuts it, opaque or blended: the rasteriser's clip may
// move a coverage level by one, never a pixel.
TEST(TrueTypeFont, GlyphsDrawnInPiecesMatchCachedOnes) {
  const std::vector<uint8_t> bytes = sansBytes();
  ASSERT_FALSE(bytes.empty()) << "cannot read " << sansPath();
  const char kText[] = "Ag\xE2\x82\xAC|W";
  const size_t length = sizeof kText - 1;
  TrueTypeFont* cached = openCopy(bytes, bytes.size());
  TrueTypeFont* pieces = nullptr;
  {
    CachedGlyphEms none(0);
    pieces = openCopy(bytes, bytes.size());
  }
  ASSERT_NE(cached, nullptr);
  ASSERT_NE(pieces, nullptr);
  struct Case {
    const char* name;
    int64_t x, y, clipLeft, clipRight;
    ColorWord colour;
    bool inks;
  } cases[] = {
      {"inside", 1, 30, INT64_MIN, INT64_MAX, 0xFFFFFFFFu, true},
      {"blended", 1, 30, INT64_MIN, INT64_MAX, 0x80FF4020u, true},
      {"cut on the left", -19, 30, INT64_MIN, INT64_MAX, 0xFFFFFFFFu, true},
      {"cut at the top", 1, 12, INT64_MIN, INT64_MAX, 0xFF00FF00u, true},
      {"cut at the bottom", 1, 45, INT64_MIN, INT64_MAX, 0xFF00FF00u, true},
      {"cut on the right", 30, 30, INT64_MIN, INT64_MAX, 0xFFFFFFFFu, true},
      {"in a column", -3, 30, 7, 29, 0xC0102030u, true},
      {"out of sight", 1, 200, INT64_MIN, INT64_MAX, 0xFFFFFFFFu, false},
  };
  for (int32_t pixels : {13, 40, 77}) {
    ASSERT_TRUE(setTrueTypePixelSizes(cached, 0, pixels));
    {
      CachedGlyphEms none(0);
      ASSERT_TRUE(setTrueTypePixelSizes(pieces, 0, pixels));
      // Glyphs are looked up, and so sorted into cached or not, on first use.
      measureTrueTypeText(pieces, kText, length, TextForm::Utf8);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(pixels) + " px");
      Surface* expected = createSurface(48, 40);
      Surface* actual = createSurface(48, 40);
      ASSERT_TRUE(expected && actual);
      for (Surface* s : {expected, actual}) {
        for (int32_t i = 0; i < 48 * 40; ++i) s->pixels[i] = 0x40302010u + static_cast<ColorWord>(i % 7);
      }
      const int64_t expectedEnd =
          drawTrueTypeText(expected, cached, c.x, c.y, kText, length, TextForm::Utf8, c.colour, c.clipLeft, c.clipRight);
      const uint64_t renderedBefore = gTrueTypeWork.glyphsRendered;
      const int64_t actualEnd =
          drawTrueTypeText(actual, pieces, c.x, c.y, kText, length, TextForm::Utf8, c.colour, c.clipLeft, c.clipRight);
      EXPECT_EQ(actualEnd, expectedEnd);
      int differing = 0, inked = 0;
      for (int32_t i = 0; i < 48 * 40; ++i) {
        differing += channelDifference(actual->pixels[i], expected->pixels[i]) > 1;
        inked += expected->pixels[i] != 0x40302010u + static_cast<ColorWord>(i % 7);
      }
      EXPECT_EQ(differing, 0);
      EXPECT_EQ(inked > 0, c.inks);
      // Pieces are rendered at each drawing, and only of glyphs that reach the target.
      EXPECT_EQ(gTrueTypeWork.glyphsRendered > renderedBefore, c.inks);
      freeSurface(expected);
      freeSurface(actual);
    }
  }
  freeTrueTypeFont(cached);
  freeTrueTypeFont(pieces);
}

// A line of all 94 printable characters at 60 pixels, drawn twice onto a screen-sized target: the
// second line empties no cache, renders no piece larger than the target and draws what the first
// did. The damaged copy of the face draws every letter over a thousand pixels tall; before its
// glyphs were kept out of the cache, each line rendered every one of them whole, emptying the
// cache several times over.
TEST(TrueTypeFont, ALineRendersLittleAgainHoweverLargeItsGlyphs) {
  const std::vector<uint8_t> healthy = sansBytes();
  ASSERT_FALSE(healthy.empty()) << "cannot read " << sansPath();
  const std::vector<uint8_t> damaged = outlineface::inflateGlyphs(healthy, 32);
  ASSERT_FALSE(damaged.empty());
  char line[94];
  for (int i = 0; i < 94; ++i) line[i] = static_cast<char>('!' + i);
  struct Case {
    const char* name;
    const std::vector<uint8_t>* bytes;
    int32_t heightAtLeast;  // ascent plus descent, which the damage scales with the glyphs
  } cases[] = {
      {"healthy", &healthy, 50},
      {"damaged", &damaged, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrueTypeFont* font = openCopy(*c.bytes, c.bytes->size());
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(setTrueTypePixelSizes(font, 0, 60));
    const TextExtent extent = measureTrueTypeText(font, line, sizeof line, TextForm::Utf8);
    EXPECT_GE(extent.ascent + extent.descent, c.heightAtLeast);
    Surface* first = createSurface(480, 272);
    Surface* second = createSurface(480, 272);
    ASSERT_TRUE(first && second);
    drawTrueTypeText(first, font, 0, 200, line, sizeof line, TextForm::Utf8, 0xFFFFFFFFu, INT64_MIN, INT64_MAX);
    const TrueTypeWork before = gTrueTypeWork;
    drawTrueTypeText(second, font, 0, 200, line, sizeof line, TextForm::Utf8, 0xFFFFFFFFu, INT64_MIN, INT64_MAX);
    const uint64_t rendered = gTrueTypeWork.glyphsRendered - before.glyphsRendered;
    const uint64_t pixels = gTrueTypeWork.pixelsRendered - before.pixelsRendered;
    EXPECT_EQ(gTrueTypeWork.cachesEmptied, before.cachesEmptied);
    EXPECT_LE(pixels, rendered * 480 * 272) << rendered << " glyphs rendered";
    int differing = 0, inked = 0;
    for (int32_t i = 0; i < 480 * 272; ++i) {
      differing += first->pixels[i] != second->pixels[i];
      inked += second->pixels[i] != 0;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(inked, 0);
    freeSurface(first);
    freeSurface(second);
    freeTrueTypeFont(font);
  }
}

}  // namespace
