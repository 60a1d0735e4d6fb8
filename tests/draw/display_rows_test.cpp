// The crossing between top-row-first pictures and the bottom-row-first display buffer: rows land
// turned over, strides on either side are kept, and a range touches only its own rows.
#include "draw/display_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DisplayRows, RowsLandTurnedOverWithinTheRangeOnly) {
  constexpr int32_t kWidth = 3, kHeight = 4;
  constexpr size_t kFromStride = 5, kToStride = 3;  // a surface wider than its picture
  std::vector<ColorWord> from(kFromStride * kHeight);
  for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<ColorWord>(i);
  struct Case {
    const char* name;
    int32_t first, end;
  } cases[] = {{"every row", 0, kHeight}, {"the middle rows", 1, 3}, {"the last row", 3, 4}, {"none", 2, 2}};
  // The opaque copy lands the same rows in the same places, each pixel's alpha set on the way.
  struct Copy {
    const char* name;
    decltype(&copyRowsFlipped) copy;
    ColorWord alpha;
  } copies[] = {{"as they are", copyRowsFlipped, 0}, {"opaque", copyRowsFlippedOpaque, 0xFF000000u}};
  for (const Copy& copy : copies) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(copy.name) + ", " + c.name);
      std::vector<ColorWord> to(kToStride * kHeight, 0xDEADBEEF);
      copy.copy(to.data(), kToStride, from.data(), kFromStride, kWidth, kHeight, c.first, c.end);
      for (int32_t y = 0; y < kHeight; ++y) {
        const bool copied = y >= c.first && y < c.end;
        const ColorWord* row = bottomFirstRow(to.data(), kToStride, kHeight, y);
        EXPECT_EQ(row, to.data() + (kHeight - 1 - y) * kToStride);
        for (int32_t x = 0; x < kWidth; ++x) {
          EXPECT_EQ(row[x], copied ? from[y * kFromStride + x] | copy.alpha : 0xDEADBEEF)
              << "row " << y << " column " << x;
        }
      }
    }
  }
}

TEST(DisplayRows, TurningOverTwiceGivesThePictureBack) {
  constexpr int32_t kWidth = 2, kHeight = 5;
  std::vector<ColorWord> picture(kWidth * kHeight), display(picture.size()), back(picture.size());
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<ColorWord>(i * 7 + 1);
  copyRowsFlipped(display.data(), kWidth, picture.data(), kWidth, kWidth, kHeight, 0, kHeight);
  EXPECT_NE(display, picture);
  copyRowsFlipped(back.data(), kWidth, display.data(), kWidth, kWidth, kHeight, 0, kHeight);
  EXPECT_EQ(back, picture);
}

}  // namespace
