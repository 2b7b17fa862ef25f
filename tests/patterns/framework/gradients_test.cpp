// Value and colour ramps: sorted insertion, lookups between and beyond the
// keys, step keys at one position, the 50-key limit and NaN positions.
#include <gtest/gtest.h>

#include <cmath>

#include "patterns/framework/gradients.h"

TEST(FloatGradient, LookupsBetweenAndBeyondKeys) {
  KvFloatGradient empty;
  EXPECT_EQ(empty.Get(0.3), 0.0);
  KvColorGradient emptyColor;
  KvVector3 c(9, 9, 9);
  EXPECT_EQ(emptyColor.Get(0.3, c), KvVector3(0, 0, 0));

  KvFloatGradient one;
  one.SetEntry(0.5, 0.2, 0.8);
  EXPECT_EQ(one.Get(0.4), 0.2);
  EXPECT_EQ(one.Get(0.5), 0.8);
  EXPECT_EQ(one.Get(0.6), 0.8);

  KvFloatGradient two;
  two.SetEntry(0.0, 0.0);
  two.SetEntry(1.0, 1.0);
  EXPECT_EQ(two.Get(-1.0), 0.0);
  EXPECT_EQ(two.Get(0.25), 0.25);
  EXPECT_EQ(two.Get(1.0), 1.0);
  EXPECT_EQ(two.Get(2.0), 1.0);
}

TEST(FloatGradient, KeysAreSortedWhateverTheOrderAdded) {
  KvFloatGradient shuffled, ascending;
  shuffled.SetEntry(1.0, 4.0);
  shuffled.SetEntry(0.0, 2.0);
  shuffled.SetEntry(0.5, 1.0, 3.0);
  ascending.SetEntry(0.0, 2.0);
  ascending.SetEntry(0.5, 1.0, 3.0);
  ascending.SetEntry(1.0, 4.0);
  ASSERT_EQ(shuffled.count, 3);
  for (long k = 0; k < 3; k++) {
    EXPECT_EQ(shuffled.keys[k], ascending.keys[k]);
    EXPECT_EQ(shuffled.below[k], ascending.below[k]);
    EXPECT_EQ(shuffled.above[k], ascending.above[k]);
  }
  for (double t = -0.5; t <= 1.5; t += 0.125)
    EXPECT_EQ(shuffled.Get(t), ascending.Get(t)) << t;
  EXPECT_EQ(shuffled.Get(0.25), 0.5 * 1.0 + 0.5 * 2.0);
  EXPECT_EQ(shuffled.widths[2], 1.0);
}

TEST(FloatGradient, StepKeysAtOnePosition) {
  KvFloatGradient r;
  r.SetEntry(0.0, 0.0);
  r.SetEntry(1.0, 1.0, 5.0);
  r.SetEntry(1.0, 7.0, 3.0);
  r.SetEntry(2.0, 3.0);
  EXPECT_NEAR(r.Get(0.999999), 1.0, 1e-5);
  EXPECT_EQ(r.Get(1.0), 3.0);
  EXPECT_NEAR(r.Get(1.000001), 3.0, 1e-5);
  EXPECT_TRUE(std::isinf(r.widths[1]));
  EXPECT_EQ(r.widths[3], 1.0);
}

TEST(Gradients, FiftyFirstKeyIsRefused) {
  KvFloatGradient f;
  KvColorGradient c;
  for (long k = 0; k < KV_GRADIENT_KEYS; k++) {
    ASSERT_TRUE(f.SetEntry(k, k));
    ASSERT_TRUE(c.SetEntry(k, KvVector3(k, 0, 0)));
  }
  EXPECT_FALSE(f.SetEntry(-1.0, 99.0));
  EXPECT_FALSE(c.SetEntry(-1.0, KvVector3(99, 0, 0)));
  EXPECT_EQ(f.count, KV_GRADIENT_KEYS);
  EXPECT_EQ(c.count, KV_GRADIENT_KEYS);
  EXPECT_EQ(f.Get(-0.5), 0.0);
  EXPECT_EQ(f.Get(49.0), 49.0);
}

TEST(Gradients, NaNPositionReadsBelowTheFirstKey) {
  KvFloatGradient f;
  f.SetEntry(0.0, 0.25, 0.5);
  f.SetEntry(1.0, 0.75);
  EXPECT_EQ(f.Get(std::nan("")), 0.25);
  KvColorGradient c;
  c.SetEntry(0.0, KvVector3(1, 0, 0), KvVector3(0, 1, 0));
  c.SetEntry(1.0, KvVector3(0, 0, 1));
  KvVector3 out;
  EXPECT_EQ(c.Get(std::nan(""), out), KvVector3(1, 0, 0));
  EXPECT_EQ(c.Get(0.5, out), KvVector3(0, 0.5, 0.5));
  EXPECT_EQ(c.Get(1.0, out), KvVector3(0, 0, 1));
}
