// Flip and wait: which frame reaches the display buffer, the order of rows, and pacing.
#include <gtest/gtest.h>

#include <vector>

#include "draw/surface.h"
#include "shared/clock.h"
#include "shared/presentation.h"

namespace {

// Fills a frame so that each row holds its own row number plus a tag.
void paintFrame(ColorWord* frame, uint32_t tag) {
  for (int32_t y = 0; y < gScreen.height; ++y)
    for (int32_t x = 0; x < gScreen.width; ++x) frame[y * gScreen.stride + x] = tag + static_cast<uint32_t>(y);
}

std::vector<uint32_t> display() {
  std::vector<uint32_t> out(static_cast<size_t>(gScreen.width) * gScreen.height);
  copyDisplayBuffer(out.data());
  return out;
}

class PresentationTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(initScreenState(4, 3)); }
};

}  // namespace

TEST_F(PresentationTest, FramesStartZeroedAndDrawIntoTheSecondFrame) {
  EXPECT_EQ(drawFrame(), gScreen.frameStore + 12);
  EXPECT_EQ(shownFrame(), gScreen.frameStore);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(gScreen.frameStore[i], 0u);
  flipScreen();
  EXPECT_EQ(drawFrame(), gScreen.frameStore);
  EXPECT_EQ(shownFrame(), gScreen.frameStore + 12);
  flipScreen();
  EXPECT_EQ(drawFrame(), gScreen.frameStore + 12);
}

TEST_F(PresentationTest, FlipCopiesTheOldShownFrameBeforeToggling) {
  paintFrame(drawFrame(), 0x100);  // the picture of this pass
  flipScreen();                    // shows the still-empty first frame
  for (uint32_t word : display()) EXPECT_EQ(word, 0u);
  flipScreen();  // now the picture drawn before the first flip
  std::vector<uint32_t> shown = display();
  // The display buffer's first row is the picture's bottom row.
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(shown[row * 4 + x], 0x100u + static_cast<uint32_t>(2 - row));
}

TEST_F(PresentationTest, WaitShowsTheShownFrameWithoutToggling) {
  paintFrame(drawFrame(), 0x200);
  flipScreen();
  waitVblankStep();
  EXPECT_EQ(display()[0], 0x202u);
  EXPECT_EQ(drawFrame(), gScreen.frameStore);
}

TEST_F(PresentationTest, NothingClearsTheNewDrawFrame) {
  paintFrame(drawFrame(), 0x300);
  flipScreen();
  flipScreen();
  EXPECT_EQ(drawFrame()[0], 0x300u);
}

TEST_F(PresentationTest, FlipDoesNothingWhenTheScreenIsNotReady) {
  gScreen.ready = 0;
  paintFrame(shownFrame(), 0x400);
  flipScreen();
  EXPECT_EQ(display()[0], 0u);
  EXPECT_EQ(gScreen.drawFrameSelector, 0);
  gScreen.ready = 1;
}

TEST(Pacing, SecondWaitWithinASixtiethSleepsOneHundredMilliseconds) {
  ASSERT_TRUE(initScreenState(4, 3));
  enableVirtualClock(0);    // readings leave it still: only the sleeps below move it
  waitVblankStep();         // the stamp now reads the virtual clock, whatever ran before
  sleepMilliseconds(1000);  // far from that stamp
  int64_t start = clockMilliseconds();
  waitVblankStep();
  EXPECT_EQ(clockMilliseconds() - start, 0);
  waitVblankStep();
  EXPECT_EQ(clockMilliseconds() - start, 100);
  sleepMilliseconds(17);
  waitVblankStep();
  EXPECT_EQ(clockMilliseconds() - start, 117);
}
