// The window's scale and the picture's place in it, and the way back to screen pixels.
#include <gtest/gtest.h>

#include "front/window/picture_layout.h"

// Checks the window arithmetic with plain numbers and no window. chooseWindowScale picks the scale
// to open with, layoutPicture fits the picture into the window's actual size, and windowToScreen
// turns a window position back into a screen pixel using the offset and scale of such a layout.
// The three use whole scales, so the expected values can be worked out by hand.
TEST(ChooseWindowScale, ConfiguredThenOverrideThenCompatibilityFit) {
  struct Case {
    const char* name;
    int32_t configured;
    // Judged as a whole text: "2x" does not count as 2, and that row falls through to the
    // compatibility fit, 3.
    const char* override;
    bool compat;
    int32_t displayWidth, displayHeight, width, height;
    int32_t scale;
  } cases[] = {
      {"default mode opens at 1", 0, nullptr, false, 1920, 1080, 480, 272, 1},
      {"configured wins over all", 3, "2", true, 1920, 1080, 480, 272, 3},
      {"configured beyond the display is still honoured", 5, nullptr, false, 800, 600, 480, 272, 5},
      {"configured out of range falls through", 17, nullptr, false, 1920, 1080, 480, 272, 1},
      {"override when nothing configured", 0, "4", false, 1920, 1080, 480, 272, 4},
      {"override with junk ignored", 0, "2x", true, 1920, 1080, 480, 272, 3},
      {"empty override ignored", 0, "", false, 1920, 1080, 480, 272, 1},
      {"override zero ignored", 0, "0", false, 1920, 1080, 480, 272, 1},
      // 80 % of 1920 x 1080 is 1536 x 864: 3 * 272 = 816 fits, 4 * 480 = 1920 does not.
      {"compat at 1080p", 0, nullptr, true, 1920, 1080, 480, 272, 3},
      // 80 % of 1280 x 1024 is 1024 x 819.2: 2 fits, 3 * 480 = 1440 does not.
      {"compat at 1280 x 1024", 0, nullptr, true, 1280, 1024, 480, 272, 2},
      // Exactly 80 %: 600 * 4 / 5 = 480 wide, so 1 fits and 2 does not.
      {"compat at the 80 % edge", 0, nullptr, true, 600, 2000, 480, 272, 1},
      {"compat on a display too small for 1", 0, nullptr, true, 320, 240, 480, 272, 1},
      {"compat at 4K is capped", 0, nullptr, true, 100000, 100000, 480, 272, kMaxWindowScale},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(chooseWindowScale(c.configured, c.override, c.compat, c.displayWidth, c.displayHeight, c.width, c.height),
              c.scale);
  }
}

TEST(LayoutPicture, LargestWholeScaleCentred) {
  struct Case {
    const char* name;
    int32_t windowWidth, windowHeight;
    int32_t scale, x, y;
  } cases[] = {
      {"the window's own size", 960, 544, 2, 0, 0},
      {"fullscreen 1280 x 1024", 1280, 1024, 2, 160, 240},
      {"fullscreen 1920 x 1080", 1920, 1080, 3, 240, 132},
      {"one pixel short of 2", 959, 544, 1, 239, 136},
      {"smaller than the picture", 400, 200, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For 1280 x 1024 the width allows 2 and the height 3, so the smaller wins; the offsets are
    // (1280 - 960) / 2 = 160 and (1024 - 544) / 2 = 240. A window smaller than the picture keeps
    // scale 1 and offset 0 instead of a negative one.
    const PictureLayout layout = layoutPicture(c.windowWidth, c.windowHeight, 480, 272);
    EXPECT_EQ(layout.scale, c.scale);
    EXPECT_EQ(layout.x, c.x);
    EXPECT_EQ(layout.y, c.y);
  }
}

TEST(WindowToScreen, RoundsDownEvenLeftOfThePicture) {
  struct Case { int32_t position, offset, scale, screen; } cases[] = {
      {10, 0, 1, 10}, {-3, 0, 1, -3}, {201, 0, 2, 100}, {200, 0, 2, 100}, {199, 0, 2, 99},
      {160, 160, 2, 0}, {159, 160, 2, -1}, {157, 160, 2, -2}, {1119, 160, 2, 479}, {1120, 160, 2, 480},
      {5, 0, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << " at offset " << c.offset << " scale " << c.scale);
    // At 157 with offset 160 and scale 2 the quotient is -1.5, and plain integer division would
    // give -1 instead of -2. The result is not clamped: 1120 gives 480, one past the last column.
    EXPECT_EQ(windowToScreen(c.position, c.offset, c.scale), c.screen);
  }
}
