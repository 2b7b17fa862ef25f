// KvFMax / KvFMin give the library's fmax / fmin bit for bit, signed zeros
// and NaNs included (the cache searches compare and weigh with them).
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
      EXPECT_EQ(Bits(KvFMax(x, y)), Bits(std::fmax(x, y))) << x << " " << y;
      EXPECT_EQ(Bits(KvFMin(x, y)), Bits(std::fmin(x, y))) << x << " " << y;
    }
  }
}
