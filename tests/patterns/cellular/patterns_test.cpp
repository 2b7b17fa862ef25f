// The cell models of polarcrackle, quilted, shingles, stars and pits: worked
// values, their noise models, and points that are not finite.
#include <cmath>
#include <cstdint>

#include "cellular_fixture.h"
#include "foundation/noise.h"
#include "foundation/turbulence.h"
#include "patterns/cellular/pits.h"
#include "patterns/cellular/polar_crackle.h"
#include "patterns/cellular/quilted.h"
#include "patterns/cellular/shingles.h"
#include "patterns/cellular/stars.h"
#include "scene/object.h"

using namespace kvpat;
using namespace kvcell;

namespace {

double Cell(double c) { return c < 0 ? std::trunc(c) - 1 : std::trunc(c); }

// polarcrackle's t at cell coordinates (a, b), straight from the noise.
double PolarT(double a, double b) {
  double ca = Cell(a), cb = Cell(b);
  double f1 = 10, f2 = 10;
  for (int i = -2; i <= 2; i++)
    for (int j = -2; j <= 2; j++) {
      if (std::abs(i) == 2 && std::abs(j) == 2)
        continue;
      KvVector2 e;
      UNoise(KvVector2(ca + i, cb + j), e);
      double d = std::pow(ca + i + e.x - a, 2) + std::pow(cb + j + e.y - b, 2);
      if (d <= f1) {
        f2 = f1;
        f1 = d;
      } else if (d < f2) {
        f2 = d;
      }
    }
  double t = std::sqrt(f2) - std::sqrt(f1);
  return t < 0 ? 0 : (t > 1 ? 1 : t);
}

// The search over all 21 points in the pattern's order and arithmetic, for
// comparing bit for bit: the pattern may leave out points that cannot
// matter, never change the result.
double PolarTExact(double a, double b) {
  double ca = Cell(a), cb = Cell(b);
  double f1 = 10, f2 = 10;
  auto visit = [&](double i, double j) {
    KvVector2 e;
    UNoise(KvVector2(i, j), e);
    double x = i + e.x, y = j + e.y;
    double d = (x - a) * (x - a) + (y - b) * (y - b);
    if (d <= f1) {
      f2 = f1;
      f1 = d;
    } else if (d < f2) {
      f2 = d;
    }
  };
  for (int i = -1; i <= 1; i++)
    for (int j = -1; j <= 1; j++)
      visit(ca + i, cb + j);
  for (int i = -1; i <= 1; i++)
    visit(ca + i, cb - 2);
  for (int i = -1; i <= 1; i++)
    visit(ca + i, cb + 2);
  for (int j = -1; j <= 1; j++)
    visit(ca - 2, cb + j);
  for (int j = -1; j <= 1; j++)
    visit(ca + 2, cb + j);
  double t = std::sqrt(f2) - std::sqrt(f1);
  return t < 0 ? 0 : (t > 1 ? 1 : t);
}

}  // namespace

TEST_F(CellularTest, PolarCrackleSearchEqualsTheFullSearch) {
  // Small cells: many cells and cell borders over the sphere; negative
  // scales put the cells below 0, tiny ones beyond 2^31, where the feature
  // points kept by lattice point share one slot.
  for (double scale : {0.05, -0.05, 1e-12, -3e-11}) {
    auto *p = Make<KvPolarCracklePattern>("polarcrackle", Args("variation", 0.0, "scale", scale));
    uint32_t seed = 7;
    auto next = [&]() {
      seed = seed * 1664525u + 1013904223u;
      return (seed >> 8) / double(1 << 24);
    };
    for (int n = 0; n < 1500; n++) {
      KvVector3 q(next() - 0.5, next() - 0.5, next() - 0.5);
      double a, e;
      KvPolarAngles(q, a, e);
      const double inverse = 1.0 / scale;
      double t = PolarTExact(a * inverse, (e + M_PI / 2) * inverse);
      ASSERT_EQ(Value(p, At(q)), t) << scale << ": " << q.x << " " << q.y << " " << q.z;
    }
  }
}

