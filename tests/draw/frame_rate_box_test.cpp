// The frames-per-second box: drawn the right way up into a picture stored bottom row first, clipped
// to the picture, over a backing that covers it wholly or lets it show through darkened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/display_rows.h"
#include "draw/frame_rate_box.h"
#include "draw/text8.h"
#include "tests/draw/surface_fixture.h"

namespace {

using drawtest::TestSurface;

constexpr ColorWord kInk = 0xFF00FF00u;
constexpr ColorWord kUnder = 0xFF2040FFu;  // red 255, green 64, blue 32

// A picture of one colour, top row first, with the box drawn as the case expects it: the backing
// colour, then the text at (1, 1) of the box, all clipped to the picture.
std::vector<ColorWord> expectedPicture(int32_t width, int32_t height, int32_t x, int32_t y, const char* text,
                                       ColorWord backing) {
  const int32_t boxWidth = 8 * static_cast<int32_t>(std::string(text).size()) + 2;
  TestSurface box(boxWidth, kFrameRateBoxHeight, 0, backing);
  drawText8(&box.surface, 1, 1, text, kInk);
  std::vector<ColorWord> picture(static_cast<size_t>(width) * height, kUnder);
  for (int32_t row = 0; row < kFrameRateBoxHeight; ++row) {
    for (int32_t column = 0; column < boxWidth; ++column) {
      const int32_t px = x + column, py = y + row;
      if (px >= 0 && px < width && py >= 0 && py < height) picture[static_cast<size_t>(py) * width + px] = box.at(column, row);
    }
  }
  return picture;
}

std::vector<ColorWord> turnedOver(const std::vector<ColorWord>& bottomFirst, int32_t width, int32_t height) {
  std::vector<ColorWord> topFirst(bottomFirst.size());
  copyRowsFlipped(topFirst.data(), width, bottomFirst.data(), width, width, height, 0, height);
  return topFirst;
}

TEST(FrameRateBox, WidthFollowsTheFigureUpTo999) {
  struct Case {
    int32_t figure, width;
  } cases[] = {{0, 42}, {7, 42}, {60, 50}, {999, 58}, {1000, 58}, {-5, 42}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.figure);
    EXPECT_EQ(frameRateBoxWidth(c.figure), c.width);
  }
}

TEST(FrameRateBox, DrawsUprightClippedOverItsBacking) {
  ASSERT_TRUE(initScreenState(8, 8));  // the built-in font draws only once a screen is ready
  // Translucent black of alpha 160 keeps 95/255 of each channel: 255 -> 95, 64 -> 24, 32 -> 12.
  constexpr ColorWord kDarkened = 0xFF0C185Fu;
  struct Case {
    const char* name;
    int32_t width, height, x, y, figure;
    ColorWord back, backing;
    const char* text;
  } cases[] = {
      {"solid at the top-left corner", 50, 14, 0, 0, 60, 0xFF000000u, 0xFF000000u, "60 FPS"},
      {"translucent at the bottom-right corner", 50, 14, 8, 4, 7, 0xA0000000u, kDarkened, "7 FPS"},
      {"a solid colour is stored as given", 50, 14, 3, 2, 0, 0xFF123456u, 0xFF123456u, "0 FPS"},
      {"cut by the right and bottom edges", 30, 8, 20, 3, 999, 0xFF000000u, 0xFF000000u, "999 FPS"},
      {"cut by the left and top edges", 30, 8, -9, -4, 999, 0xA0000000u, kDarkened, "999 FPS"},
      {"figures beyond 999 show 999", 60, 10, 0, 0, 12345, 0xFF000000u, 0xFF000000u, "999 FPS"},
      {"a picture smaller than the box", 5, 3, 0, 0, 60, 0xFF000000u, 0xFF000000u, "60 FPS"},
      {"entirely outside", 20, 8, 20, 0, 60, 0xFF000000u, 0xFF000000u, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ColorWord> picture(static_cast<size_t>(c.width) * c.height, kUnder);
    drawFrameRateBox(picture.data(), c.width, c.height, c.x, c.y, c.figure, kInk, c.back);
    const std::vector<ColorWord> expected =
        *c.text ? expectedPicture(c.width, c.height, c.x, c.y, c.text, c.backing)
                : std::vector<ColorWord>(picture.size(), kUnder);
    EXPECT_EQ(turnedOver(picture, c.width, c.height), expected);
  }
}

}  // namespace
