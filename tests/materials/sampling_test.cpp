// Shared sampling functions and shading helpers of the materials.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/random.h"
#include "materials/sampling.h"
#include "materials/scatter.h"
#include "materials/standard_integrator.h"
#include "material_fixture.h"
#include "scene/fresnel.h"

using mattest::ExpectNear;

TEST(SamplingTest, MeanAndLargestComponent) {
  EXPECT_EQ(KvMeanComponent(KvVector3(1, 2, 6)), 3.0);
  struct {
    KvVector3 c;
    double largest;
  } cases[] = {
      {{-3, 2, 1}, -3}, {{1, -1, 0}, 1}, {{0, 2, -2}, 2}, {{0, 1, -4}, -4}, {{0, 0, 0}, 0}};
  for (const auto &k : cases)
    EXPECT_EQ(KvLargestComponent(k.c), k.largest);
}

// The division-free test agrees with KvMeanComponent(c) != 0 where the
// division decides: sums that are a zero, the least subnormals, cancelling
// infinities and NaNs.
TEST(SamplingTest, MeanIsNonZeroMatchesTheMean) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double inf = HUGE_VAL, nan = std::nan("");
  const KvVector3 cases[] = {
      {0, 0, 0},        {-0.0, -0.0, -0.0}, {tiny, 0, 0},     {0, -tiny, 0},    {0, 0, 2 * tiny},
      {-tiny, 0, -tiny}, {3 * tiny, 0, 0},  {1, -1, 0},       {1, -1, tiny},    {1e-300, 0, 0},
      {inf, 0, 0},      {inf, -inf, 0},     {nan, 0, 0},      {0.15, 0.15, 0.15}};
  for (const KvVector3 &c : cases)
    EXPECT_EQ(KvMeanIsNonZero(c), KvMeanComponent(c) != 0.0) << c.x << " " << c.y << " " << c.z;
}

TEST(SamplingTest, CosineDirectionFromFreshStateAndAlwaysUnit) {
  long state = 0;
  KvVector3 d;
  KvCosineDirection(state, d);
  // u1 = 1340556590 / (2^31 - 1), u2 = 1483667453 / (2^31 - 1).
  ExpectNear(d, KvVector3(-0.5905245923265998, -0.5849505981532087, 0.5559797690363438), 1e-12);
  for (int i = 0; i < 200; i++) {
    KvCosineDirection(state, d);
    EXPECT_NEAR(d.Length(), 1.0, 1e-12);
    EXPECT_GT(d.z, 0.0);
  }
  // Turned about an axis, the draws lie on the axis' side.
  KvVector3 n(0, -1, 0);
  for (int i = 0; i < 50; i++)
    EXPECT_GT(Dot(KvCosineDirectionAbout(state, n), n), 0.0);
}

TEST(SamplingTest, BlurredDirectionKeepsTheAxisWithoutBlur) {
  KvVector3 axis(0.6, 0.0, 0.8);
  KvTransform m;
  m.AlignmentTo(KvVector3(0, 0, 1), axis);
  // e = 0 (kb = 0): u^0 = 1 whatever phi and u.
  ExpectNear(KvBlurredDirection(m, 0.0, 1.3, 0.2), axis, 1e-12);
  // e = 1, u = 0: perpendicular to the axis.
  EXPECT_NEAR(Dot(KvBlurredDirection(m, 1.0, 0.4, 0.0), axis), 0.0, 1e-12);
}

TEST(SamplingTest, RefractionBendsAndTotallyReflects) {
  KvVector3 mirror(9, 9, 9);
  // Straight through at normal incidence; a normal on either side works.
  ExpectNear(KvRefractDirection(KvVector3(0, 0, 2), KvVector3(0, 0, -1), 1.5, mirror),
             KvVector3(0, 0, 1));
  ExpectNear(KvRefractDirection(KvVector3(0, 0, 1), KvVector3(0, 0, 1), 1.5, mirror),
             KvVector3(0, 0, 1));
  // Snell: sin t = eta sin i.
  KvVector3 d(std::sin(0.5), 0, std::cos(0.5));
  KvVector3 t = KvRefractDirection(d, KvVector3(0, 0, -1), 1 / 1.5, mirror);
  EXPECT_NEAR(t.x, std::sin(0.5) / 1.5, 1e-12);
  EXPECT_GT(t.z, 0.0);
  // Leaving glass at 60 degrees: eta^2 (1 - c^2) > 1.
  KvVector3 g(std::sin(1.05), 0, std::cos(1.05));
  EXPECT_EQ(KvRefractDirection(g, KvVector3(0, 0, 1), 1.5, mirror), mirror);
}

TEST(SamplingTest, FresnelWeightsWithFloors) {
  KvVector3 d(0, 0, 1), n(0, 0, -1);
  double fr, ft;
  double none[2] = {0.0, 0.0}, full[2] = {1.0, 1.0}, some[2] = {0.5, 0.25};
  KvFresnelWeights(0, none, 1.0, 1.5, d, n, d, fr, ft);
  EXPECT_EQ(fr, 1.0);
  EXPECT_EQ(ft, 1.0);
  KvFresnelWeights(1, none, 1.0, 1.5, d, n, d, fr, ft);
  EXPECT_NEAR(fr, 0.04, 1e-12);
  EXPECT_NEAR(ft, 0.96, 1e-12);
  KvFresnelWeights(7, some, 1.0, 1.5, d, n, d, fr, ft);
  EXPECT_NEAR(fr, 0.5 + 0.5 * 0.04, 1e-12);
  EXPECT_NEAR(ft, 0.25 + 0.75 * 0.96, 1e-12);
  KvFresnelWeights(1, full, 1.0, 1.5, KvVector3(0.6, 0, 0.8), n, d, fr, ft);
  EXPECT_EQ(fr, 1.0);
  EXPECT_EQ(ft, 1.0);
}

