// The noise kernels and fractal sums against the routines they replaced
// (noise_reference.h): every value equal to the last bit, over points of
// every size and sign, lattice points, huge and non-finite coordinates, and
// every octave, gain, lacunarity and variation form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "foundation/noise.h"
#include "foundation/noise_paths.h"
#include "foundation/turbulence.h"
#include "tests/foundation/noise_reference.h"

namespace {

using ReferenceNoise = kv_noise_reference::Noise;
using kv_noise_reference::Tables;

std::string DataDir() {
  const char *dir = std::getenv("ZADERIZAZEZUD");
  return dir ? dir : VADODURIV_TEST_DATA_DIR;
}

uint64_t Bits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Coordinates of every kind: small and large of both signs, whole numbers
// (a negative one falls in the cell below with fraction 1), the cell-index
// wrap at 256, the edges of 2^31, values beyond 2^52 and non-finite ones.
std::vector<double> Coordinates(int random) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> c = {0.0,
                           -0.0,
                           1.0,
                           -1.0,
                           0.5,
                           -0.5,
                           255.0,
                           256.0,
                           -256.0,
                           255.5,
                           -255.5,
                           1e-300,
                           -1e-300,
                           1e6,
                           -1e6,
                           3e9,
                           -3e9,
                           2147483647.0,
                           -2147483647.0,
                           2147483647.5,
                           -2147483647.5,
                           2147483648.0,
                           -2147483648.0,
                           -2147483648.5,
                           2147483649.0,
                           1e15,
                           -1e15,
                           4503599627370496.0,
                           -4503599627370497.0,
                           9007199254740993.0,
                           1e300,
                           -1e300,
                           inf,
                           -inf,
                           std::numeric_limits<double>::quiet_NaN()};
  uint32_t seed = 2024;
  auto next = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1 << 24);
  };
  for (int n = 0; n < random; ++n) {
    double scale = n % 3 == 0 ? 8.0 : (n % 3 == 1 ? 700.0 : 1e7);
    c.push_back((next() - 0.5) * scale);
  }
  return c;
}

// Run on each path the library dispatches between: the parameter asks for
// the wide path (taken only where the processor runs it), false for the
// baseline.
class NoiseKernelsTest : public testing::TestWithParam<bool> {
 protected:
  static void SetUpTestSuite() { KvNoiseInit(); }
  NoiseKernelsTest() : tables(DataDir()), ref(tables) {}
  void SetUp() override { wasWide = kv_noise::UseWideNoisePath(GetParam()); }
  void TearDown() override { kv_noise::UseWideNoisePath(wasWide); }

  // Points made from the coordinate list, each axis taking a different
  // entry.
  std::vector<KvVector4> Points(int random) const {
    std::vector<double> c = Coordinates(random);
    std::vector<KvVector4> p;
    size_t n = c.size();
    for (size_t i = 0; i < n; ++i)
      for (size_t k = 0; k < 3; ++k)
        p.emplace_back(c[i], c[(i * 7 + k * 5 + 1) % n], c[(i * 13 + k * 3 + 2) % n],
                       c[(i * 3 + k + 4) % n]);
    return p;
  }

  Tables tables;
  ReferenceNoise ref;
  bool wasWide = false;
};

INSTANTIATE_TEST_SUITE_P(Paths, NoiseKernelsTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) {
                           return info.param ? "Wide" : "Baseline";
                         });