TEST_F(CellularTest, PolarAnglesIncludingTheAxisAndTheOrigin) {
  struct Case {
    KvVector3 p;
    double azimuth, elevation;
  } cases[] = {{{1, 0, 0}, 0, 0},        {{0, 2, 0}, M_PI / 2, 0}, {{0, -3, 0}, 3 * M_PI / 2, 0},
               {{1, 0, 1}, 0, M_PI / 4}, {{0, 0, 5}, 0, M_PI / 2}, {{0, 0, -5}, 0, -M_PI / 2},
               {{0, 0, 0}, 0, 0}};
  for (const Case &c : cases) {
    double a, e;
    KvPolarAngles(c.p, a, e);
    // acos through atan2 near c = 1 is good to about 1e-8.
    EXPECT_NEAR(a, c.azimuth, 1e-7) << c.p.x << " " << c.p.y << " " << c.p.z;
    EXPECT_NEAR(e, c.elevation, 1e-12);
  }
}

TEST_F(CellularTest, PolarCrackleIsCrackleOverTheAngles) {
  auto *p = Make<KvPolarCracklePattern>("polarcrackle", Args("variation", 0.0, "scale", 0.25));
  for (KvVector3 q : {KvVector3(0.3, -1.7, 2.2), KvVector3(5.1, 0.4, -3.3), KvVector3(-1, 2, 0)}) {
    double a, e;
    KvPolarAngles(q, a, e);
    double t = PolarT(a / 0.25, (e + M_PI / 2) / 0.25);
    EXPECT_DOUBLE_EQ(Value(p, At(q)), t);
    // The same along the ray from the origin, and in a cached cell.
    EXPECT_DOUBLE_EQ(Value(p, At(q * 7.5)), t);
    EXPECT_DOUBLE_EQ(Moved(p, At(q, {0, 0, 2})).z, q.z + 0.1 * t);
  }
  // Variation 1: the factor is the fixed turbulence of the cell point.
  p->SetVariation(1.0);
  KvVector3 q(0.3, -1.7, 2.2);
  double a, e;
  KvPolarAngles(q, a, e);
  KvVector3 s(a / 0.25, (e + M_PI / 2) / 0.25, 0);
  double u = UTurbulence(s, 0.5, 2.0, 6.0, 1.0);
  EXPECT_DOUBLE_EQ(Value(p, At(q)), PolarT(s.x, s.y) * (u < 0 ? 0 : (u > 1 ? 1 : u)));
}

TEST_F(CellularTest, PolarCrackleIsFiniteOnTheAxisAndAtTheOrigin) {
  KvPattern *p = Make("polarcrackle", Args("turbulence.amount", 0.5));
  KvPattern *zero = Make("polarcrackle", Args("scale", 0.0));
  for (KvVector3 q : {KvVector3(0, 0, 2), KvVector3(0, 0, -1e-300), KvVector3(0, 0, 0),
                      KvVector3(1e300, 1e300, 0), KvVector3(NAN, 0, 0)}) {
    for (KvPattern *x : {p, zero}) {
      EXPECT_TRUE(std::isfinite(Value(x, At(q)))) << q.x << " " << q.z;
      EXPECT_TRUE(std::isfinite(Color(x, At(q)).y));
    }
  }
  EXPECT_EQ(Value(zero, At({1, 2, 3})), 0.0);
}

TEST_F(CellularTest, QuiltedCushions) {
  KvQuiltedPattern &q = *new KvQuiltedPattern(&scene);  // the scene owns it
  q.SetVariation(0.0);
  q.Init();
  struct Case {
    KvVector3 p;
    double t;
  } cases[] = {{{0.5, 0.5, 0.5}, 1.0},
               {{0.0, 0.5, 0.5}, 0.0},
               {{0.25, 0.5, 0.5}, 0.9375},
               {{-0.25, 0.5, 0.5}, 0.9375},
               {{3.75, -2.5, 7.5}, 0.9375}};
  for (const Case &c : cases) {
    EXPECT_DOUBLE_EQ(Value(&q, At(c.p)), c.t);
    EXPECT_DOUBLE_EQ(Moved(&q, At(c.p, {0, 0, 5})).z, c.p.z + 0.1 * c.t);
  }
  q.SetPower(1.0);
  EXPECT_DOUBLE_EQ(Value(&q, At({0.5, 0.25, 0.5})), 0.5);
  q.SetPower(0.0);
  EXPECT_EQ(Value(&q, At({0.5, 0.5, 0.5})), 0.0);
  q.SetVariation(2.0);
  EXPECT_EQ(q.variation, 1.0);
}

