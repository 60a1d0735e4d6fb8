// The vector forms of the fill and blit loops against the stated per-word rules, at every level
// this processor can run, so a machine that picks a narrower path still gets the same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "draw/blit.h"
#include "draw/compat_blend.h"
#include "draw/cpu_features.h"
#include "draw/primitives.h"
#include "tests/draw/surface_fixture.h"

namespace {

using drawtest::TestSurface;

// Runs each test once per vector level. The comparison in SetUp relies on the enumerators being
// ordered from narrowest to widest.
class VectorLevels : public testing::TestWithParam<VectorLevel> {
 protected:
  void SetUp() override {
    // Skipping comes before the limit is set, so a level the processor lacks is reported as
    // skipped and its instructions are never run.
    if (GetParam() > supportedVectorLevel()) {
      GTEST_SKIP() << "vector level " << vectorLevelName(GetParam()) << " not reached: this processor runs at most "
                   << vectorLevelName(supportedVectorLevel());
    }
    limitVectorLevel(GetParam());
  }
  // The limit outlives the test, so it is raised to the widest level again for whatever runs next.
  // GoogleTest calls this after a skipped SetUp too.
  void TearDown() override { limitVectorLevel(VectorLevel::kAvx512); }
};

// Every alpha in turn along the row, with channels that reach 0 and 255.
void fillEveryAlpha(TestSurface* s, uint32_t seed) {
  for (int32_t y = 0; y < s->surface.height; ++y)
    for (int32_t x = 0; x < s->surface.width; ++x) {
      // Unsigned arithmetic wraps, so a given seed yields the same picture on every run.
      seed = seed * 1664525u + 1013904223u;
      // 7 shares no factor with 256, so any 256 neighbouring pixels of a row go through every
      // alpha; x = 37 in row 0 gives 259 & 255 = 3.
      const uint32_t alpha = static_cast<uint32_t>(x * 7 + y * 3) & 0xFF;
      uint32_t channels = seed >> 8;
      // Forces red and blue to 255 in every fifth column; the next line clears them in every
      // seventh. Where both apply, as at x = 35, the clearing wins because it comes last.
      if (x % 5 == 0) channels |= 0xFF00FF;
      if (x % 7 == 0) channels &= 0x00FF00;
      s->at(x, y) = alpha << 24 | channels;
    }
}

TEST_P(VectorLevels, BlitPathsFollowTheWordRulesForEveryWidth) {
  enum Path { kCopy, kKeyed, kBlend, kScreenBlend };
  TestSurface source(300, 3, 303);
  fillEveryAlpha(&source, 5);
  // AVX2 handles 8 words at a time and AVX-512 16, so the widths sit just below, on and above such
  // multiples to exercise the leftover words as well as the full steps.
  const int32_t widths[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 64, 65, 100, 257, 300};
  for (Path path : {kCopy, kKeyed, kBlend, kScreenBlend})
    for (int32_t w : widths) {
      SCOPED_TRACE(testing::Message() << "path " << path << " width " << w);
      TestSurface actual(302, 4, 305);
      fillEveryAlpha(&actual, 11);
      TestSurface expected(302, 4, 305);
      // Starts from the same words, padding included, so the final comparison also catches writes
      // outside the rectangle.
      expected.words = actual.words;
      // The source rectangle always ends at the right edge, next to the padding, and its start
      // shifts with the width: 257 starts at column 43. The target starts at (1, 1), leaving a
      // free column on either side even at width 300.
      const BlitRequest r{300 - w, 0, w, 3, 1, 1};
      if (path == kCopy) copyRect(&source.surface, actual.surface.pixels, actual.surface.stride, r);
      if (path == kKeyed) copyRectKeyed(&source.surface, actual.surface.pixels, actual.surface.stride, r);
      if (path == kBlend) blendRect(&source.surface, &actual.surface, r);
      if (path == kScreenBlend) blendRectOntoScreen(&actual.surface, &source.surface, r, 255);
      for (int32_t row = 0; row < r.h; ++row)
        for (int32_t column = 0; column < w; ++column) {
          const ColorWord word = source.at(r.sx + column, r.sy + row);
          ColorWord& out = expected.at(r.dx + column, r.dy + row);
          // The keyed copy skips words of alpha 0, whatever their colour; anything from 0x01000000
          // up has some alpha and is stored unblended.
          if (path == kCopy || (path == kKeyed && word >= 0x01000000u)) out = word;
          if (path == kBlend) out = drawtest::referenceBlend(word, out);
          if (path == kScreenBlend) out = drawtest::referenceScreenBlend(word, out);
        }
      ASSERT_EQ(actual.words, expected.words);
      ASSERT_TRUE(actual.paddingIntact());
    }
}

// Every source alpha over targets whose channels sit at the ends of their range and between.
TEST_P(VectorLevels, BlendIsExactForEveryAlpha) {
  const ColorWord targets[] = {0x00000000u, 0xFFFFFFFFu, 0x80FF00FFu, 0x7F010203u, 0xFE808080u, 0x01FEFDFCu};
  for (ColorWord colour : {0x00000000u, 0x00FFFFFFu, 0x0000FF80u, 0x00123456u}) {
    TestSurface source(256, 1);
    // The column number is the alpha, so one row holds all 256 of them for this colour.
    for (int32_t x = 0; x < 256; ++x) source.at(x, 0) = static_cast<ColorWord>(x) << 24 | colour;
    for (ColorWord target : targets) {
      SCOPED_TRACE(testing::Message() << std::hex << "colour " << colour << " target " << target);
      TestSurface actual(256, 1, 0, target);
      blendRect(&source.surface, &actual.surface, BlitRequest{0, 0, 256, 1, 0, 0});
      // Exactness hangs on truncating each product by itself. White at alpha 128 over 255 gives
      // 126 + 127 = 253, while dividing the sum once would give 254.
      for (int32_t x = 0; x < 256; ++x) ASSERT_EQ(actual.at(x, 0), drawtest::referenceBlend(source.at(x, 0), target)) << "alpha " << x;
      TestSurface screen(256, 1, 0, target);
      // The two blends part at alpha 0: over 255 the plain one gives 255 * 255 / 256 = 254,
      // whereas the screen blend must leave the target untouched.
      blendRectOntoScreen(&screen.surface, &source.surface, BlitRequest{0, 0, 256, 1, 0, 0}, 255);
      for (int32_t x = 0; x < 256; ++x) {
        ASSERT_EQ(screen.at(x, 0), drawtest::referenceScreenBlend(source.at(x, 0), target)) << "screen, alpha " << x;
      }
    }
  }
}

TEST_P(VectorLevels, FillTouchesExactlyTheRectangle) {
  for (int32_t w : {1, 3, 15, 16, 17, 40, 63, 64, 65, 511, 512, 513, 600}) {
    SCOPED_TRACE(testing::Message() << "width " << w);
    TestSurface actual(602, 3, 607, 0x11111111u);
    fillRectangle(&actual.surface, 1, 1, w, 2, 0x80C0FFEEu);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 602; ++x) {
        // The rectangle covers rows 1 and 2, the last of the three, so y needs no upper bound.
        // Even at width 600, columns 0 and 601 stay outside.
        const bool inside = y >= 1 && x >= 1 && x <= w;
        ASSERT_EQ(actual.at(x, y), inside ? 0x80C0FFEEu : 0x11111111u) << x << "," << y;
      }
    ASSERT_TRUE(actual.paddingIntact());
  }
}

