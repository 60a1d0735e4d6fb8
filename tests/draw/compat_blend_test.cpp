// The compatibility mode's blends onto the screen: the fade factor, the order when the screen is
// blitted onto itself, and fills, lines and text that touch exactly the pixels the storing
// primitives touch, each blended by the screen rule.
#include <gtest/gtest.h>

#include <functional>

#include "draw/compat_blend.h"
#include "draw/primitives.h"
#include "draw/text8.h"
#include "tests/draw/surface_fixture.h"

namespace {

using drawtest::referenceScreenBlend;
using drawtest::TestSurface;

constexpr ColorWord kUnder = 0xFF204060u;

TEST(BlendOntoScreen, WordRule) {
  struct Case {
    const char* name;
    ColorWord source, target, expected;
  } cases[] = {
      {"alpha 0 keeps the target, even a transparent one", 0x00FFFFFFu, 0x00102030u, 0x00102030u},
      {"alpha 255 replaces", 0xFF0A141Eu, kUnder, 0xFF0A141Eu},
      // 255 * 127 / 256 = 126: the veil of a fade over white.
      {"black of alpha 128 over white is mid grey", 0x80000000u, 0xFFFFFFFFu, 0xFF7E7E7Eu},
      {"over transparent black the pixel turns opaque", 0x80FFFFFFu, 0x00000000u, 0xFF7F7F7Fu},
      {"alpha 1", 0x01FFFFFFu, 0xFF000000u, 0xFF000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSurface source(1, 1, 0, c.source);
    TestSurface target(1, 1, 0, c.target);
    blendRectOntoScreen(&target.surface, &source.surface, BlitRequest{0, 0, 1, 1, 0, 0}, 255);
    EXPECT_EQ(target.at(0, 0), c.expected);
  }
}

// The fade level scales each alpha by factor / 255, rounded, before the rule.
TEST(BlendOntoScreen, FactorScalesAlpha) {
  TestSurface source(256, 1);
  for (int32_t x = 0; x < 256; ++x) source.at(x, 0) = static_cast<ColorWord>(x) << 24 | 0x00C08040u;
  for (uint32_t factor : {0u, 1u, 127u, 128u, 254u}) {
    SCOPED_TRACE(factor);
    TestSurface target(256, 1, 0, kUnder);
    blendRectOntoScreen(&target.surface, &source.surface, BlitRequest{0, 0, 256, 1, 0, 0}, factor);
    for (int32_t x = 0; x < 256; ++x) {
      const uint32_t alpha = (static_cast<uint32_t>(x) * factor + 127) / 255;
      const ColorWord expected = factor == 0 ? kUnder : referenceScreenBlend(alpha << 24 | 0x00C08040u, kUnder);
      ASSERT_EQ(target.at(x, 0), expected) << "alpha " << x;
    }
  }
}

// The screen blitted onto itself one pixel to the right: each word is read after the writes of
// the words before it in the row, so the first pixel's colour runs along the row.
TEST(BlendOntoScreen, SharedPixelsGoInRowOrder) {
  for (uint32_t factor : {255u, 200u}) {
    SCOPED_TRACE(factor);
    TestSurface screen(6, 2, 8);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 6; ++x) screen.at(x, y) = (x == 0 ? 0x80FF0000u : 0x80000000u) | (y * 0x10u);
    TestSurface expected(6, 2, 8);
    expected.words = screen.words;
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 1; x < 6; ++x) {
        const ColorWord word = expected.at(x - 1, y);
        const uint32_t alpha = ((word >> 24) * factor + 127) / 255;
        expected.at(x, y) = referenceScreenBlend((word & 0x00FFFFFFu) | alpha << 24, expected.at(x, y));
      }
    blendRectOntoScreen(&screen.surface, &screen.surface, BlitRequest{0, 0, 5, 2, 1, 0}, factor);
    EXPECT_EQ(screen.words, expected.words);
  }
}

TEST(BlendOntoScreen, NothingWithoutPixels) {
  TestSurface source(2, 2, 0, 0x80FFFFFFu);
  Surface none{2, 2, 2, 2, nullptr};
  blendRectOntoScreen(&none, &source.surface, BlitRequest{0, 0, 2, 2, 0, 0}, 255);
  TestSurface target(2, 2, 0, kUnder);
  blendRectOntoScreen(&target.surface, &none, BlitRequest{0, 0, 2, 2, 0, 0}, 255);
  EXPECT_EQ(target.at(1, 1), kUnder);
}

// Each blended primitive against its storing twin on the same target: the stored words mark the
// pixels, which must hold the blend of the colour over what was there; the rest stay untouched.
TEST(BlendOntoScreen, FillLineAndTextTouchTheStoringPrimitivesPixels) {
  ASSERT_TRUE(initScreenState(8, 8));  // text is drawn only once the screen is ready
  constexpr ColorWord kMark = 0x12345678u;
  constexpr ColorWord kColour = 0x80FF8000u;
  using Draw = std::function<void(Surface*, ColorWord)>;
  struct Case {
    const char* name;
    Draw store, blend;
  } cases[] = {
      {"fill", [](Surface* s, ColorWord c) { fillRectangle(s, 3, 2, 17, 5, c); },
       [](Surface* s, ColorWord c) { blendFillOntoScreen(s, 3, 2, 17, 5, c); }},
      {"shallow line", [](Surface* s, ColorWord c) { rasterLine(s, 1, 9, 22, 3, c); },
       [](Surface* s, ColorWord c) { blendLineOntoScreen(s, 1, 9, 22, 3, c); }},
      {"steep line", [](Surface* s, ColorWord c) { rasterLine(s, 20, 0, 17, 11, c); },
       [](Surface* s, ColorWord c) { blendLineOntoScreen(s, 20, 0, 17, 11, c); }},
      {"text", [](Surface* s, ColorWord c) { drawText8(s, 1, 2, "Ag%", c); },
       [](Surface* s, ColorWord c) { blendText8OntoScreen(s, 1, 2, "Ag%", c); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSurface marked(26, 12, 28);
    marked.fillNumbered();
    TestSurface actual(26, 12, 28);
    actual.fillNumbered();
    c.store(&marked.surface, kMark);
    c.blend(&actual.surface, kColour);
    TestSurface expected(26, 12, 28);
    expected.fillNumbered();
    int touched = 0;
    for (int32_t y = 0; y < 12; ++y)
      for (int32_t x = 0; x < 26; ++x) {
        if (marked.at(x, y) != kMark) continue;
        expected.at(x, y) = referenceScreenBlend(kColour, expected.at(x, y));
        ++touched;
      }
    EXPECT_GT(touched, 4);
    EXPECT_EQ(actual.words, expected.words);
  }
}

}  // namespace