TEST_F(CellularTest, QuiltedKeepsTheFrequencyItIsGiven) {
  KvQuiltedPattern &q = *new KvQuiltedPattern(&scene);
  q.SetTurbulence(0.8, 2.5, 0.6, 2.2, 4);
  q.Init();
  EXPECT_EQ(q.frequency, 2.5);
  EXPECT_EQ(q.amount, 0.8);
  EXPECT_EQ(q.scheme.omega, 0.6);
  EXPECT_EQ(q.scheme.lambda, 2.2);
  EXPECT_EQ(q.scheme.octaves, 4);
  for (KvVector3 p : {KvVector3(0.3, 1.2, -0.7), KvVector3(4.4, -2.1, 0.9)}) {
    KvVector3 v;
    Turbulence(p * 2.5, v, 0.6, 2.2, 4.0, 1.0);
    KvVector3 P = p + v * 0.4, c(Cell(P.x), Cell(P.y), Cell(P.z)), f = P - c;
    double t = 1 - (std::pow(std::fabs(2 * f.x - 1), 4) + std::pow(std::fabs(2 * f.y - 1), 4) +
                    std::pow(std::fabs(2 * f.z - 1), 4));
    t = t < 0 ? 0 : t;
    double m = 0.5 * UNoise(c) + 0.5 + 0.25 * Turbulence(P, 0.5, 2.0, 6.0, 1.0);
    m = m < 0.5 ? 0.5 : (m > 1 ? 1 : m);
    EXPECT_DOUBLE_EQ(Value(&q, At(p)), t * m);
    EXPECT_DOUBLE_EQ(Moved(&q, At(p)).z, p.z + 0.1 * t);
  }
  // A footprint of half a unit or more: no distortion.
  Footprint(0.5);
  EXPECT_DOUBLE_EQ(Moved(&q, At({0.25, 0.5, 0.5})).z, 0.5 + 0.1 * 0.9375);
}

TEST_F(CellularTest, ShinglesProfile) {
  auto *p = Make<KvShinglesPattern>("shingles", Args("variation", 0.0));
  EXPECT_DOUBLE_EQ(Value(p, UV(0.25, 1.5)), 0.5303300858899106);
  EXPECT_DOUBLE_EQ(Value(p, UV(1.5, 1.8)), 0.9);  // fx 0.5, fy 0.9: no taper
  EXPECT_NEAR(Value(p, UV(0.25, 1.9)), 0.475 * std::sin(M_PI / 4), 1e-12);  // fy 0.95
  EXPECT_NEAR(Value(p, UV(-0.25, 0.5)), 0.25 * std::sin(0.75 * M_PI), 1e-12);
  EXPECT_NEAR(Value(p, UV(-1.0, 0.5)), 0.0, 1e-15);
  EXPECT_DOUBLE_EQ(Moved(p, UV(0.25, 1.5)).z, 0.1 * 0.5303300858899106);
  // The modulation: between 1 - variation and 1, per cell noise.
  auto *v = Make<KvShinglesPattern>("shingles", Args("variation", 2.0));
  EXPECT_EQ(v->variation, 1.0);
  double t = 0.5303300858899106;
  KvVector3 P(0.25, 0.75, 0);
  double m = UNoise(KvVector3(0, 0, 0)) + 0.5 * Turbulence(P, 0.5, 2.0, 6.0, 1.0);
  m = m < 0 ? 0 : (m > 1 ? 1 : m);
  EXPECT_DOUBLE_EQ(Value(v, UV(0.25, 1.5)), t * m);
  EXPECT_DOUBLE_EQ(Moved(v, UV(0.25, 1.5)).z, 0.1 * t);
  // Scale 0: finite.
  p->SetScale(0.0);
  EXPECT_EQ(Value(p, UV(0.25, 1.5)), 0.0);
}

TEST_F(CellularTest, ShinglesDistortion) {
  auto *p = Make<KvShinglesPattern>(
      "shingles", Args("variation", 0.0, "turbulence.amount", 0.3, "turbulence.frequency", 2.0,
                       "turbulence.octaves", 4));
  KvVector3 base(0.8, 0.65, 0), d;
  UTurbulence(base * 2.0, d, 0.5, 2.0, 4.0, 1.0);
  KvVector3 P = base + d * 0.3;
  double fx = P.x - Cell(P.x), fy = P.y - Cell(P.y);
  double t = (fy > 0.9 ? 10 * (1 - fy) : 1.0) * fy * std::sin(M_PI * fx);
  EXPECT_DOUBLE_EQ(Value(p, UV(0.8, 1.3)), t);
}

