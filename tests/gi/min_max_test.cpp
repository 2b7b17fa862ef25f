// KvFMax / KvFMin give what fmax / fmin give, bit for bit, NaNs included
// (the cache searches compare and weigh with them).  Of +0 and -0 either
// may come back: the compiler's inline fmax and the library's differ there,
// with the optimisation level, and the two zeros compare and weigh alike.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "gi/min_max.h"

namespace {

uint64_t Bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

}  // namespace

TEST(MinMaxTest, SameBitsAsTheLibrary) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double values[] = {0.0,  -0.0,  1.0, -1.0, 1e-8, 2.5, -2.5,
                           tiny, -tiny, inf, -inf, nan,  -nan};
  for (double x : values) {
    for (double y : values) {
      double max = KvFMax(x, y), min = KvFMin(x, y);
      double libMax = std::fmax(x, y), libMin = std::fmin(x, y);
      if (max == 0.0 && libMax == 0.0)
        libMax = max;
      if (min == 0.0 && libMin == 0.0)
        libMin = min;
      EXPECT_EQ(Bits(max), Bits(libMax)) << x << " " << y;
      EXPECT_EQ(Bits(min), Bits(libMin)) << x << " " << y;
    }
  }
}
