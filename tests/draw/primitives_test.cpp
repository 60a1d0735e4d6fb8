// Fill, line and pixel primitives on Surfaces and on the screen's draw frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "draw/primitives.h"
#include "tests/draw/surface_fixture.h"

namespace {

using drawtest::picture;
using drawtest::rows;
using drawtest::TestSurface;

// Colour words carry alpha in the top byte and red in the lowest, so this is opaque red.
constexpr ColorWord kInk = 0xFF0000FFu;
constexpr ColorWord kHalfWhite = 0x80FFFFFFu;
const std::map<ColorWord, char> kLegend = {{0, '.'}, {kInk, '#'}};

using Points = std::vector<std::pair<int32_t, int32_t>>;

// The expected points stand in the order the line is walked from its start; they are sorted before
// the comparison, so the order itself is not checked.
struct LineCase {
  const char* name;
  int32_t x0, y0, x1, y1;
  Points expected;
};

// Draws one line on a clear 9 x 9 surface and reads back which pixels hold the ink. The stride of
// 11 leaves two sentinel words after each row to show a write past the edge, and a pixel that is
// neither ink nor 0 fails the case at once. Points come back row by row, left to right.
Points linePoints(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  TestSurface s(9, 9, 11);
  rasterLine(&s.surface, x0, y0, x1, y1, kInk);
  EXPECT_TRUE(s.paddingIntact());
  Points points;
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 9; ++x)
      if (s.at(x, y) == kInk) points.push_back({x, y});
      else EXPECT_EQ(s.at(x, y), 0u);
  return points;
}