TEST_F(CellularTest, StarsInsideAndOutside) {
  KvPattern *p = Make("stars", Args());
  struct Case {
    double u, v;
    bool inside;
  } cases[] = {{3.0, 2.6, true},   {3.0, 2.3, false},  {3.0, 2.51, true},
               {3.0, 2.49, false}, {3.0, 2.22, true},  {3.0, 2.23, false},
               {3.0, 3.0, true},   {-2.0, -1.0, true}, {-2.0, -1.6, false}};
  for (const Case &c : cases) {
    KvNode node = UV(c.u, c.v, {1, 2, 3});
    EXPECT_EQ(Value(p, node), c.inside ? 0.5 : 1.0) << c.u << " " << c.v;
    KvVector3 color = Color(p, node, {0.1, 0.2, 0.3});
    EXPECT_EQ(color.y, c.inside ? 0.5161 : 0.2);
    node.normal = KvVector3(0, 0, 2);
    EXPECT_DOUBLE_EQ(Moved(p, node).z, c.inside ? 3.1 : 3.0);
    double out;
    p->Evaluate(node, 0.25, out);
    EXPECT_EQ(out, c.inside ? 0.5 : 0.25);
  }
  KvNode flat = UV(3.0, 2.6, {1, 2, 3});
  flat.normal = KvVector3(0, 0, 0);
  EXPECT_EQ(Moved(p, flat).z, 3.0);
}

TEST_F(CellularTest, StarsSettings) {
  auto *p = Make<KvStarPattern>("stars", Args("coverage", 5.0, "irregularity", 2.0, "radius", 0.8,
                                              "color", KvVector3(1, 1, 1), "value", 0.9));
  EXPECT_EQ(p->coverage, 1.0);
  EXPECT_EQ(p->irregularity, 1.0);
  EXPECT_EQ(p->radius, 0.8);
  p->SetIrregularity(-0.3);
  EXPECT_EQ(p->irregularity, -0.3);
  auto *none = Make<KvStarPattern>("stars", Args("coverage", -0.1));
  for (double v = 0.05; v < 3; v += 0.1)
    EXPECT_EQ(Value(none, UV(v, 1.0 - v)), 1.0);
  auto *zero = Make<KvStarPattern>("stars", Args("scale", 0.0));
  EXPECT_EQ(Value(zero, UV(0.0, 0.0)), 1.0);
  EXPECT_EQ(Value(zero, UV(1e300, -1e300)), 1.0);
  messages.clear();
  Make("stars", Args("radius", 1L));
  EXPECT_EQ(messages, (std::vector<std::string>{"wrong type for \"radius\" parameter",
                                                "wrong type for parameter id"}));
  EXPECT_EQ(locations[0], "KvStarPatternFactory::Create()");
}

TEST_F(CellularTest, StarPatternsSeeTheirOwnCentres) {
  KvPattern *a = Make("stars", Args());
  KvPattern *b = Make("stars", Args("irregularity", 0.9));
  KvPattern *c = Make("stars", Args("irregularity", 0.9, "radius", 0.3));
  // Alternating in one cell, then b alone: b's answers do not change.
  std::vector<double> mixed, alone;
  int differ = 0;
  for (double u = 3.02; u < 4; u += 0.06)
    for (double v = 2.02; v < 3; v += 0.06) {
      differ += Value(a, UV(u, v)) != Value(b, UV(u, v));
      mixed.push_back(Value(b, UV(u, v)));
      Value(c, UV(u, v));
    }
  for (double u = 3.02; u < 4; u += 0.06)
    for (double v = 2.02; v < 3; v += 0.06)
      alone.push_back(Value(b, UV(u, v)));
  EXPECT_EQ(mixed, alone);
  EXPECT_GT(differ, 0);
}

namespace {

// The pit weight straight from the noise.
double PitWeight(KvVector3 p, double area, double size, double power) {
  KvVector3 d;
  VariedNoise(p * (1 / area) + KvVector3(-8.53, 16.84, 14.45), d, 1.0);
  p = p + d;
  double A = UVariedNoise(p * (1 / area) + KvVector3(345.43, 4.644, -34.83), 1.0);
  double B = UVariedNoise(p * (1 / size) + KvVector3(-62.0, -26.99, 1.6), 1.0);
  double S = B <= 0 ? 0 : (B >= 1 ? 1 : (3 - 2 * B) * B * B);
  return A * std::pow(S, power);
}

}  // namespace

