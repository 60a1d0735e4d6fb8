// Blit clipping and the copy paths: exact clip results, exact blend arithmetic, and the processing
// order that decides the result when source and target share pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "draw/blit.h"
#include "tests/draw/surface_fixture.h"

namespace {

using drawtest::picture;
using drawtest::rows;
using drawtest::TestSurface;
using drawtest::referenceBlend;

// One clipping case. Where accepted is false, out is not compared, so those rows leave it empty.
// The source clipping test ignores the target size and sets it to 0.
struct ClipCase {
  const char* name;
  BlitRequest in;  // sx, sy, w, h, dx, dy
  int32_t targetWidth, targetHeight;
  bool accepted;
  BlitRequest out;
};

void expectRequest(const BlitRequest& actual, const BlitRequest& expected) {
  EXPECT_EQ(actual.sx, expected.sx);
  EXPECT_EQ(actual.sy, expected.sy);
  EXPECT_EQ(actual.w, expected.w);
  EXPECT_EQ(actual.h, expected.h);
  EXPECT_EQ(actual.dx, expected.dx);
  EXPECT_EQ(actual.dy, expected.dy);
}

TEST(ClipBlit, AdjustsOrRefusesInItsOrder) {
  // The source corner moves along with the target corner. With w 600 and dx -400, sx becomes 400,
  // w 200 and dx 0, accepted because 400 is below the target width 480. With dx -500 the corner
  // lands on 500 and is refused, although 100 source columns would be left. In the INT32_MAX rows
  // a plain 32-bit dx + w could overflow, yet the result must be exact: a huge width at dx 10 is
  // cut to 480 - 10 = 470.
  const ClipCase cases[] = {
      {"inside", {0, 0, 10, 10, 5, 5}, 480, 272, true, {0, 0, 10, 10, 5, 5}},
      {"no width", {0, 0, 0, 10, 5, 5}, 480, 272, false, {}},
      {"negative height", {0, 0, 10, -1, 5, 5}, 480, 272, false, {}},
      {"negative source x is never shifted", {-1, 0, 10, 10, 5, 5}, 480, 272, false, {}},
      {"negative source y", {0, -1, 10, 10, 5, 5}, 480, 272, false, {}},
      {"left edge moves the source corner", {0, 0, 10, 10, -3, 0}, 480, 272, true, {3, 0, 7, 10, 0, 0}},
      {"top edge", {2, 1, 10, 10, 4, -4}, 480, 272, true, {2, 5, 10, 6, 4, 0}},
      {"wholly left of the target", {0, 0, 10, 10, -10, 0}, 480, 272, false, {}},
      {"wholly above", {0, 0, 10, 10, 0, -12}, 480, 272, false, {}},
      {"wide source partly on screen", {0, 0, 600, 10, -400, 0}, 480, 272, true, {400, 0, 200, 10, 0, 0}},
      // The moved corner is compared with the target's width, not the source's.
      {"moved corner past target width", {0, 0, 600, 10, -500, 0}, 480, 272, false, {}},
      {"moved corner equal to target width", {0, 0, 600, 10, -480, 0}, 480, 272, false, {}},
      {"moved corner past target height", {0, 0, 10, 400, 0, -300}, 480, 272, false, {}},
      {"moved corner below target height but past width", {0, 0, 10, 400, 0, -300}, 272, 480, true, {0, 300, 10, 100, 0, 0}},
      {"right edge", {0, 0, 10, 10, 475, 0}, 480, 272, true, {0, 0, 5, 10, 475, 0}},
      {"bottom edge", {0, 0, 10, 10, 0, 270}, 480, 272, true, {0, 0, 10, 2, 0, 270}},
      {"starts at the right edge", {0, 0, 10, 10, 480, 0}, 480, 272, false, {}},
      {"starts at the bottom edge", {0, 0, 10, 10, 0, 272}, 480, 272, false, {}},
      {"huge size reaches the edge", {0, 0, INT32_MAX, INT32_MAX, 10, 20}, 480, 272, true, {0, 0, 470, 252, 10, 20}},
      {"huge corner and size", {0, 0, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, 480, 272, false, {}},
      {"huge source corner moved", {INT32_MAX, 0, 10, 10, -1, 0}, 480, 272, false, {}},
      {"most negative corner", {0, 0, INT32_MAX, 10, INT32_MIN, 0}, 480, 272, false, {}},
      {"both edges", {1, 1, 20, 20, -2, -3}, 8, 8, true, {3, 4, 8, 8, 0, 0}},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    BlitRequest request = c.in;
    // A wrong verdict ends the whole test here, so the numbers below are compared only once the
    // verdict is right. What a refused request holds afterwards is not checked.
    ASSERT_EQ(clipBlit(&request, c.targetWidth, c.targetHeight), c.accepted);
    if (c.accepted) expectRequest(request, c.out);
  }
}

TEST(ClipBlitToSource, CutsTheRectangleToTheSource) {
  // The source is 6 by 4. From sx 3 only 6 - 3 = 3 of the 5 columns remain, and from sy 2 only 4 -
  // 2 = 2 of the 9 rows. A corner at column 6 or row 4 has nothing left and is refused. The target
  // corner 7, 8 must come through unchanged.
  const ClipCase cases[] = {
      {"inside", {1, 1, 3, 3, 7, 8}, 0, 0, true, {1, 1, 3, 3, 7, 8}},
      {"reaches right", {3, 0, 5, 2, 7, 8}, 0, 0, true, {3, 0, 3, 2, 7, 8}},
      {"reaches down", {0, 2, 2, 9, 7, 8}, 0, 0, true, {0, 2, 2, 2, 7, 8}},
      {"huge", {0, 0, INT32_MAX, INT32_MAX, 0, 0}, 0, 0, true, {0, 0, 6, 4, 0, 0}},
      {"corner on the right edge", {6, 0, 1, 1, 0, 0}, 0, 0, false, {}},
      {"corner below", {0, 4, 1, 1, 0, 0}, 0, 0, false, {}},
  };
  // The stride 9 is wider than the picture. A clip that measured by stride would keep 5 columns in
  // the "reaches right" row instead of 3.
  TestSurface source(6, 4, 9);
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    BlitRequest request = c.in;
    ASSERT_EQ(clipBlitToSource(&request, &source.surface), c.accepted);
    if (c.accepted) expectRequest(request, c.out);
  }
}

TEST(BlendRect, ExactResults) {
  struct Case {
    const char* name;
    ColorWord source, target, expected;
  };
  // The blended rows follow source * alpha / 256 + target * (255 - alpha) / 256, each product cut
  // down on its own, with the alphas added and capped at 255. In "mixed", alpha is 100 and the top
  // colour channel gives 250 * 100 / 256 = 97 plus 255 * 155 / 256 = 154, so 251 or 0xFB; the
  // alphas give 100 + 30 = 130 or 0x82. Alpha 255 must be a case of its own, since the formula
  // would lose one from a full channel.
  const Case cases[] = {
      {"half red onto nothing", 0x800000C8u, 0, 0x80000064u},
      {"alpha saturates", 0xC8000000u, 0x64000000u, 0xFF000000u},
      {"transparent lowers each channel by one", 0x00FFFFFFu, 0x4D00010Au, 0x4D000009u},
      {"transparent keeps zero channels and full ones drop by one", 0x00000000u, 0x12FF0000u, 0x12FE0000u},
      {"opaque replaces", 0xFF010203u, 0x80FFFFFFu, 0xFF010203u},
      {"alpha 254 is still a blend", 0xFE0000FFu, 0x000000FFu, 0xFE0000FDu},
      {"mixed", 0x64FA3264u, 0x1EFF14C8u, 0x82FB1FA0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reference is held to the same written-out numbers as blendRect, because the order tests
    // below take their expected words from it.
    EXPECT_EQ(referenceBlend(c.source, c.target), c.expected);
    TestSurface source(1, 1, 0, c.source);
    TestSurface target(1, 1, 0, c.target);
    blendRect(&source.surface, &target.surface, BlitRequest{0, 0, 1, 1, 0, 0});
    EXPECT_EQ(target.at(0, 0), c.expected);
  }
}

constexpr ColorWord kA = 0xFF0000AAu;  // opaque
constexpr ColorWord kB = 0x010000BBu;  // alpha 1: still copied whole by the keyed path
// Its colour bits are set although alpha is 0, so a keyed copy that skipped only words equal to
// zero would wrongly store it.
constexpr ColorWord kClear = 0x00FFFFFFu;
constexpr ColorWord kBack = 0xFF555555u;
// Characters for the pictures compared below. Background and clear words have different signs, so
// a skipped word can be told from a copied clear one.
const std::map<ColorWord, char> kLegend = {{kA, 'A'}, {kB, 'B'}, {kClear, '_'}, {kBack, '.'}, {0, '0'}};

TEST(CopyPaths, CopyAndKeyedCopyBetweenPaddedSurfaces) {
  TestSurface source(4, 3, 6);
  const char* pattern[] = {"AB_A", "_AB_", "BB__"};
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) source.at(x, y) = pattern[y][x] == 'A' ? kA : pattern[y][x] == 'B' ? kB : kClear;
  // Takes source columns 1 to 3 of all three rows to target columns 2 to 4 of rows 1 to 3. The
  // first pattern row AB_A therefore arrives as B_A.
  const BlitRequest request{1, 0, 3, 3, 2, 1};

  // The target is larger than the rectangle on each side, so a write one word or one row too far
  // replaces a dot in the picture.
  TestSurface plain(6, 5, 8, kBack);
  copyRect(&source.surface, plain.surface.pixels, plain.surface.stride, request);
  EXPECT_EQ(picture(plain, kLegend), rows({"......", "..B_A.", "..AB_.", "..B__.", "......"}));
  EXPECT_TRUE(plain.paddingIntact());

  TestSurface keyed(6, 5, 8, kBack);
  // Where the plain copy stored a clear word, the background must now show through: B_A becomes
  // B.A.
  copyRectKeyed(&source.surface, keyed.surface.pixels, keyed.surface.stride, request);
  EXPECT_EQ(picture(keyed, kLegend), rows({"......", "..B.A.", "..AB..", "..B...", "......"}));
  EXPECT_TRUE(keyed.paddingIntact());
  EXPECT_TRUE(source.paddingIntact());
}

// Words with every kind of alpha the paths tell apart, and varied channels.
void fillMixed(TestSurface* s, uint32_t seed) {
  static const uint32_t kAlphas[] = {0, 1, 128, 254, 255, 77};
  for (int32_t y = 0; y < s->surface.height; ++y)
    for (int32_t x = 0; x < s->surface.width; ++x) {
      // Unsigned arithmetic wraps, so a seed gives the same words on each run and two surfaces of
      // equal size start out identical. The top byte picks the alpha and the low 24 bits become
      // the channels.
      seed = seed * 1664525u + 1013904223u;
      s->at(x, y) = kAlphas[(seed >> 24) % 6] << 24 | (seed & 0xFFFFFFu);
    }
}

enum class Path { Copy, Keyed, Blend, Faded };
// The faded blend's factor in these tests: every source alpha of fillMixed changes under it.
constexpr uint32_t kFadeFactor = 100;

// The stated order, one word at a time, each source word read when it is processed: keyed copies
// go in strips of 64 columns, the others row by row.
void referenceBlit(Path path, const Surface& source, Surface* target, const BlitRequest& r) {
  auto visit = [&](int32_t row, int32_t column) {
    // The word is taken by value at the moment of its visit. If source and target share pixels, it
    // already holds what earlier visits wrote there.
    const ColorWord word = source.pixels[(r.sy + row) * source.stride + r.sx + column];
    ColorWord& out = target->pixels[(r.dy + row) * target->stride + r.dx + column];
    if (path == Path::Copy) out = word;
    if (path == Path::Keyed && (word >> 24) != 0) out = word;
    if (path == Path::Blend) out = referenceBlend(word, out);
    if (path == Path::Faded) {
      // Rounds to the nearest value: alpha 128 becomes (12800 + 127) / 255 = 50, and alpha 1
      // becomes 227 / 255 = 0.
      const uint32_t alpha = ((word >> 24) * kFadeFactor + 127) / 255;
      // A scaled alpha of 0 must skip the word, because the blend itself would still lower nonzero
      // channels by one. The plain blend path above has no such skip.
      if (alpha != 0) out = referenceBlend((word & 0xFFFFFFu) | alpha << 24, out);
    }
  };
  if (path == Path::Keyed) {
    // A strip finishes all its rows before the next begins. A width of 130 gives strips starting
    // at 0, 64 and 128, the last only two columns wide.
    for (int32_t left = 0; left < r.w; left += 64)
      for (int32_t row = 0; row < r.h; ++row)
        for (int32_t column = left; column < std::min(r.w, left + 64); ++column) visit(row, column);
  } else {
    for (int32_t row = 0; row < r.h; ++row)
      for (int32_t column = 0; column < r.w; ++column) visit(row, column);
  }
}

void runPath(Path path, const Surface& source, Surface* target, const BlitRequest& r) {
  if (path == Path::Copy) copyRect(&source, target->pixels, target->stride, r);
  if (path == Path::Keyed) copyRectKeyed(&source, target->pixels, target->stride, r);
  if (path == Path::Blend) blendRect(&source, target, r);
  // The faded blend takes the target first, unlike blendRect.
  if (path == Path::Faded) blendRectScaled(target, &source, r, kFadeFactor);
}

const char* pathName(Path path) {
  return path == Path::Copy ? "copy" : path == Path::Keyed ? "keyed" : path == Path::Blend ? "blend" : "faded";
}

TEST(CopyPaths, SeparateSurfacesMatchTheStatedOrderForEveryWidth) {
  TestSurface source(80, 3, 83);
  fillMixed(&source, 7);
  for (Path path : {Path::Copy, Path::Keyed, Path::Blend, Path::Faded})
    for (int32_t w = 1; w <= 80; ++w) {
      SCOPED_TRACE(testing::Message() << pathName(path) << " width " << w);
      TestSurface actual(81, 4, 85), expected(81, 4, 85);
      // Both targets get the same seed, so after the two runs a difference can only come from the
      // blit.
      fillMixed(&actual, 99);
      fillMixed(&expected, 99);
      // The source rectangle ends at column 80 for each width, so its start moves as w grows.
      // Widths above 64 bring in a second keyed strip. The target has one spare column on the left
      // and one spare row on top, which must stay as they were.
      const BlitRequest r{80 - w, 0, w, 3, 1, 1};
      runPath(path, source.surface, &actual.surface, r);
      referenceBlit(path, source.surface, &expected.surface, r);
      ASSERT_EQ(actual.words, expected.words);
    }
}

// An image blitted onto itself: a row copied one word to the right repeats its first word, and
// rows copied one row down repeat the first row; a copy towards the start reads original words.
TEST(CopyPaths, OverlappingCopyRepeatsAlreadyWrittenWords) {
  struct Case {
    const char* name;
    BlitRequest request;
    std::string expected;
  };
  const Case cases[] = {
      {"right by one", {0, 0, 4, 1, 1, 0}, rows({"AAAAA", "B_BAB", "_A_B_"})},
      {"left by one", {1, 0, 4, 1, 0, 0}, rows({"B_BBB", "B_BAB", "_A_B_"})},
      {"down by one", {0, 0, 5, 2, 0, 1}, rows({"AB_BB", "AB_BB", "AB_BB"})},
      {"up by one", {0, 1, 5, 2, 0, 0}, rows({"B_BAB", "_A_B_", "_A_B_"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestSurface s(5, 3);
    const char* pattern[] = {"AB_BB", "B_BAB", "_A_B_"};
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 5; ++x) s.at(x, y) = pattern[y][x] == 'A' ? kA : pattern[y][x] == 'B' ? kB : kClear;
    // The same pixels serve as source and target. A copy that protected the overlap, as memmove
    // does, would give AAB_B for "right by one" instead of AAAAA.
    copyRect(&s.surface, s.surface.pixels, s.surface.stride, c.request);
    EXPECT_EQ(picture(s, kLegend), c.expected);
  }
}

// Keyed copy in strips: the strip on the right of row 0 writes words that the left strip of row 1
// reads; the left strip has already read them, so the original words arrive.
TEST(CopyPaths, KeyedCopyOntoItselfGoesStripByStrip) {
  TestSurface s(200, 3);
  s.fillNumbered();
  TestSurface original(200, 3);
  original.fillNumbered();
  // Two strips of 64 columns: the first reads columns 64 to 127, the second 128 to 191. Going row
  // by row instead, row 1 would read words already replaced by row 0, and row 2 would receive
  // words from row 0.
  copyRectKeyed(&s.surface, s.surface.pixels, s.surface.stride, BlitRequest{64, 0, 128, 2, 0, 1});
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 200; ++x) {
      // This holds only if the numbered words have a nonzero alpha, since the keyed copy leaves
      // out the others.
      const ColorWord expected = y > 0 && x < 128 ? original.at(x + 64, y - 1) : original.at(x, y);
      ASSERT_EQ(s.at(x, y), expected) << x << "," << y;
    }
}

TEST(CopyPaths, OverlappingBlitsMatchTheStatedOrder) {
  // The shifts of 63, 64 and 65 lie around the strip width, where one strip's writes begin to meet
  // another strip's reads. The last one copies each word onto itself.
  const int32_t shifts[][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}, {3, -1}, {-2, 1}, {64, 1},
                               {-64, 1}, {63, -1}, {65, 2}, {-65, -2}, {100, 0}, {0, 0}};
  for (Path path : {Path::Copy, Path::Keyed, Path::Blend, Path::Faded})
    for (auto shift : shifts) {
      SCOPED_TRACE(testing::Message() << pathName(path) << " shifted by " << shift[0] << "," << shift[1]);
      TestSurface actual(300, 8), expected(300, 8);
      fillMixed(&actual, 3);
      fillMixed(&expected, 3);
      // Shifts 65, 2 and 100, 0 run over the edge, so clipBlit cuts the first to 4 rows and the
      // second to 100 columns. No shift makes the target corner negative, so the source corner
      // stays at 100, 2.
      BlitRequest r{100, 2, 130, 5, 100 + shift[0], 2 + shift[1]};
      ASSERT_TRUE(clipBlit(&r, 300, 8));
      ASSERT_TRUE(clipBlitToSource(&r, &actual.surface));
      runPath(path, actual.surface, &actual.surface, r);
      // The reference works on its own surface, also as both source and target, so that it meets
      // the same overlap as the tested path.
      referenceBlit(path, expected.surface, &expected.surface, r);
      ASSERT_EQ(actual.words, expected.words);
    }
}

}  // namespace
