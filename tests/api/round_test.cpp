// Integer arguments: every number a script passes as a coordinate or size is rounded here.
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