TEST_F(CellularTest, PitsWeightAndItsThreeUses) {
  auto *p = Make<KvPitsPattern>(
      "pits", Args("area", 2.0, "size", 0.1, "base-value", 0.8, "value", 0.2, "base-color",
                   KvVector3(0.5, 1, 1), "color", KvVector3(0, 0.1, 0.2), "depth", 0.02));
  EXPECT_EQ(p->inverseArea, 0.5);
  EXPECT_EQ(p->inverseSize, 10.0);
  double largest = 0;
  for (double x = 0.0; x < 2.0; x += 0.013) {
    KvVector3 q(x, 0.3 * x, -0.7);
    double m = PitWeight(q, 2.0, 0.1, 4.0);
    largest = std::max(largest, m);
    ASSERT_DOUBLE_EQ(p->Weight(At(q)), m);
    double out;
    EXPECT_DOUBLE_EQ(p->Evaluate(At(q), 0.6, out), (1 - m) * 0.6 * 0.8 + m * 0.2);
    KvVector3 c = Color(p, At(q), {0.4, 0.6, 1.0});
    EXPECT_DOUBLE_EQ(c.x, 0.4 * 0.5 * (1 - m));
    EXPECT_DOUBLE_EQ(c.z, (1 - m) + 0.2 * m);
    // Pushed in along the unit normal by m x depth (0.01 where m = 0.5).
    EXPECT_DOUBLE_EQ(Moved(p, At(q, {0, 0, 4})).z, -0.7 - m * 0.02);
  }
  EXPECT_GT(largest, 0.3);  // the scan crossed real pits
  p->SetArea(4.0);
  EXPECT_EQ(p->inverseArea, 0.25);
}

TEST_F(CellularTest, PitsWithoutPitsAndWithPowerZero) {
  // A huge power leaves no pit below B = 1: m = 0, in x base.
  auto *p = Make<KvPitsPattern>("pits", Args("power", 1e9, "base-value", 0.5));
  auto *flat = Make<KvPitsPattern>("pits", Args("power", 0.0));
  for (KvVector3 q : {KvVector3(0.1, 0.2, 0.3), KvVector3(-3, 4, 0.5)}) {
    EXPECT_EQ(Value(p, At(q)), 0.5);
    EXPECT_EQ(Moved(p, At(q)).z, q.z);
    // Power 0: the pits dissolve into the area field, m = A.
    EXPECT_DOUBLE_EQ(flat->Weight(At(q)), PitWeight(q, 1.0, 0.05, 0.0));
  }
  // Defaults at m = 1 give 0 for value and colour.
  auto *d = Make<KvPitsPattern>("pits", Args());
  EXPECT_EQ(d->baseValue, 1.0);
  EXPECT_EQ(d->value, 0.0);
  EXPECT_EQ(d->inverseSize, 20.0);
  for (const char *zero : {"scale", "area", "size"}) {
    auto *z = Make<KvPitsPattern>("pits", Args(zero, 0.0));
    EXPECT_EQ(z->Weight(At({0.3, 0.4, 0.5})), 0.0) << zero;
    EXPECT_EQ(Value(z, At({0.3, 0.4, 0.5})), 1.0);
  }
}

namespace {

// An object whose texture coordinates are its surface coordinates doubled;
// a surface or not.
struct DoubleUV : KvObject {
  explicit DoubleUV(bool surface_) : KvObject(nullptr), surface(surface_) {}
  unsigned char IsSurface() const override { return surface; }
  void tUVParametrize(double u, double v, double &s, double &t) const override {
    s = 2 * u;
    t = 2 * v;
  }
  bool surface;
};

}  // namespace

TEST_F(CellularTest, SurfaceCoordinatesComeFromTheSurfaceOnly) {
  DoubleUV surface(true), solid(false);
  KvPattern *stars = Make("stars", Args());
  KvPattern *shingles = Make("shingles", Args("variation", 0.0));
  KvNode node = UV(1.5, 1.3);  // through the surface: (3.0, 2.6), inside a star
  node.object = &surface;
  EXPECT_EQ(Value(stars, node), 0.5);
  node.object = &solid;  // (1.5, 1.3) itself: between the stars
  EXPECT_EQ(Value(stars, node), 1.0);
  node = UV(0.125, 0.75);
  node.object = &surface;
  EXPECT_DOUBLE_EQ(Value(shingles, node), 0.5303300858899106);
}
