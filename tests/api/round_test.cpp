// Integer arguments: every number a script passes as a coordinate or size is rounded or truncated here.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "api/binding.h"

TEST(RoundToInt32, RoundsToNearestWithTiesToEven) {
  struct Case { double in; int32_t out; } cases[] = {
      {0.0, 0}, {1.4, 1}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-1.5, -2}, {-0.4, 0},
      {127.5, 128}, {0.5, 0}, {2147483647.0, 2147483647}, {2147483647.4, 2147483647},
      {2147483647.5, INT32_MIN}, {2147483648.0, INT32_MIN}, {-2147483648.0, INT32_MIN},
      {-2147483648.5, INT32_MIN}, {-2147483649.0, INT32_MIN}, {1e10, INT32_MIN}, {-1e300, INT32_MIN},
      {std::numeric_limits<double>::infinity(), INT32_MIN}, {-std::numeric_limits<double>::infinity(), INT32_MIN},
      {std::nan(""), INT32_MIN}, {9.3e18, INT32_MIN}, {-9.3e18, INT32_MIN}, {4294967296.0 + 5.0, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(roundToInt32(c.in), c.out);
  }
}

TEST(TruncateToInt32, CutsTowardZeroWithTheSameOutOfRangeRule) {
  // The fraction is cut before the range applies, so 2147483647.9 still fits. 4294967301 must not
  // come out as its low 32 bits, which are 5.
  struct Case { double in; int32_t out; } cases[] = {
      {0.5, 0}, {1.5, 1}, {-0.5, 0}, {-1.5, -1}, {479.6, 479}, {-479.6, -479}, {2.5, 2}, {0.9999, 0},
      {2147483647.0, 2147483647}, {2147483647.9, 2147483647}, {2147483648.0, INT32_MIN},
      {-2147483648.0, INT32_MIN}, {-2147483648.9, INT32_MIN}, {-2147483649.0, INT32_MIN}, {1e10, INT32_MIN},
      {std::numeric_limits<double>::infinity(), INT32_MIN}, {-std::numeric_limits<double>::infinity(), INT32_MIN},
      {std::nan(""), INT32_MIN}, {9.3e18, INT32_MIN}, {4294967296.0 + 5.0, INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(truncateToInt32(c.in), c.out);
  }
}

// Every integer argument goes through integerArgument, which follows the mode's rule.
TEST(IntegerArgument, RoundsOrTruncatesByTheModesRule) {
  struct Case { double in; int32_t rounded, truncated; } cases[] = {
      {0.5, 0, 0}, {1.5, 2, 1}, {-0.5, 0, 0}, {-1.5, -2, -1}, {479.6, 480, 479}, {2147483648.0, INT32_MIN, INT32_MIN},
  };
  for (bool truncate : {false, true}) {
    // integerArgument takes nothing but the number, so the rule must be in the global before the
    // calls.
    gModeRules.truncateIntegers = truncate;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.in << (truncate ? " truncated" : " rounded"));
      EXPECT_EQ(integerArgument(c.in), truncate ? c.truncated : c.rounded);
    }
  }
  // The global outlives this test; without the reset, later tests in the same process would
  // inherit truncation.
  gModeRules = ModeRules{};
}
