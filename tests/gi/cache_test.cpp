// Ray-colour cache: blending weights, tolerance edge, id filter, replacement.
#include <gtest/gtest.h>

#include "gi/cache.h"

namespace {

KvRay Ray(double ox, double dx = 0.0) { return KvRay(KvVector3(ox, 0, 0), KvVector3(dx, 1, 0)); }

TEST(RayCache, EmptyLookupPicksLastSlotAndZeroToleranceTouchesNothing) {
  KvCache cache(4);
  KvVector3 c(9, 9, 9);
  double w = 5;
  EXPECT_FALSE(cache.GetColor(0.0, Ray(0), 0, c, w));
  EXPECT_EQ(cache.clock, 0);
  EXPECT_EQ(c, KvVector3(9, 9, 9));
  EXPECT_FALSE(cache.GetColor(0.1, Ray(0), 0, c, w));
  EXPECT_EQ(cache.lruSlot, 3);
  EXPECT_EQ(c, KvVector3());
  EXPECT_EQ(w, 0.0);
  KvCache none(0);
  EXPECT_FALSE(none.GetColor(0.1, Ray(0), 0, c));
  none.SetColor(c);  // harmless on an empty cache
}

TEST(RayCache, MatchesBlendByClosenessAndIdFilters) {
  KvCache cache(4);
  KvVector3 c;
  double w;
  const double t = 0.1;
  cache.GetColor(t, Ray(0.00), 7, c);
  cache.SetColor(KvVector3(1, 0, 0));
  cache.GetColor(t, Ray(0.05), 7, c);
  cache.SetColor(KvVector3(0, 1, 0));
  cache.GetColor(t, Ray(0.02), 8, c);  // another id never matches
  cache.SetColor(KvVector3(0, 0, 100));

  ASSERT_TRUE(cache.GetColor(t, Ray(0.02), 7, c, w));
  double d1 = 0.02 * 0.02, d2 = 0.03 * 0.03;
  double w1 = (1 - d1 / (t * t)) * (1 - d1 / (t * t)), w2 = (1 - d2 / (t * t)) * (1 - d2 / (t * t));
  EXPECT_NEAR(w, w1 + w2, 1e-12);
  EXPECT_NEAR(c.x, w1 / (w1 + w2), 1e-12);
  EXPECT_NEAR(c.y, w2 / (w1 + w2), 1e-12);
  EXPECT_EQ(c.z, 0.0);
}

TEST(RayCache, MatchOutsideSummedToleranceRefreshesWithoutContributing) {
  KvCache cache(2);
  KvVector3 c;
  const double t = 0.1;
  cache.GetColor(t, KvRay(KvVector3(0, 0, 0), KvVector3(0, 1, 0)), 0, c);
  cache.SetColor(KvVector3(1, 1, 1));
  // Every component within 0.08 < t, but the sum of squares is above t^2.
  KvRay near(KvVector3(0.08, 0.08, 0.08), KvVector3(0, 1, 0));
  EXPECT_FALSE(cache.GetColor(t, near, 0, c));
  EXPECT_EQ(cache.stamps[1], cache.clock);
}

TEST(RayCache, ReplacesNeverMatchedEntriesHighestIndexFirst) {
  KvCache cache(3);
  KvVector3 c;
  const double t = 0.01;
  for (int i = 0; i < 3; i++) {
    cache.GetColor(t, Ray(i), 0, c);
    cache.SetColor(KvVector3(i, 0, 0));
  }
  // Slots filled from the last empty one down: 2, 1, 0 hold rays 0, 1, 2.
  EXPECT_EQ(cache.rays[2].origin.x, 0);
  EXPECT_EQ(cache.rays[0].origin.x, 2);
  // Entry 0 matches and is protected; a miss then replaces entry 2 (stamp 1, last).
  ASSERT_TRUE(cache.GetColor(t, Ray(2), 0, c));
  cache.GetColor(t, Ray(50), 0, c);
  EXPECT_EQ(cache.lruSlot, 2);
  cache.SetColor(KvVector3(5, 5, 5));
  EXPECT_EQ(cache.rays[2].origin.x, 50);
}

TEST(UVCache, RangeFilterAndFirstMatchWins) {
  KvUVCache cache(3);
  KvVector3 c;
  double value;
  EXPECT_FALSE(cache.GetColor(0.1, 0.5, 0.5, c, value));  // empty range
  cache.SetColor(KvVector3(1, 0, 0), 1.0);
  cache.GetColor(0.1, 0.55, 0.5, c, value);
  cache.SetColor(KvVector3(0, 1, 0), 2.0);
  // Stores fill slots 2 then 1; slot 1 (u 0.55) wins over the closer slot 2.
  ASSERT_TRUE(cache.GetColor(0.1, 0.505, 0.5, c, value));
  EXPECT_EQ(value, 2.0);
  // v outside the stored range fails although u, v are within tolerance.
  EXPECT_FALSE(cache.GetColor(0.1, 0.5, 0.55, c, value));
}

}  // namespace
