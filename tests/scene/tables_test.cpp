// Process-wide tables of the scene state and the Sobol' sequence.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/random.h"
#include "image/kvt.h"
#include "scene/scene.h"
#include "scene/tables.h"

TEST(Tables, ArcAndScaleTablesHoldTheirWorkedValues) {
  KvScene scene(1024);
  EXPECT_NEAR(M_PI, TRIG_ACOS_TABLE[0], 1e-12);
  EXPECT_NEAR(M_PI, TRIG_ACOS_TABLE[1], 1e-12);
  EXPECT_NEAR(0.0, TRIG_ACOS_TABLE[10001], 1e-12);
  EXPECT_NEAR(-M_PI / 2, TRIG_ASIN_TABLE[0], 1e-12);
  EXPECT_NEAR(0.0, TRIG_ASIN_TABLE[5001], 1e-12);
  EXPECT_NEAR(std::acos(0.5), TRIG_ACOS_TABLE[7501], 1e-9);
  EXPECT_EQ(0.0, TRIG_ACOS_DELTA_TABLE[10001]);
  EXPECT_DOUBLE_EQ(TRIG_ASIN_TABLE[3] - TRIG_ASIN_TABLE[2], TRIG_ASIN_DELTA_TABLE[2]);
  for (int i = 0; i < 10002; i++)
    ASSERT_TRUE(std::isfinite(TRIG_ASIN_TABLE[i]) && std::isfinite(TRIG_ACOS_TABLE[i]));
  EXPECT_EQ(5000.0, TRIG_ACOS_IDELTA);
  EXPECT_EQ(0.00390625, LDEXP[128]);
  EXPECT_EQ(1.0, LDEXP[136]);
  EXPECT_NEAR(0.0, W_TRIG_SIN_TABLE[65535], 1e-12);
  EXPECT_NEAR(1.0, W_TRIG_SIN_TABLE[65535 / 4], 1e-6);

  long state = 0;
  EXPECT_EQ(KvMinStdRandom(state), RANDOM_1D_TABLE[0]);
  EXPECT_EQ(KvMinStdRandom(state), RANDOM_1D_TABLE[1]);
  EXPECT_EQ(0.5f, RANDOM_2D_TABLE[0][0]);
  EXPECT_EQ(0.625f, RANDOM_3D_TABLE[3][1]);
}

TEST(Tables, SobolSequenceStartsWithItsWorkedPoints) {
  KvQuasiRandomSequence two(2), three(3);
  const float expected2[4][2] = {{0.5f, 0.5f}, {0.25f, 0.75f}, {0.75f, 0.25f}, {0.375f, 0.625f}};
  const float expected3[4][3] = {
      {0.5f, 0.5f, 0.5f}, {0.25f, 0.75f, 0.25f}, {0.75f, 0.25f, 0.75f}, {0.375f, 0.625f, 0.125f}};
  for (int i = 0; i < 4; i++) {
    float p[2], q[3];
    two.GetNext(p);
    three.GetNext(q);
    EXPECT_EQ(expected2[i][0], p[0]);
    EXPECT_EQ(expected2[i][1], p[1]);
    for (int k = 0; k < 3; k++)
      EXPECT_EQ(expected3[i][k], q[k]) << i << " " << k;
  }
}

TEST(Tables, TabulatedArcCosineStaysInsideItsTable) {
  KvScene scene(1024);
  for (double x : {-1.0, -0.7, -0.2501, 0.0, 0.3333, 0.5, 0.9, 1.0})
    EXPECT_NEAR(std::acos(x), KvTableAcos(x), 1e-6) << x;
  // Arguments outside [-1, 1] are clamped; NaN is passed through.
  EXPECT_EQ(0.0, KvTableAcos(5.0));
  EXPECT_EQ(KvTableAcos(-1.0), KvTableAcos(-1e300));
  EXPECT_EQ(0.0, KvTableAcos(HUGE_VAL));
  EXPECT_TRUE(std::isnan(KvTableAcos(std::nan(""))));
}
