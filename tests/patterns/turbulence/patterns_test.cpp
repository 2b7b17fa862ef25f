// The turbulence patterns' own reductions to t: each against its noise sum
// at full octaves, the noise-free worked values, agate's bands and wood's
// rings, wrap and octave defaults.
#include <cmath>
#include <functional>

#include "foundation/turbulence.h"
#include "patterns/turbulence/agate.h"
#include "patterns/turbulence/blotches.h"
#include "patterns/turbulence/dents.h"
#include "patterns/turbulence/granite.h"
#include "patterns/turbulence/marble.h"
#include "patterns/turbulence/rock.h"
#include "patterns/turbulence/wood.h"
#include "turbulence_fixture.h"

using namespace kvpat;
using namespace kvturb;

namespace {

struct PatternsTest : TurbulenceTest {
  // A rock pattern, built as a program does.
  KvRockPattern *Rock() { return new KvRockPattern(&scene); }
};

const KvVector3 kPoints[] = {{0.3, -1.7, 2.2}, {5.1, 0.4, -3.3}, {-0.8, 2.9, 0.6}, {1.25, 0, 0}};

double Clamp01(double t) { return t < 0 ? 0 : (t > 1 ? 1 : t); }

}  // namespace

// With no footprint every pattern gives its model over the full octave
// count, with the settings in their places.
TEST_F(PatternsTest, EachPatternIsItsNoiseModel) {
  struct Case {
    const char *type;
    std::function<double(const KvVector3 &)> t;
  } cases[] = {
      {"marble", [](const KvVector3 &p) { return Clamp01(2 * UTurbulence(p, 0.5, 2, 6, 1) - 1); }},
      {"blotches", [](const KvVector3 &p) { return std::pow(UTurbulence(p, 0.5, 2, 6, 1), 2.0); }},
      {"granite",
       [](const KvVector3 &p) {
         return 0.5 + 0.5 * GeneralTurbulence(KvRidgedBasis, p, 0.5, 2, 6, 1);
       }},
      {"dents",
       [](const KvVector3 &p) {
         return std::pow(0.5 + 0.5 * GeneralTurbulence(KvRidgedBasis, p, 0.5, 2, 6, 1), 3.0);
       }},
      {"wood",
       [](const KvVector3 &p) {
         double t = std::sqrt(p.x * p.x + p.z * p.z) + 0.8 * UMultiFractal(p, 0.3, 0.3, 2, 6, 1);
         return t - std::floor(t);
       }},
  };
  for (const Case &c : cases) {
    KvPattern *p = Make(c.type, Args());
    for (const KvVector3 &q : kPoints)
      EXPECT_DOUBLE_EQ(Value(p, At(q)), c.t(q)) << c.type << " " << q.x;
  }
  KvRockPattern *rock = Rock();
  for (const KvVector3 &q : kPoints)
    EXPECT_DOUBLE_EQ(Value(rock, At(q)), UMultiFractal(q, 0.8, 0.0, 2, 6, 1.0));
}

TEST_F(PatternsTest, SettingsReachTheNoise) {
  KvPattern *agate =
      Make("agate", Args("turbulence.amount", 0.4, "turbulence.frequency", 3.0, "turbulence.omega",
                         0.6, "turbulence.lambda", 2.5, "turbulence.octaves", 4, "value", 0.0, 0.0,
                         0.0, 1.0, 1.0, 1.0));
  KvPattern *wood =
      Make("wood", Args("turbulence.amount", -0.5, "turbulence.frequency", 2.0, "turbulence.omega",
                        0.2, 0.9, "turbulence.lambda", 3.0, "turbulence.octaves", 3));
  KvRockPattern *rock = Rock();
  rock->SetTurbulence(0.5, 1.5, 0.25, 3.0, 5);
  KvPattern *blotches = Make("blotches", Args("power", 0.5, "turbulence.omega", 0.7));
  for (const KvVector3 &q : kPoints) {
    double T = Turbulence(q * 3.0, 0.6, 2.5, 4, 1.0);
    EXPECT_NEAR(Value(agate, At(q)), 0.5 * (std::sin(2 * (M_PI * (q.x + T * 0.4 * 0.5))) + 1),
                1e-12);
    double w =
        std::sqrt(q.x * q.x + q.z * q.z) - 0.5 * UMultiFractal(q * 2.0, 0.2, 0.9 - 0.2, 3, 3, 1);
    EXPECT_DOUBLE_EQ(Value(wood, At(q)), KvWoodWrap(w));
    EXPECT_DOUBLE_EQ(Value(rock, At(q)), UMultiFractal(q, 1.5, 0.25, 3.0, 5, 0.5));
    EXPECT_DOUBLE_EQ(Value(blotches, At(q)), std::sqrt(UTurbulence(q, 0.7, 2, 6, 1)));
  }
}