TEST_P(NoiseKernelsTest, ScalarAndVectorNoiseEqualTheReference) {
  ASSERT_TRUE(tables.loaded);
  for (const KvVector4 &p : Points(1500)) {
    const double x = p.x, y = p.y, z = p.z, w = p.w;
    ASSERT_EQ(Bits(UNoise(KvVector2(x, y))), Bits(ref.U2(x, y))) << x << " " << y;
    ASSERT_EQ(Bits(UNoise(KvVector3(x, y, z))), Bits(ref.U3(x, y, z))) << x << " " << y << " " << z;
    ASSERT_EQ(Bits(UNoise(p)), Bits(ref.U4(x, y, z, w))) << x << " " << y << " " << z << " " << w;
    ASSERT_EQ(Bits(Noise(KvVector3(x, y, z))), Bits(2.0 * ref.U3(x, y, z) - 1.0));
    KvVector3 v;
    UNoise(KvVector3(x, y, z), v);
    const double r[3] = {x, y, z};
    double n[3];
    ref.Vector3(false, r, n);
    EXPECT_EQ(Bits(v.x), Bits(n[0]));
    EXPECT_EQ(Bits(v.y), Bits(n[1]));
    EXPECT_EQ(Bits(v.z), Bits(n[2]));
  }
}

TEST_P(NoiseKernelsTest, VariedNoiseEqualsTheReference) {
  const double variations[] = {0.0, 1.0, 0.37, -2.5, std::numeric_limits<double>::quiet_NaN()};
  for (const KvVector4 &p4 : Points(300)) {
    KvVector3 p(p4.x, p4.y, p4.z);
    const double r[3] = {p.x, p.y, p.z};
    for (double var : variations) {
      EXPECT_EQ(Bits(VariedNoise(p, var)), Bits(ref.Varied3(true, r, var)));
      EXPECT_EQ(Bits(UVariedNoise(p, var)), Bits(ref.Varied3(false, r, var)));
      // Two points at once: this one and its axes turned.
      const KvVector3 q(-p.z, p.x, p.y);
      const double rq[3] = {q.x, q.y, q.z};
      double a, b;
      UVariedNoise(p, q, var, a, b);
      EXPECT_EQ(Bits(a), Bits(ref.Varied3(false, r, var)));
      EXPECT_EQ(Bits(b), Bits(ref.Varied3(false, rq, var)));
      KvVector3 v;
      double n[3];
      VariedNoise(p, v, var);
      ref.VariedVector3(true, r, var, n);
      EXPECT_EQ(Bits(v.x), Bits(n[0]));
      EXPECT_EQ(Bits(v.y), Bits(n[1]));
      EXPECT_EQ(Bits(v.z), Bits(n[2]));
      UVariedNoise(p, v, var);
      ref.VariedVector3(false, r, var, n);
      EXPECT_EQ(Bits(v.x), Bits(n[0]));
      EXPECT_EQ(Bits(v.y), Bits(n[1]));
      EXPECT_EQ(Bits(v.z), Bits(n[2]));
    }
  }
}

// Octave counts (none, fractional, whole, clamped, NaN), gains, lacunarities
// and variations the sums are compared over; among them last octaves of 2,
// 6 and 10, which a varied vector sum takes beside its first octave.
struct SumCase {
  double gain, lacunarity, octaves, variation;
};

std::vector<SumCase> SumCases() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return {{0.5, 2.0, 6.0, 1.0},    {0.5, 2.0, 8.0, 0.0},    {0.3, 1.9, 3.25, 0.5},
          {0.7, 2.2, 0.0, 1.0},    {0.5, 2.0, 0.4, 1.0},    {0.5, 2.0, 1.0, 1.0},
          {-0.6, 0.5, 4.75, 0.25}, {0.9, 1.01, 255.0, 0.0}, {0.9, 1.01, 300.5, 1.0},
          {0.5, 2.0, nan, 1.0},    {0.5, 2.0, -3.0, 1.0},   {nan, 2.0, 5.5, 1.0},
          {0.5, 2.0, 4.5, nan},    {0.5, 2.0, 2.5, -0.0},   {0.5, 2.0, 1.5, 1.0},
          {0.4, 2.0, 5.5, 0.5},    {0.6, 2.1, 10.0, 0.75},  {0.5, 2.0, 6.0, nan}};
}

