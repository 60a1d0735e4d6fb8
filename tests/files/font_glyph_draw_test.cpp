// Glyph drawing: exact coverage weights and byte blending, per-pixel clipping, and the screen target.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "draw/surface.h"
#include "files/compat_glyph_draw.h"
#include "files/glyph_draw.h"

namespace {

ColorWord rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return a << 24 | b << 16 | g << 8 | r; }

// A glyph over caller-owned coverage; drawing never looks past width, height and coverage.
Glyph glyphOf(int32_t width, int32_t height, std::vector<uint8_t>* coverage) {
  Glyph glyph;
  glyph.width = width;
  glyph.height = height;
  glyph.coverage = coverage->data();
  return glyph;
}

// Draws onto caller-owned words seen as a Surface of width x height with the given stride.
void drawGlyphOn(const Glyph* glyph, int32_t x, int32_t y, ColorWord colour, ColorWord* pixels, int32_t width,
                 int32_t height, int32_t stride) {
  Surface target{stride, height, width, height, pixels};
  drawGlyph(&target, glyph, x, y, colour);
}

TEST(GlyphDraw, PartialCoverageMixesEveryByte) {
  struct Case {
    const char* name;
    uint8_t coverage;
    ColorWord colour, target, expected;
  } cases[] = {
      {"full coverage stores the colour, alpha too", 13, rgba(0, 0, 255, 128), rgba(9, 9, 9, 255),
       rgba(0, 0, 255, 128)},
      {"7: black over white", 7, rgba(0, 0, 0, 255), rgba(255, 255, 255, 255), rgba(118, 118, 118, 255)},
      {"1: white over transparent", 1, rgba(255, 255, 255, 255), 0, rgba(19, 19, 19, 19)},
      {"12: green over red", 12, rgba(0, 255, 0, 255), rgba(255, 0, 0, 255), rgba(20, 235, 0, 255)},
      {"6: alpha mixes like a channel", 6, rgba(0, 0, 255, 128), 0, rgba(0, 0, 117, 58)},
      {"0 leaves the target", 0, rgba(255, 255, 255, 255), rgba(1, 2, 3, 4), rgba(1, 2, 3, 4)},
      // floor(D*e/255) + floor(S*d/255) truncates twice: 200*118/255 = 92.5, 100*137/255 = 53.7.
      {"each quotient truncated on its own", 7, rgba(100, 100, 100, 100), rgba(200, 200, 200, 200),
       rgba(145, 145, 145, 145)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> coverage = {c.coverage};
    Glyph glyph = glyphOf(1, 1, &coverage);
    ColorWord target = c.target;
    drawGlyphOn(&glyph, 0, 0, c.colour, &target, 1, 1, 1);
    EXPECT_EQ(target, c.expected);
  }
}

TEST(GlyphDraw, CoverageWeightsAreFloorOfLevelTimes255Over13) {
  const uint32_t weight[] = {19, 39, 58, 78, 98, 117, 137, 156, 176, 196, 215, 235};
  std::vector<uint8_t> coverage;
  for (uint8_t c = 1; c <= 12; ++c) coverage.push_back(c);
  Glyph glyph = glyphOf(12, 1, &coverage);
  // Red full in the colour only and green full in the target only: red shows d, green shows e.
  std::vector<ColorWord> row(12, rgba(0, 255, 0, 0));
  drawGlyphOn(&glyph, 0, 0, rgba(255, 0, 0, 0), row.data(), 12, 1, 12);
  for (int c = 1; c <= 12; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(row[c - 1], rgba(weight[c - 1], 255 - weight[c - 1], 0, 0));
  }
}

TEST(GlyphDraw, PixelsOutsideTheTargetAreSkippedOneByOne) {
  // Distinct levels show which glyph pixel lands where: white over 0 gives each pixel its weight.
  std::vector<uint8_t> nine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  Glyph glyph = glyphOf(3, 3, &nine);
  std::vector<ColorWord> target(4, 0);
  drawGlyphOn(&glyph, -1, -1, 0xFFFFFFFFu, target.data(), 2, 2, 2);
  auto grey = [](uint32_t v) { return rgba(v, v, v, v); };
  EXPECT_EQ(target, (std::vector<ColorWord>{grey(98), grey(117), grey(156), grey(176)}));

  // A 4 x 3 target inside a stride of 5: the fifth column of each row must never be written.
  const ColorWord kPadding = 0xDEADBEEFu;
  std::vector<uint8_t> full(4, 13);
  Glyph block = glyphOf(2, 2, &full);
  struct Case {
    const char* name;
    int32_t x, y;
    std::vector<int> drawn;  // word indices that take the colour
  } cases[] = {
      {"inside", 1, 1, {6, 7, 11, 12}},
      {"bottom-right corner", 3, 2, {13}},
      {"top-left corner", -1, -1, {0}},
      {"right of the target", 4, 0, {}},
      {"below the target", 0, 3, {}},
      {"far right", INT32_MAX, 0, {}},
      {"far left", INT32_MIN, 0, {}},
      {"one short of far right", INT32_MAX - 1, 1, {}},
      {"far down", 0, INT32_MAX, {}},
      {"far up", 0, INT32_MIN, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ColorWord> pixels(15, 0);
    for (int row = 0; row < 3; ++row) pixels[row * 5 + 4] = kPadding;
    std::vector<ColorWord> expected = pixels;
    for (int index : c.drawn) expected[index] = 0xFF0000FFu;
    drawGlyphOn(&block, c.x, c.y, 0xFF0000FFu, pixels.data(), 4, 3, 5);
    EXPECT_EQ(pixels, expected);
  }

  std::vector<uint8_t> none;
  Glyph empty = glyphOf(0, 5, &none);
  ColorWord word = 7;
  drawGlyphOn(&empty, 0, 0, 0xFFFFFFFFu, &word, 1, 1, 1);
  EXPECT_EQ(word, 7u);
}

TEST(GlyphDraw, TargetsAnImageOrTheScreensDrawFrame) {
  std::vector<uint8_t> coverage = {13, 0, 0, 13};
  Glyph glyph = glyphOf(2, 2, &coverage);

  Surface* surface = createSurface(3, 2);
  ASSERT_NE(surface, nullptr);
  drawGlyph(surface, &glyph, 1, 0, 0xFF00FF00u);
  EXPECT_EQ(std::vector<ColorWord>(surface->pixels, surface->pixels + 6),
            (std::vector<ColorWord>{0, 0xFF00FF00u, 0, 0, 0, 0xFF00FF00u}));
  freeSurface(surface);

  ASSERT_TRUE(initScreenState(3, 2));
  Surface frame = drawFrameView();
  drawGlyph(&frame, &glyph, 0, 0, 0xFF0000FFu);
  EXPECT_EQ(std::vector<ColorWord>(drawFrame(), drawFrame() + 6),
            (std::vector<ColorWord>{0xFF0000FFu, 0, 0, 0, 0xFF0000FFu, 0}));
  EXPECT_EQ(std::vector<ColorWord>(shownFrame(), shownFrame() + 6), std::vector<ColorWord>(6, 0));
}

// The compatibility mode's translucent text on the screen: the colour's alpha scaled by the
// coverage weight, then blended with the screen's rule (alpha 0 leaves, the result is opaque).
TEST(GlyphDraw, BlendedOntoTheScreenByAlphaAndCoverage) {
  struct Case {
    const char* name;
    uint8_t coverage;
    ColorWord colour, target, expected;
  } cases[] = {
      // 255 * (255 - 128) / 256 = 126.
      {"full coverage, alpha 128 black over white", 13, rgba(0, 0, 0, 128), rgba(255, 255, 255, 255),
       rgba(126, 126, 126, 255)},
      // weight 137, alpha 137 * 128 / 255 = 68; 255 * 187 / 256 = 186.
      {"coverage 7 scales the alpha", 7, rgba(0, 0, 0, 128), rgba(255, 255, 255, 255), rgba(186, 186, 186, 255)},
      // weight 19, alpha 19 * 10 / 255 = 0: nothing to blend.
      {"a faint edge of a faint colour leaves the pixel", 1, rgba(0, 0, 0, 10), rgba(1, 2, 3, 4), rgba(1, 2, 3, 4)},
      {"a transparent colour leaves the pixel", 13, rgba(9, 9, 9, 0), rgba(1, 2, 3, 4), rgba(1, 2, 3, 4)},
      {"over transparent black the pixel turns opaque", 13, rgba(255, 255, 255, 128), 0, rgba(127, 127, 127, 255)},
      {"coverage 0 leaves the target", 0, rgba(0, 0, 0, 128), rgba(1, 2, 3, 4), rgba(1, 2, 3, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> coverage = {c.coverage};
    Glyph glyph = glyphOf(1, 1, &coverage);
    ColorWord target = c.target;
    Surface surface{1, 1, 1, 1, &target};
    blendGlyphOntoScreen(&surface, &glyph, 0, 0, c.colour);
    EXPECT_EQ(target, c.expected);
  }
}

}  // namespace
