// The Park-Miller generator, the rand() constants and the direction tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/random.h"

TEST(MinStdRandom, WorkedValues) {
  long state = 0;
  EXPECT_EQ(KvMinStdRandomRaw(state), 1340556590);
  EXPECT_EQ(state, 1340556590L ^ 12345986L);
  EXPECT_EQ(KvMinStdRandomRaw(state), 1483667453);
  EXPECT_EQ(KvMinStdRandomRaw(state), 1566257254);

  long s1 = 0, s2 = 0;
  EXPECT_DOUBLE_EQ(KvMinStdRandom(s1), 0.6242453076989601);
  KvMinStdRandom(s2);
  for (int i = 0; i < 100000; i++) {
    double a = KvMinStdRandom(s1), b = KvMinStdRandom(s2);
    ASSERT_EQ(a, b);
    ASSERT_GT(a, 0.0);
    ASSERT_LT(a, 1.0);
  }
  // A state equal to the mask is a fixed point at 0.
  long stuck = 12345986;
  EXPECT_EQ(KvMinStdRandom(stuck), 0.0);
  EXPECT_EQ(KvMinStdRandom(stuck), 0.0);
  EXPECT_EQ(stuck, 12345986);

  // States no user sets still give values in range.
  for (long bad : {-1L, (long)INT32_MIN, (long)INT32_MAX, 0x123456789L}) {
    double r = KvMinStdRandom(bad);
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 1.0);
  }

  EXPECT_EQ(_KvRandom_Const, 1.0 / 2147483647.0);
  EXPECT_EQ(_KvRandom_Const_1, std::ldexp(1.0, -31));
  EXPECT_EQ(_KvRandom_Const_0, _KvRandom_Const_1);
}

TEST(DirectionTables, FillAndDecode) {
  KvRVectorInit();
  EXPECT_EQ(RV_INIT, 1);
  EXPECT_NEAR(RV_U_COS_TABLE[0], 1.0, 1e-15);
  EXPECT_NEAR(RV_U_COS_TABLE[65535], 1.0, 1e-15);
  EXPECT_NEAR(RV_V_SIN_TABLE[0], -1.0, 1e-15);
  for (unsigned a : {0u, 1234u, 40000u, 65535u}) {
    KvVector3 up = KvDecodeDirection(a, 65535), down = KvDecodeDirection(a, 0);
    EXPECT_NEAR(up.x, 0, 1e-15);
    EXPECT_NEAR(up.y, 0, 1e-15);
    EXPECT_NEAR(up.z, 1, 1e-15);
    EXPECT_NEAR(down.z, -1, 1e-15);
  }
  KvVector3 eq = KvDecodeDirection(0, 32767);
  EXPECT_NEAR(eq.x, 1, 1e-9);
  EXPECT_LT(eq.z, 0);
  EXPECT_GT(eq.z, -1e-4);

  // Later calls leave the tables alone.
  double saved = RV_V_COS_TABLE[777];
  RV_V_COS_TABLE[777] = 42;
  KvRVectorInit();
  EXPECT_EQ(RV_V_COS_TABLE[777], 42);
  RV_V_COS_TABLE[777] = saved;
}

TEST(DirectionTables, EncodeRoundTrip) {
  KvRVectorInit();
  struct Case {
    KvVector3 d;
    unsigned a, b;
  } exact[] = {
      {{0, 0, 1}, 0, 65535},
      {{0, 0, -1}, 0, 0},
      {{1, 0, 0}, 0, 32768},  // (32767.5 truncated, an exact half stays)
      {{0, 1, 0}, 16384, 32768},
      {{-1, 0, 0}, 32767, 32768},  // 32767.5: an exact half stays truncated
  };
  for (const Case &c : exact) {
    uint16_t a, b;
    KvEncodeDirection(c.d, a, b);
    EXPECT_EQ(a, c.a);
    // (θ + π/2) * 65535 / π for θ = 0 lies within rounding of 32767.5.
    EXPECT_NEAR(b, c.b, 1);
  }
  for (int i = 0; i < 200; i++) {
    double phi = i * 0.0314159 * 2, theta = std::sin(i * 0.37) * 1.5;
    KvVector3 d(std::cos(phi) * std::cos(theta), std::sin(phi) * std::cos(theta), std::sin(theta));
    uint16_t a, b;
    KvEncodeDirection(d, a, b);
    KvVector3 back = KvDecodeDirection(a, b);
    EXPECT_LT((back - d).Length(), 1e-4) << i;
  }
}

// A run of draws must give what the same number of rand() calls give, and
// leave rand() where they would, whatever table size the state was set up
// with (the smallest is drawn by calls).
TEST(RandRun, EqualsRandCallsAndLeavesRandWhereTheyWould) {
  // The last table starts at an odd address (drawn by calls).
  alignas(8) static char tables[6][260];
  const size_t sizes[] = {8, 32, 64, 128, 256, 128};
  char *const original = initstate(7, tables[0], 8);  // the default table
  for (int t = -1; t < 6; t++) {
    for (int runLength : {0, 1, 30, 31, 32, 1000}) {
      SCOPED_TRACE(testing::Message() << "table " << t << ", run " << runLength);
      auto seed = [&] {
        if (t < 0) {
          setstate(original);
          srand(12345);
        } else {
          initstate(12345, tables[t] + (t == 5 ? 1 : 0), sizes[t]);
        }
      };
      seed();
      std::vector<int> expected;
      for (int i = 0; i < 2000; i++)
        expected.push_back(std::rand());
      seed();
      std::vector<int> got;
      for (int i = 0; i < 5; i++)
        got.push_back(std::rand());
      {
        // Draws one by one, then the rest in fills of uneven lengths.
        KvRandRun run;
        int i = 0;
        for (; i < runLength / 3; i++)
          got.push_back(run.Next());
        for (int chunk = 1; i < runLength; chunk = chunk * 2 + 5) {
          int32_t buf[600];
          int k = std::min(chunk, std::min(runLength - i, 600));
          run.Fill(buf, k);
          got.insert(got.end(), buf, buf + k);
          i += k;
        }
      }
      while (got.size() < expected.size())
        got.push_back(std::rand());
      ASSERT_EQ(got, expected);
    }
  }
  setstate(original);
  srand(1);
}