double (*const kBases[])(double) = {nullptr,        KvNormalBasis, KvUNormalBasis, KvRidgedBasis,
                                    KvURidgedBasis, KvErodedBasis, KvUErodedBasis, KvPowerBasis,
                                    KvUPowerBasis,  KvExpBasis,    KvUExpBasis,    KvLogBasis,
                                    KvULogBasis,    KvSinBasis,    KvUSinBasis,    KvCosBasis,
                                    KvUCosBasis,    KvCraterBasis, KvUCraterBasis};

void ExpectSame(const KvVector3 &v, const double n[3], const char *what) {
  EXPECT_EQ(Bits(v.x), Bits(n[0])) << what;
  EXPECT_EQ(Bits(v.y), Bits(n[1])) << what;
  EXPECT_EQ(Bits(v.z), Bits(n[2])) << what;
}

TEST_P(NoiseKernelsTest, TurbulenceEqualsTheReference) {
  std::vector<KvVector4> points = Points(20);
  for (const SumCase &c : SumCases()) {
    const size_t step = c.octaves > 100 ? 9 : 1;
    for (size_t i = 0; i < points.size(); i += step) {
      KvVector3 p(points[i].x, points[i].y, points[i].z);
      const double r[3] = {p.x, p.y, p.z};
      const double g3[3] = {c.gain, c.gain, c.gain};
      const double gv[3] = {c.gain, 0.5 * c.gain, 0.25};
      double n[3];
      KvVector3 v;
      EXPECT_EQ(
          Bits(Turbulence(p, c.gain, c.lacunarity, c.octaves, c.variation)),
          Bits(ref.ScalarSum(true, nullptr, r, c.gain, c.lacunarity, c.octaves, c.variation)));
      EXPECT_EQ(
          Bits(UTurbulence(p, c.gain, c.lacunarity, c.octaves, c.variation)),
          Bits(ref.ScalarSum(false, nullptr, r, c.gain, c.lacunarity, c.octaves, c.variation)));
      Turbulence(p, v, c.gain, c.lacunarity, c.octaves, c.variation);
      ref.VectorSum(true, nullptr, r, n, g3, c.lacunarity, c.octaves, c.variation);
      ExpectSame(v, n, "vector turbulence");
      Turbulence(p, v, KvVector3(gv[0], gv[1], gv[2]), c.lacunarity, c.octaves, c.variation);
      ref.VectorSum(true, nullptr, r, n, gv, c.lacunarity, c.octaves, c.variation);
      ExpectSame(v, n, "vector turbulence, gain per component");
      UTurbulence(p, v, c.gain, c.lacunarity, c.octaves, c.variation);
      ref.VectorSum(false, nullptr, r, n, g3, c.lacunarity, c.octaves, c.variation);
      ExpectSame(v, n, "unsigned vector turbulence");
      UTurbulence(p, v, KvVector3(gv[0], gv[1], gv[2]), c.lacunarity, c.octaves, c.variation);
      ref.VectorSum(false, nullptr, r, n, gv, c.lacunarity, c.octaves, c.variation);
      ExpectSame(v, n, "unsigned vector turbulence, gain per component");
    }
  }
}

TEST_P(NoiseKernelsTest, GeneralTurbulenceEqualsTheReferenceForEveryBasis) {
  std::vector<KvVector4> points = Points(4);
  for (double (*basis)(double) : kBases) {
    for (const SumCase &c : SumCases()) {
      const size_t step = c.octaves > 100 ? 11 : 3;
      for (size_t i = 0; i < points.size(); i += step) {
        KvVector3 p(points[i].x, points[i].y, points[i].z);
        const double r[3] = {p.x, p.y, p.z};
        const double g3[3] = {c.gain, c.gain, c.gain};
        const double gv[3] = {0.25, c.gain, 0.5 * c.gain};
        double n[3];
        KvVector3 v;
        EXPECT_EQ(
            Bits(GeneralTurbulence(basis, p, c.gain, c.lacunarity, c.octaves, c.variation)),
            Bits(ref.ScalarSum(true, basis, r, c.gain, c.lacunarity, c.octaves, c.variation)));
        GeneralTurbulence(basis, p, v, c.gain, c.lacunarity, c.octaves, c.variation);
        ref.VectorSum(true, basis, r, n, g3, c.lacunarity, c.octaves, c.variation);
        ExpectSame(v, n, "general vector turbulence");
        GeneralTurbulence(basis, p, v, KvVector3(gv[0], gv[1], gv[2]), c.lacunarity, c.octaves,
                          c.variation);
        ref.VectorSum(true, basis, r, n, gv, c.lacunarity, c.octaves, c.variation);
        ExpectSame(v, n, "general vector turbulence, gain per component");
      }
    }
  }
}