// Clears of blocks on either side of the size where the fill changes its way of storing.
TEST_P(VectorLevels, ClearFillsTheWholeBlockAndNothingPast) {
  for (int32_t rows : {1, 511, 512, 513, 700}) {
    SCOPED_TRACE(testing::Message() << "rows " << rows);
    const int32_t stride = 512;
    // One word more than the block needs, as a guard right behind its end.
    std::vector<ColorWord> block(static_cast<size_t>(stride) * rows + 1, 0x11111111u);
    // The width of 500 is less than the stride, yet all 512 words of each row must be cleared,
    // unlike a rectangle fill, which spares the padding.
    Surface surface{stride, rows, 500, rows, block.data()};
    clearSurface(&surface, 0x80C0FFEEu);
    ASSERT_EQ(std::count(block.begin(), block.end() - 1, 0x80C0FFEEu), static_cast<long>(block.size() - 1));
    ASSERT_EQ(block.back(), 0x11111111u);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, VectorLevels,
                         testing::Values(VectorLevel::kScalar, VectorLevel::kAvx2, VectorLevel::kAvx512),
                         [](const testing::TestParamInfo<VectorLevel>& info) {
                           // GoogleTest appends this to the test name, where only letters, digits
                           // and underscores are allowed.
                           return info.param == VectorLevel::kScalar ? "Scalar"
                                  : info.param == VectorLevel::kAvx2 ? "Avx2"
                                                                     : "Avx512";
                         });

}  // namespace