TEST_F(PatternsTest, AgateBandsWithoutTurbulence) {
  KvPattern *p =
      Make("agate", Args("turbulence.amount", 0.0, "value", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0));
  struct Case {
    double x, t;
  } cases[] = {{0.25, 1.0}, {0.75, 0.0}, {0.0, 0.5}, {1.25, 1.0}, {-0.25, 0.0}};
  for (const Case &c : cases)
    EXPECT_NEAR(Value(p, At({c.x, 3.7, -1.2})), c.t, 1e-12) << c.x;
  // Without octaves the turbulence is 0 whatever the amount.
  KvPattern *bent = Make("agate", Args("value", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0));
  bent->Init();
  Footprint(0.5);
  EXPECT_NEAR(Value(bent, At({0.25, 3.7, -1.2})), 1.0, 1e-12);
}

// At a footprint of 0.5 or more no octave is summed: the noise-free values.
TEST_F(PatternsTest, NoiseFreeValuesAtALargeFootprint) {
  Footprint(0.5);
  struct Case {
    KvPattern *pattern;
    double t;
  } cases[] = {
      {Make("granite", Args()), 0.5},
      {Make("dents", Args()), 0.125},
      {Make("marble", Args()), 0.0},
      {Make("blotches", Args()), 0.0},
      {Make("blotches", Args("power", 0.0)), 1.0},
      {Rock(), 0.0},
      {Make("wood", Args()), 0.25},
  };
  for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
    cases[k].pattern->Init();
    EXPECT_EQ(Value(cases[k].pattern, At({1.25, 0.4, 0.0})), cases[k].t) << k;
  }
}

TEST_F(PatternsTest, DentsDisplaceInwards) {
  KvPattern *p = Make("dents", Args());
  p->Init();
  Footprint(0.5);
  KvVector3 d;
  p->Displace(At({1, 2, 3}, {0, 4, 0}), d);
  EXPECT_EQ(d.x, 1.0);
  EXPECT_DOUBLE_EQ(d.y, 2.0 - 0.0125);
  EXPECT_EQ(d.z, 3.0);
  // With power 1 the value is granite's.
  KvPattern *flat = Make("dents", Args("power", 1.0));
  KvPattern *granite = Make("granite", Args());
  Footprint(0.0);
  for (const KvVector3 &q : kPoints)
    EXPECT_EQ(Value(flat, At(q)), Value(granite, At(q)));
}

TEST(WoodWrap, KeepsTheRingFraction) {
  struct Case {
    double t, wrapped;
  } cases[] = {{-2.0, 1.0},         {-0.25, 0.75},  {2.0, 0.0},      {1.0, 0.0},
               {0.0, 0.0},          {0.375, 0.375}, {7.5, 0.5},      {3e9 + 0.5, 0.5},
               {-3e9 - 0.25, 0.75}, {1e300, 0.0},   {INFINITY, 0.0}, {NAN, 0.0}};
  for (const Case &c : cases)
    EXPECT_EQ(KvWoodWrap(c.t), c.wrapped) << c.t;
}

TEST_F(PatternsTest, WoodRingsAndOctaves) {
  KvPattern *rings = Make("wood", Args("turbulence.amount", 0.0));
  EXPECT_EQ(Value(rings, At({1.25, 9.0, 0.0})), 0.25);
  EXPECT_EQ(Value(rings, At({0.0, 9.0, 0.0})), 0.0);
  EXPECT_EQ(Value(rings, At({0.0, 0.0, -2.5})), 0.5);
  // A wood made by name sums 6 octaves, a constructed one 1.
  KvWoodPattern *named = Make<KvWoodPattern>("wood", Args());
  KvWoodPattern *constructed = new KvWoodPattern(&scene);
  EXPECT_EQ(named->scheme.octaves, 6);
  EXPECT_EQ(constructed->scheme.octaves, 1);
  for (const KvVector3 &q : kPoints) {
    double d = std::sqrt(q.x * q.x + q.z * q.z);
    EXPECT_DOUBLE_EQ(Value(constructed, At(q)),
                     KvWoodWrap(d + 0.8 * UMultiFractal(q, 0.3, 0.3, 2, 1, 1)));
    EXPECT_DOUBLE_EQ(Value(named, At(q)),
                     KvWoodWrap(d + 0.8 * UMultiFractal(q, 0.3, 0.3, 2, 6, 1)));
  }
}

TEST_F(PatternsTest, MarbleClampsAndBlotchesDoNot) {
  KvPattern *marble = Make("marble", Args("turbulence.omega", 1.0));
  KvPattern *blotches = Make("blotches", Args("turbulence.omega", 1.0, "power", 1.0));
  double highest = 0, most = 0;
  for (int k = 0; k < 200; k++) {
    KvVector3 q(k * 0.37, k * -0.11, k * 0.23);
    double m = Value(marble, At(q));
    EXPECT_GE(m, 0.0);
    EXPECT_LE(m, 1.0);
    highest = std::max(highest, m);
    most = std::max(most, Value(blotches, At(q)));
  }
  // Six octaves of weight 1 sum past 1: marble stops at 1, blotches go on.
  EXPECT_EQ(highest, 1.0);
  EXPECT_GT(most, 1.0);
}