TEST_P(NoiseKernelsTest, MultifractalsEqualTheReference) {
  std::vector<KvVector4> points = Points(10);
  struct Case {
    double scale, offset, lacunarity, octaves, variation;
  } cases[] = {{0.3, 0.3, 2.0, 6.0, 1.0},   {1.5, -0.2, 1.9, 3.5, 0.1}, {0.5, 0.1, 2.0, 0.0, 1.0},
               {0.5, 0.1, 2.0, 0.6, 1.0},   {0.8, 0.0, 2.5, 1.0, 0.0},  {0.4, 0.2, 2.0, 9.0, 0.0},
               {0.2, 0.4, 1.5, 270.0, 1.0}, {0.3, 0.3, 2.0, 1.5, 1.0},  {-0.4, 0.2, 2.0, 5.25, 0.5},
               {0.3, 0.1, 2.1, 10.0, 1.0}};
  for (const Case &c : cases) {
    const size_t step = c.octaves > 100 ? 13 : 1;
    for (size_t i = 0; i < points.size(); i += step) {
      KvVector3 p(points[i].x, points[i].y, points[i].z);
      const double r[3] = {p.x, p.y, p.z};
      double n[3];
      KvVector3 v;
      EXPECT_EQ(Bits(MultiFractal(p, c.scale, c.offset, c.lacunarity, c.octaves, c.variation)),
                Bits(ref.MultiFractal(true, false, nullptr, r, c.scale, c.offset, c.lacunarity,
                                      c.octaves, c.variation)));
      EXPECT_EQ(Bits(UMultiFractal(p, c.scale, c.offset, c.lacunarity, c.octaves, c.variation)),
                Bits(ref.MultiFractal(false, false, nullptr, r, c.scale, c.offset, c.lacunarity,
                                      c.octaves, c.variation)));
      MultiFractal(p, v, c.scale, c.offset, c.lacunarity, c.octaves, c.variation);
      ref.VectorMultiFractal(true, nullptr, r, n, c.scale, c.offset, c.lacunarity, c.octaves,
                             c.variation);
      ExpectSame(v, n, "vector multifractal");
      UMultiFractal(p, v, c.scale, c.offset, c.lacunarity, c.octaves, c.variation);
      ref.VectorMultiFractal(false, nullptr, r, n, c.scale, c.offset, c.lacunarity, c.octaves,
                             c.variation);
      ExpectSame(v, n, "unsigned vector multifractal");
      for (double (*basis)(double) :
           {static_cast<double (*)(double)>(nullptr), KvRidgedBasis, KvUSinBasis, KvCraterBasis}) {
        EXPECT_EQ(Bits(GeneralMultiFractal(basis, p, c.scale, c.offset, c.lacunarity, c.octaves,
                                           c.variation)),
                  Bits(ref.MultiFractal(true, true, basis, r, c.scale, c.offset, c.lacunarity,
                                        c.octaves, c.variation)));
        GeneralMultiFractal(basis, p, v, c.scale, c.offset, c.lacunarity, c.octaves, c.variation);
        ref.VectorMultiFractal(true, basis, r, n, c.scale, c.offset, c.lacunarity, c.octaves,
                               c.variation);
        ExpectSame(v, n, "general vector multifractal");
      }
    }
  }
}

}  // namespace
