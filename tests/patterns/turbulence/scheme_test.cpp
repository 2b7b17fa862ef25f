// The scheme the turbulence patterns share: octave limit, footprint factor,
// pattern-space point, the three uses of t and non-finite settings.
#include <cmath>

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

struct SchemeTest : TurbulenceTest {};

}  // namespace

TEST(TurbulenceScheme, OctaveLimitFollowsTheFootprint) {
  KvTurbulenceScheme s(true, 0.5, 2.0, 6);
  struct Case {
    double lambda, r, limit;
  } cases[] = {
      {2.0, 0.01, std::log(50.0) / std::log(2.0)},
      {2.0, 0.5, 0.0},
      {2.0, 0.7, 0.0},
      {2.0, 0.0, 6.0},
      {2.0, NAN, 0.0},
      {2.0, INFINITY, 0.0},
      {1.0, 0.01, 6.0},
      {0.5, 0.01, -std::log(50.0) / std::log(2.0)},
  };
  for (const Case &c : cases) {
    s.lambda = c.lambda;
    EXPECT_DOUBLE_EQ(KvTurbulenceOctaveLimit(s, c.r), c.limit) << c.lambda << " " << c.r;
  }
  // A negative lambda gives a NaN limit, which the noise sums count as 0.
  s.lambda = -2.0;
  EXPECT_TRUE(std::isnan(KvTurbulenceOctaveLimit(s, 0.01)));
}

TEST_F(SchemeTest, InitTakesTheShortestAxisOfTheInverseOverTheScale) {
  KvTransform t;
  scene.TransformBegin(t.Scaling(KvVector3(2, 4, 8)));
  KvGranitePattern *p = Make<KvGranitePattern>("granite", Args("scale", -2.0));
  scene.TransformEnd();
  EXPECT_EQ(p->scheme.footprint, 0.0);
  p->Init();
  // The inverse scales by (1/2, 1/4, 1/8); a negative scale counts by size.
  EXPECT_DOUBLE_EQ(p->scheme.footprint, 0.125 / 2.0);
  p->SetScale(4.0);
  EXPECT_DOUBLE_EQ(p->scheme.footprint, 0.125 / 2.0);
  p->Init();
  EXPECT_DOUBLE_EQ(p->scheme.footprint, 0.125 / 4.0);
}

TEST_F(SchemeTest, OctaveLimitFollowsALambdaChangedAfterInit) {
  KvGranitePattern *p = Make<KvGranitePattern>("granite", Args("turbulence.lambda", 2.5));
  p->Init();
  const double r = 0.003;
  EXPECT_EQ(KvTurbulenceOctaveLimit(p->scheme, r), std::log(0.5 / r) / std::log(2.5));
  p->SetTurbulence(0.5, 3.0, 40);
  EXPECT_EQ(KvTurbulenceOctaveLimit(p->scheme, r), std::log(0.5 / r) / std::log(3.0));
  p->SetTurbulence(0.5, NAN, 40);
  EXPECT_TRUE(std::isnan(KvTurbulenceOctaveLimit(p->scheme, r)));
}

TEST_F(SchemeTest, TheChannelFootprintLimitsTheOctaves) {
  KvGranitePattern *p = Make<KvGranitePattern>("granite", Args());
  p->Init();
  const KvVector3 points[] = {{0.3, -1.7, 2.2}, {5.1, 0.4, -3.3}, {-0.8, 2.9, 0.6}};
  struct Case {
    double r, octaves;
  } cases[] = {
      {0.0, 6.0}, {0.01, std::log(50.0) / std::log(2.0)}, {0.2, std::log(2.5) / std::log(2.0)}};
  for (const Case &c : cases) {
    Footprint(c.r);
    for (const KvVector3 &q : points) {
      double g = GeneralTurbulence(KvRidgedBasis, q, 0.5, 2.0, c.octaves, 1.0);
      EXPECT_DOUBLE_EQ(Value(p, At(q)), 0.5 + 0.5 * g) << c.r;
    }
  }
}