TEST(SamplingTest, GainCurveAndFallOff) {
  struct {
    double p, ksg, g;
  } cases[] = {{0.3, 0.5, 0.3},  {0.8, 0.5, 0.8}, {0.2, 0.0, 0.5}, {0.9, 0.0, 0.5},
               {0.49, 1.0, 0.0}, {0.5, 1.0, 1.0}, {0.0, 0.5, 0.0}};
  for (const auto &k : cases)
    EXPECT_NEAR(KvGain(k.p, k.ksg), k.g, 1e-12) << k.p << " " << k.ksg;
  // The curve's bits: the same as its formula, whichever parameter came
  // before (the logarithm of the last one is kept).
  for (double ksg : {0.5, 0.3, 0.3, 0.5, 0.9, 0.3})
    for (double p : {0.1, 0.3, 0.5, 0.7, 1.0}) {
      double b = 1.0 - ksg;
      double t = p < 0.5 ? 2.0 * p : 2.0 - 2.0 * p;
      double bias = std::pow(t, std::log(b) * _KvBias_Const);
      EXPECT_EQ(KvGain(p, ksg), p < 0.5 ? bias / 2.0 : 1.0 - bias / 2.0) << p << " " << ksg;
    }
  EXPECT_DOUBLE_EQ(KvFallOff(0.5, 2.0), 4.0);
  EXPECT_DOUBLE_EQ(KvFallOff(0.0, 2.0), 1e8);
  EXPECT_DOUBLE_EQ(KvFallOff(3.0, 0.0), 1.0);
}

TEST(SamplingTest, CausticCodesStrataAndRoulette) {
  // Code, photon flag, path depth: whether a specular photon goes out.
  struct {
    unsigned char code;
    long flag, depth;
    bool allows;
  } gates[] = {{0, 1, 0, false}, {1, 0, 0, true}, {1, 1, 3, true},  {2, 0, 1, false},
               {3, 0, 1, true},  {4, 0, 2, true}, {255, 0, 9, true}};
  for (const auto &g : gates)
    EXPECT_EQ(KvCausticAllows(g.code, g.flag, g.depth), g.allows) << int(g.code);
  for (int code = 0; code < 8; code++)
    EXPECT_EQ(KvCausticTraces(code), code == 2 || code == 4) << code;
  // trunc(sqrt(a n^2)), at least 1.
  EXPECT_EQ(KvBlurStrata(1.0, 3), 3);
  EXPECT_EQ(KvBlurStrata(0.25, 3), 1);
  EXPECT_EQ(KvBlurStrata(0.5, 4), 2);
  EXPECT_EQ(KvBlurStrata(1.0, 0), 1);
  // min(cap x, cap); u < p survives, p = 0 never does.
  double p = -1;
  EXPECT_TRUE(KvRoulette(0.5, 0.6, 0.95, p));
  EXPECT_DOUBLE_EQ(p, 0.57);
  EXPECT_FALSE(KvRoulette(0.95, 2.0, 0.95, p));
  EXPECT_EQ(p, 0.95);
  EXPECT_FALSE(KvRoulette(0.0, 0.0, 0.9, p));
  EXPECT_EQ(p, 0.0);
}

TEST(SamplingTest, MediaAroundASurfaceAsWithTheMaterialPushed) {
  // Stacks of the channel (a, b, self or none): the materials before and
  // beyond a surface of self are those the stack shows with self pushed,
  // and the channel is left as it was.
  KvScene scene(1024);
  KvMaterial *a = new mattest::Target(&scene, KvVector3());
  KvMaterial *b = new mattest::Target(&scene, KvVector3());
  KvMaterial *self = new mattest::Target(&scene, KvVector3());
  std::vector<std::vector<KvMaterial *>> stacks = {
      {}, {a}, {self}, {a, self}, {self, a}, {a, b, a}, {a, self, b, self}, {nullptr}};
  for (size_t k = 0; k < stacks.size(); ++k) {
    long ch = scene.ChannelOpen(0, KvVector3(1, 1, 1));
    for (KvMaterial *m : stacks[k])
      scene.TransmissionBegin(ch, m);
    scene.TransmissionBegin(ch, self);
    KvMaterial *wantIn = scene.GetTransmissionIn(ch);
    KvMaterial *wantOut = scene.GetTransmissionOut(ch);
    scene.TransmissionEnd(ch);
    KvMaterial *in = b, *out = b;
    KvMediaAround(&scene, ch, self, in, out);
    EXPECT_EQ(in, wantIn) << k;
    EXPECT_EQ(out, wantOut) << k;
    EXPECT_EQ(scene.GetInternal()->Channel(ch).transmissionCount, (long)stacks[k].size()) << k;
    scene.ChannelClose(ch);
  }
}
