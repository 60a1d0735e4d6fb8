// Outline fonts: which texts are L's, UTF-8 read leniently, sizes held to their range, clipping that
// never writes past the target, and cut-short font files that fail or draw without harm.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "draw/surface.h"
#include "files/file_signatures.h"
#include "files/truetype_font.h"
#include "files/whole_file.h"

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

}  // namespace