// Orders by y, then x, which is the order in which linePoints scans the surface.
Points sorted(Points points) {
  std::sort(points.begin(), points.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
  return points;
}

// The table fixes how ties go: a minor step that falls exactly on a half is taken at once, so
// direction matters. From (0, 0) to (2, 1) the middle pixel is (1, 1), but from (2, 1) back to (0,
// 0) it is (1, 0). Swapping the end points to simplify the walk would break the cases drawn
// backwards.
TEST(RasterLine, SetsExactlyTheWalkedPixels) {
  const LineCase cases[] = {
      {"shallow right", 0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
      {"shallow back", 2, 1, 0, 0, {{2, 1}, {1, 0}, {0, 0}}},
      {"long shallow", 0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
      {"steep", 0, 0, 1, 2, {{0, 0}, {1, 1}, {1, 2}}},
      {"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"anti-diagonal up", 0, 3, 3, 0, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
      {"single point", 5, 5, 5, 5, {{5, 5}}},
      {"steep down", 0, 0, 2, 4, {{0, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}}},
      {"steep up and left", 2, 4, 0, 0, {{2, 4}, {1, 3}, {1, 2}, {0, 1}, {0, 0}}},
      {"horizontal left", 6, 2, 1, 2, {{1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}}},
      {"vertical up", 3, 8, 3, 5, {{3, 5}, {3, 6}, {3, 7}, {3, 8}}},
      {"far corner", 8, 8, 8, 8, {{8, 8}}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(linePoints(c.x0, c.y0, c.x1, c.y1), sorted(c.expected));
  }
}

// Every line ends on its end point, sets max(|dx|, |dy|) + 1 pixels and never skips a step.
TEST(RasterLine, EveryLineInAGridIsConnectedAndEndsOnItsEndPoint) {
  // Fifteen starting points, each joined to all 81 pixels, cover every octant as well as lines of
  // no length.
  for (int32_t x0 = 0; x0 < 9; x0 += 2)
    for (int32_t y0 = 0; y0 < 9; y0 += 3)
      for (int32_t x1 = 0; x1 < 9; ++x1)
        for (int32_t y1 = 0; y1 < 9; ++y1) {
          SCOPED_TRACE(testing::Message() << x0 << "," << y0 << " -> " << x1 << "," << y1);
          Points points = linePoints(x0, y0, x1, y1);
          // From (0, 0) to (4, 1) the span is 4, so five pixels are due.
          const int32_t span = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
          ASSERT_EQ(points.size(), static_cast<size_t>(span + 1));
          std::set<std::pair<int32_t, int32_t>> set(points.begin(), points.end());
          EXPECT_TRUE(set.count({x0, y0}));
          EXPECT_TRUE(set.count({x1, y1}));
          // One pixel per step of the major axis.
          if (std::abs(x1 - x0) >= std::abs(y1 - y0)) {
            // The count already equals span + 1, so distinct columns mean that no column of a
            // shallow line holds two pixels.
            std::set<int32_t> columns;
            for (auto p : points) columns.insert(p.first);
            EXPECT_EQ(columns.size(), points.size());
          } else {
            // The same for steep lines, where y is the major axis and each row may hold one pixel.
            std::set<int32_t> lines;
            for (auto p : points) lines.insert(p.second);
            EXPECT_EQ(lines.size(), points.size());
          }
        }
}

TEST(FillRectangle, FillsWholeRowsThroughTheStride) {
  TestSurface s(5, 4, 7);
  fillRectangle(&s.surface, 1, 1, 3, 2, kInk);
  EXPECT_EQ(picture(s, kLegend), rows({".....", ".###.", ".###.", "....."}));
  EXPECT_TRUE(s.paddingIntact());
  // A full-width fill of the last row ends right against the padding, so one word too many would
  // hit a sentinel. The first rectangle must also survive it.
  fillRectangle(&s.surface, 0, 3, 5, 1, kInk);
  EXPECT_EQ(picture(s, kLegend), rows({".....", ".###.", ".###.", "#####"}));
  EXPECT_TRUE(s.paddingIntact());
}

TEST(ClearSurface, CoversStrideTimesRows) {
  Surface* s = createSurface(3, 2);
  ASSERT_NE(s, nullptr);
  clearSurface(s, 0xFF0000FFu);
  // Goes through the block by word index instead of by row, since the clear works on the block as
  // a whole.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s->pixels[i], 0xFF0000FFu) << i;
  freeSurface(s);
  // A block whose stride * rows is not positive has no words to clear.
  for (int32_t rowCount : {0, -2}) {
    TestSurface t(3, 2);
    // Only rows is changed; height stays 2, so picture still reads both real rows. With rows at -2
    // the product is 3 * -2 = -6, which must not be taken for a huge unsigned count.
    t.surface.rows = rowCount;
    clearSurface(&t.surface, kInk);
    EXPECT_EQ(picture(t, kLegend), rows({"...", "..."})) << rowCount;
  }
}

// No primitive blends: a half-transparent colour replaces what was there, alpha included.
TEST(Primitives, StoreTheColourWordUnchanged) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, so one loop can run all
    // four primitives.
    void (*draw)(Surface*);
    int touched;
  };
  // The counts follow from the 4 x 4 surface: the clear takes all 16 words, the fill 2 x 2, the
  // diagonal one pixel per row.
  const Case cases[] = {
      {"clear", [](Surface* s) { clearSurface(s, kHalfWhite); }, 16},
      {"fill", [](Surface* s) { fillRectangle(s, 1, 1, 2, 2, kHalfWhite); }, 4},
      {"line", [](Surface* s) { rasterLine(s, 0, 0, 3, 3, kHalfWhite); }, 4},
      {"pixel", [](Surface* s) { putPixel(s, 2, 1, kHalfWhite); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // There is no padding here, so the loop over words below sees exactly the 16 pixels.
    TestSurface s(4, 4, 0, 0xFF102030u);
    c.draw(&s.surface);
    int touched = 0;
    for (ColorWord word : s.words) {
      if (word == kHalfWhite) ++touched;
      else EXPECT_EQ(word, 0xFF102030u);
    }
    EXPECT_EQ(touched, c.touched);
  }
}

TEST(PixelAccess, ReadsAndWritesThroughTheStride) {
  TestSurface s(3, 3, 5);
  // With a stride of 5 this is word 1 * 5 + 2 = 7. Stepping by the width of 3 would give word 5,
  // which is pixel (0, 1).
  putPixel(&s.surface, 2, 1, kInk);
  EXPECT_EQ(s.at(2, 1), kInk);
  EXPECT_EQ(readPixel(&s.surface, 2, 1), kInk);
  EXPECT_EQ(readPixel(&s.surface, 0, 2), 0u);
  EXPECT_TRUE(s.paddingIntact());
}

// Runs on a fresh 6 x 4 screen for each test. Both pictures step by the screen's own stride, which
// need not equal its width.
class ScreenPrimitives : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(initScreenState(6, 4)); }
  std::string drawn() { return picture(drawFrame(), gScreen.stride, 6, 4, kLegend); }
  std::string shown() { return picture(shownFrame(), gScreen.stride, 6, 4, kLegend); }
};

TEST_F(ScreenPrimitives, DrawIntoTheDrawFrameOnly) {
  const std::string blank = rows({"......", "......", "......", "......"});
  Surface frame = drawFrameView();
  fillRectangle(&frame, 1, 1, 2, 2, kInk);
  putPixel(&frame, 5, 3, kInk);
  // The end point is included, so the line sets columns 0 to 3; column 4 stays blank beside the
  // single pixel at 5.
  rasterLine(&frame, 0, 3, 3, 3, kInk);
  EXPECT_EQ(drawn(), rows({"......", ".##...", ".##...", "####.#"}));
  EXPECT_EQ(readPixel(&frame, 5, 3), kInk);
  EXPECT_EQ(shown(), blank);

  // After a flip the other frame is drawn into; the first one keeps its picture.
  gScreen.drawFrameSelector ^= 1;
  // A view holds a pixel pointer, so after the selector changes it has to be taken again to reach
  // the other frame.
  frame = drawFrameView();
  EXPECT_EQ(drawn(), blank);
  EXPECT_EQ(readPixel(&frame, 5, 3), 0u);
  clearSurface(&frame, kInk);
  EXPECT_EQ(drawn(), rows({"######", "######", "######", "######"}));
  EXPECT_EQ(shown(), rows({"......", ".##...", ".##...", "####.#"}));
}

TEST_F(ScreenPrimitives, ClearAndFillDoNothingBeforeTheScreenIsReady) {
  // The flag is cleared before the view is taken, so the view and both calls see a screen that is
  // not ready. It is set again before the frame is inspected.
  gScreen.ready = 0;
  Surface frame = drawFrameView();
  clearSurface(&frame, kInk);
  fillRectangle(&frame, 0, 0, 6, 4, kInk);
  gScreen.ready = 1;
  EXPECT_EQ(drawn(), rows({"......", "......", "......", "......"}));
}

}  // namespace