TEST_F(SchemeTest, FlaggedClassesUseTUntilARampIsGiven) {
  KvGranitePattern *p = Make<KvGranitePattern>("granite", Args());
  p->Init();
  Footprint(0.5);  // no octaves: t = 0.5
  KvNode node = At({1, 2, 3}, {0, 0, 3});
  double v;
  KvVector3 c, d;
  EXPECT_EQ(p->Evaluate(node, 2.0, v), 1.0);
  EXPECT_EQ(p->Evaluate(node, KvVector3(2, 4, 6), c), KvVector3(1, 2, 3));
  p->Displace(node, d);
  EXPECT_EQ(d.x, 1.0);
  EXPECT_EQ(d.y, 2.0);
  EXPECT_DOUBLE_EQ(d.z, 3.05);
  // A key in the value ramp switches only the value.
  EXPECT_TRUE(p->SetValue(0.0, 0.2));
  EXPECT_EQ(p->Evaluate(node, 2.0, v), 0.4);
  EXPECT_EQ(p->Evaluate(node, KvVector3(2, 4, 6), c), KvVector3(1, 2, 3));
  p->SetColor(0.0, KvVector3(1, 0, 0), KvVector3(0, 1, 0));
  EXPECT_EQ(p->Evaluate(node, KvVector3(2, 4, 6), c), KvVector3(0, 4, 0));
  p->SetDepth(0.0, 2.0);
  p->SetDepth(1.0);
  EXPECT_EQ(p->Displace(node, d), KvVector3(1, 2, 5));
  // A zero normal leaves the point where it is.
  EXPECT_EQ(p->Displace(At({1, 2, 3}, {0, 0, 0}), d), KvVector3(1, 2, 3));
}

TEST_F(SchemeTest, UnflaggedClassesLookTheRampsUpAlways) {
  KvAgatePattern *p = Make<KvAgatePattern>("agate", Args());
  KvNode node = At({0.25, 0, 0}, {0, 1, 0});
  double v;
  KvVector3 c, d;
  EXPECT_EQ(p->Evaluate(node, 3.0, v), 0.0);
  EXPECT_EQ(p->Evaluate(node, KvVector3(1, 1, 1), c), KvVector3(0, 0, 0));
  EXPECT_EQ(p->Displace(node, d), KvVector3(0.25, 0, 0));
}

TEST_F(SchemeTest, RampsHoldFiftyKeys) {
  KvMarblePattern p(nullptr);
  for (int k = 0; k < 50; k++)
    ASSERT_TRUE(p.SetValue(k / 49.0, k));
  EXPECT_FALSE(p.SetValue(0.5, 1.0));
  EXPECT_EQ(p.scheme.value.count, 50);
}

// A scale of 0 (and a pattern evaluated before its Init, or after it) gives
// finite results: the point is never handed to the noise and t counts as 0.
TEST_F(SchemeTest, ScaleZeroGivesFiniteResults) {
  std::vector<KvPattern *> patterns;
  for (const char *type : {"agate", "blotches", "dents", "granite", "marble", "wood"})
    patterns.push_back(Make(type, Args("scale", 0.0, "value", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0)));
  KvRockPattern *rock = new KvRockPattern(&scene);
  rock->SetScale(0.0);
  patterns.push_back(rock);
  for (double r : {0.0, 0.01}) {
    Footprint(r);
    for (bool init : {false, true}) {
      for (KvPattern *p : patterns) {
        if (init)
          p->Init();
        for (KvVector3 q : {KvVector3(0, 0, 0), KvVector3(0.3, -2, 5)}) {
          double v;
          KvVector3 c, d;
          p->Evaluate(At(q), 1.0, v);
          p->Evaluate(At(q), KvVector3(1, 1, 1), c);
          p->Displace(At(q), d);
          EXPECT_TRUE(std::isfinite(v));
          EXPECT_TRUE(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z));
          EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
        }
      }
    }
  }
}

TEST_F(SchemeTest, PatternSpaceIsTheInverseTransformOverTheScale) {
  KvTransform t;
  scene.TransformBegin(t.Translation(KvVector3(10, 0, 0)));
  KvAgatePattern *p = Make<KvAgatePattern>(
      "agate", Args("turbulence.amount", 0.0, "scale", 2.0, "value", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0));
  scene.TransformEnd();
  // World x 10.5 is pattern x 0.5, over the scale 0.25: t = 1.
  EXPECT_NEAR(Value(p, At({10.5, 3, 4})), 1.0, 1e-12);
  p->SetScale(-1.0);
  // Mirrored: x 0.75 becomes -0.75, sin(-1.5 pi) = 1.
  EXPECT_NEAR(Value(p, At({10.75, 0, 0})), 1.0, 1e-12);
}
