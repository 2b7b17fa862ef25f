// Turbulence, multifractals and the basis functions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/noise.h"
#include "foundation/turbulence.h"

namespace {

// Octave transform k from the data file, applied to q.
KvVector3 Octave(int k, const KvVector3 &q) {
  const char *dir = std::getenv("ZADERIZAZEZUD");
  std::ifstream in(std::string(dir ? dir : VADODURIV_TEST_DATA_DIR) + "/noise.dat",
                   std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string f = ss.str();
  double m[16];
  std::memcpy(m, f.data() + 3144 + 128 * k, 128);
  return KvVector3(m[0] * q.x + m[1] * q.y + m[2] * q.z + m[3],
                   m[4] * q.x + m[5] * q.y + m[6] * q.z + m[7],
                   m[8] * q.x + m[9] * q.y + m[10] * q.z + m[11]);
}

class TurbulenceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { KvNoiseInit(); }
  const KvVector3 p{1.3, -0.7, 2.9};
};

TEST_F(TurbulenceTest, NoOctavesGiveZero) {
  for (double octaves : {0.0, -3.0, std::nan("")}) {
    EXPECT_EQ(Turbulence(p, 0.5, 2, octaves, 0.3), 0) << octaves;
    EXPECT_EQ(UTurbulence(p, 0.5, 2, octaves, 0.3), 0) << octaves;
    EXPECT_EQ(GeneralTurbulence(KvUCosBasis, p, 0.5, 2, octaves, 0), 0) << octaves;
    EXPECT_EQ(MultiFractal(p, 1, 0.5, 2, octaves, 0), 0) << octaves;
    KvVector3 out(1, 1, 1);
    EXPECT_EQ(Turbulence(p, out, 0.5, 2, octaves, 0), KvVector3()) << octaves;
    out = KvVector3(1, 1, 1);
    EXPECT_EQ(GeneralTurbulence(KvUCosBasis, p, out, KvVector3(1, 1, 1), 2, octaves, 0),
              KvVector3());
  }
}

TEST_F(TurbulenceTest, FirstOctaveAndItsFraction) {
  const double v = 0.4;
  EXPECT_DOUBLE_EQ(Turbulence(p, 0.5, 2, 1, v), VariedNoise(p, v));
  EXPECT_DOUBLE_EQ(Turbulence(p, 0.5, 2, 0.25, v), 0.25 * VariedNoise(p, v));
  EXPECT_DOUBLE_EQ(UTurbulence(p, 0.5, 2, 0.25, v), 0.25 * UVariedNoise(p, v));
  EXPECT_DOUBLE_EQ(GeneralTurbulence(KvSinBasis, p, 0.5, 2, 0.25, v),
                   0.25 * KvSinBasis(VariedNoise(p, v)));
  // The vector general form takes no basis for a fraction of the first octave...
  KvVector3 first, out;
  VariedNoise(p, first, v);
  GeneralTurbulence(KvSinBasis, p, out, 0.5, 2, 0.25, v);
  EXPECT_DOUBLE_EQ(out.y, 0.25 * first.y);
  // ...but does for a whole one.
  GeneralTurbulence(KvSinBasis, p, out, 0.5, 2, 1, v);
  EXPECT_DOUBLE_EQ(out.z, KvSinBasis(first.z));
}

TEST_F(TurbulenceTest, TwoAndAHalfOctaves) {
  const double gain = 0.6, lac = 2.1, v = 0.2;
  KvVector3 q2 = p * lac, q3 = p * lac * lac;
  double expected =
      VariedNoise(p, v) + gain * Noise(Octave(2, q2)) + 0.5 * gain * gain * Noise(Octave(3, q3));
  EXPECT_NEAR(Turbulence(p, gain, lac, 2.5, v), expected, 1e-12);
  double uexpected =
      UVariedNoise(p, v) + gain * UNoise(Octave(2, q2)) + 0.5 * gain * gain * UNoise(Octave(3, q3));
  EXPECT_NEAR(UTurbulence(p, gain, lac, 2.5, v), uexpected, 1e-12);
  double gexpected = KvURidgedBasis(VariedNoise(p, v)) +
                     gain * KvURidgedBasis(Noise(Octave(2, q2))) +
                     0.5 * gain * gain * KvURidgedBasis(Noise(Octave(3, q3)));
  EXPECT_NEAR(GeneralTurbulence(KvURidgedBasis, p, gain, lac, 2.5, v), gexpected, 1e-12);

  // Component y of the vector form with a gain per component.
  KvVector3 out, n2, n3, first;
  Noise(Octave(2, q2), n2);
  Noise(Octave(3, q3), n3);
  VariedNoise(p, first, v);
  Turbulence(p, out, KvVector3(0.1, gain, 0.9), lac, 2.5, v);
  EXPECT_NEAR(out.y, first.y + gain * n2.y + 0.5 * gain * gain * n3.y, 1e-12);
}

TEST_F(TurbulenceTest, VectorFormsAgreeWithTheScalarOnes) {
  KvVector3 out, perComponent;
  Turbulence(p, out, 0.5, 2, 6.5, 0.1);
  EXPECT_NEAR(out.x, Turbulence(p, 0.5, 2, 6.5, 0.1), 1e-12);
  Turbulence(p, perComponent, KvVector3(0.5, 0.5, 0.5), 2, 6.5, 0.1);
  EXPECT_EQ(out, perComponent);
  UTurbulence(p, out, 0.5, 2, 4, 0);
  EXPECT_NEAR(out.x, UTurbulence(p, 0.5, 2, 4, 0), 1e-12);
  // Writing over the point itself gives the same result.
  KvVector3 same = p;
  UTurbulence(same, same, 0.5, 2, 4, 0);
  EXPECT_EQ(same, out);
  // A null basis acts as the identity.
  EXPECT_EQ(GeneralTurbulence(nullptr, p, 0.5, 2, 5, 0), Turbulence(p, 0.5, 2, 5, 0));
}

TEST_F(TurbulenceTest, MultiFractals) {
  const double offset = 0.7;
  EXPECT_EQ(MultiFractal(p, 0, offset, 2, 5.5, 0.3), Turbulence(p, offset, 2, 5.5, 0.3));
  EXPECT_EQ(UMultiFractal(p, 0, offset, 2, 5.5, 0.3), UTurbulence(p, offset, 2, 5.5, 0.3));
  double g = std::fabs(KvPowerBasis(VariedNoise(p, 0))) * 0.8 + offset;
  EXPECT_EQ(GeneralMultiFractal(KvPowerBasis, p, 0.8, offset, 2, 3, 0),
            GeneralTurbulence(KvPowerBasis, p, g, 2, 3, 0));
  // Scalar forms scale before the absolute value.
  double h = std::fabs(-2 * VariedNoise(p, 0)) + offset;
  EXPECT_EQ(MultiFractal(p, -2, offset, 2, 3, 0), Turbulence(p, h, 2, 3, 0));
  KvVector3 v, out, expected;
  VariedNoise(p, v, 0.1);
  KvVector3 gains(std::fabs(v.x) * 1.5 + offset, std::fabs(v.y) * 1.5 + offset,
                  std::fabs(v.z) * 1.5 + offset);
  MultiFractal(p, out, 1.5, offset, 2, 4, 0.1);
  Turbulence(p, expected, gains, 2, 4, 0.1);
  EXPECT_EQ(out, expected);
  UVariedNoise(p, v, 0.1);
  gains = KvVector3(std::fabs(v.x) * 1.5 + offset, std::fabs(v.y) * 1.5 + offset,
                    std::fabs(v.z) * 1.5 + offset);
  UMultiFractal(p, out, 1.5, offset, 2, 4, 0.1);
  UTurbulence(p, expected, gains, 2, 4, 0.1);
  EXPECT_EQ(out, expected);
}

TEST_F(TurbulenceTest, OctaveCountsAreClampedTo255) {
  double at255 = Turbulence(p, 0.9, 1.01, 255, 0);
  EXPECT_TRUE(std::isfinite(at255));
  EXPECT_EQ(Turbulence(p, 0.9, 1.01, 256.5, 0), at255);
  EXPECT_EQ(Turbulence(p, 0.9, 1.01, 1e12, 0), at255);
  EXPECT_EQ(Turbulence(p, 0.9, 1.01, HUGE_VAL, 0), at255);
  KvVector3 a, b;
  GeneralTurbulence(KvUSinBasis, p, a, KvVector3(0.9, 0.8, 0.7), 1.01, 1e30, 0);
  GeneralTurbulence(KvUSinBasis, p, b, KvVector3(0.9, 0.8, 0.7), 1.01, 255, 0);
  EXPECT_EQ(a, b);
  // Just below the bound the fractional octave uses the last transform.
  EXPECT_TRUE(std::isfinite(UTurbulence(p, 0.9, 1.01, 254.999, 0)));
}

TEST(BasisFunctions, ValuesAtTheirKeyPoints) {
  struct Case {
    double (*f)(double);
    double x, expected;
  } cases[] = {
      {KvUCraterBasis, -1, 0},
      {KvUCraterBasis, 0, 1},
      {KvUCraterBasis, 1, 0.5},
      {KvCraterBasis, -1, -1},
      {KvCraterBasis, 0, 1},
      {KvCraterBasis, 1, 0},
      {KvULogBasis, 0, 0},
      {KvULogBasis, 1, 1},
      {KvULogBasis, -1, 1},
      {KvLogBasis, 0, -1},
      {KvUErodedBasis, -1, 1},
      {KvUErodedBasis, 0.5, 0},
      {KvErodedBasis, -1, 2},
      {KvErodedBasis, 0.5, -1},
      {KvNormalBasis, -0.3, -0.3},
      {KvUNormalBasis, -1, 0},
      {KvRidgedBasis, 0, 1},
      {KvRidgedBasis, 1, -1},
      {KvURidgedBasis, 0.5, 0.25},
      {KvPowerBasis, 0, -1},
      {KvUPowerBasis, -0.5, 0.25},
      {KvExpBasis, 1, 1},
      {KvExpBasis, -1, 2 * std::exp(-2.0) - 1},
      {KvUExpBasis, -1, std::exp(-2.0)},
      {KvSinBasis, 0.5, 1},
      {KvUSinBasis, -0.5, 0},
      {KvCosBasis, 1, -1},
      {KvUCosBasis, 0, 1},
  };
  for (const Case &c : cases)
    EXPECT_NEAR(c.f(c.x), c.expected, 1e-12) << "x = " << c.x;
}

}  // namespace
