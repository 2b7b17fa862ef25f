// The ray and bilinear patch test: lines along (1, 1, 1), both crossings of
// a saddle in order, borders, and lines that cannot meet the patch.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/ray_bilinear.h"

namespace {

// The saddle z = u + v - 2uv over the unit square.
const KvVector3 kP00(0, 0, 0), kP10(1, 0, 1), kP01(0, 1, 1), kP11(1, 1, 0);

KvVector3 Saddle(double u, double v) { return KvVector3(u, v, u + v - 2 * u * v); }

}  // namespace

TEST(RayBilinear, LineAlongTheDiagonalDirectionMeetsTheSaddle) {
  // (1, 1, 1) and its opposite: a plane built from (1, 1, 1) x d would be
  // zero for them.
  for (double sign : {1.0, -1.0}) {
    KvVector3 d(sign, sign, sign), target = Saddle(0.3, 0.6);
    KvBilinearCrossing c[2];
    int n = KvRayBilinear(target - d * 2.0, d, kP00, kP10, kP01, kP11, c);
    ASSERT_GE(n, 1) << sign;
    bool found = false;
    for (int k = 0; k < n; k++)
      found = found || (std::fabs(c[k].u - 0.3) < 1e-12 && std::fabs(c[k].v - 0.6) < 1e-12);
    EXPECT_TRUE(found) << sign;
  }
}

TEST(RayBilinear, BothCrossingsNearestFirst) {
  // Along the diagonal u = v the saddle rises to 0.5 and falls again: a
  // level line at 0.375 crosses it at u = 0.25 and u = 0.75.
  for (double sign : {1.0, -1.0}) {
    KvVector3 d(sign, sign, 0),
        start = sign > 0 ? KvVector3(-1, -1, 0.375) : KvVector3(2, 2, 0.375);
    KvBilinearCrossing c[2];
    ASSERT_EQ(2, KvRayBilinear(start, d, kP00, kP10, kP01, kP11, c));
    EXPECT_LT(c[0].s, c[1].s);
    EXPECT_NEAR(sign > 0 ? 0.25 : 0.75, c[0].u, 1e-12);
    EXPECT_NEAR(sign > 0 ? 0.75 : 0.25, c[1].u, 1e-12);
    EXPECT_NEAR(c[0].u, c[0].v, 1e-12);
  }
}

TEST(RayBilinear, BordersAndMisses) {
  KvBilinearCrossing c[2];
  // Straight down onto an edge and a corner: on the border, inside.
  for (KvVector3 at : {Saddle(1, 0.4), Saddle(0, 0), Saddle(1, 1), Saddle(0.5, 0)}) {
    int n = KvRayBilinear(at + KvVector3(0, 0, 3), KvVector3(0, 0, -1), kP00, kP10, kP01, kP11, c);
    ASSERT_EQ(1, n);
    EXPECT_NEAR(at.x, c[0].u, 1e-12);
    EXPECT_NEAR(at.y, c[0].v, 1e-12);
    EXPECT_NEAR(3, c[0].s, 1e-12);
  }
  // Just outside, a zero direction, and a line in a flat patch.
  EXPECT_EQ(0, KvRayBilinear({1.000001, 0.5, 3}, {0, 0, -1}, kP00, kP10, kP01, kP11, c));
  EXPECT_EQ(0, KvRayBilinear({0.5, 0.5, 3}, {0, 0, 0}, kP00, kP10, kP01, kP11, c));
  KvVector3 f00(0, 0, 0), f10(1, 0, 0), f01(0, 1, 0), f11(1, 1, 0);
  EXPECT_EQ(0, KvRayBilinear({-1, 0.5, 0}, {1, 0, 0}, f00, f10, f01, f11, c));
  // A flat patch from either side: one crossing.
  EXPECT_EQ(1, KvRayBilinear({0.2, 0.7, -2}, {0, 0, 1}, f00, f10, f01, f11, c));
  EXPECT_NEAR(2, c[0].s, 1e-12);
}
