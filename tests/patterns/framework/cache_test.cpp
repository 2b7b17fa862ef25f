// "cache": grid sizes from the budgets (also for empty, flat and thin
// boxes), lazy sampling with each grid point evaluated at most once,
// interpolation, direct evaluation outside the interpolated region, and the
// factory's forms.
#include <cmath>

#include "pattern_fixture.h"
#include "patterns/framework/cache.h"

using namespace kvpat;

namespace {

// A linear field 0.1 + x + 2y - 3z (colour: the point) that counts its
// evaluations and keeps the last record and incoming value.
struct Field : KvPattern {
  long scalarCalls = 0, colorCalls = 0;
  KvNode last;
  double lastIn = 0.0;
  KvVector3 lastColorIn;
  Field() : KvPattern(nullptr) {}
  static double At(const KvVector3 &p) { return 0.1 + p.x + 2.0 * p.y - 3.0 * p.z; }
  double &Evaluate(const KvNode &node, double in, double &out) override {
    scalarCalls++;
    last = node;
    lastIn = in;
    return out = At(node.point);
  }
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override {
    colorCalls++;
    last = node;
    lastColorIn = in;
    return out = node.point;
  }
  KvVector3 &Displace(const KvNode &node, KvVector3 &p) override {
    return p = node.point + KvVector3(0, 0, 1);
  }
  KvVector3 &Bump(const KvNode &, KvVector3 &n) override { return n = KvVector3(1, 0, 0); }
};

long Points(const long r[3]) { return r[0] * r[1] * r[2]; }

using Cache = PatternTest;

}  // namespace

TEST_F(Cache, GridSizesFromTheBudgets) {
  struct Case {
    KvVector3 lower, upper;
    long scalarKiB, colorKiB;
    long scalar[3], colour[3];
  } cases[] = {
      {{-1, -1, -1}, {1, 1, 1}, 1024, 1024, {64, 64, 64}, {44, 44, 44}},
      {{-1, -1, -1}, {1, 1, 1}, 1, 1, {6, 6, 6}, {4, 4, 4}},
      {{0, 0, 0}, {4, 2, 1}, 1024, 1024, {128, 64, 32}, {88, 44, 22}},
      // No budget, or a box with an empty or inverted axis: the minimum.
      {{-1, -1, -1}, {1, 1, 1}, 0, -5, {2, 2, 2}, {2, 2, 2}},
      {{0, 0, 0}, {1, 1, 0}, 1024, 1024, {2, 2, 2}, {2, 2, 2}},
      {{0, 0, 0}, {1, -1, 1}, 1024, 1024, {2, 2, 2}, {2, 2, 2}},
  };
  for (const Case &c : cases) {
    KvCachePattern p(nullptr);
    p.SetBounds(c.lower, c.upper);
    p.SetPattern(nullptr, c.scalarKiB, c.colorKiB);
    p.Init();
    for (int a = 0; a < 3; a++) {
      EXPECT_EQ(p.scalar.resolution[a], c.scalar[a]) << c.scalarKiB << " axis " << a;
      EXPECT_EQ(p.colour.resolution[a], c.colour[a]) << c.colorKiB << " axis " << a;
    }
  }
  KvCachePattern p(nullptr);
  p.Init();
  EXPECT_EQ(p.scalar.spacing, KvVector3(1.0 / 32, 1.0 / 32, 1.0 / 32));
  EXPECT_EQ(p.scalar.inverse, KvVector3(32, 32, 32));
}

TEST_F(Cache, FlatAndThinBoxesStayWithinTheBudget) {
  struct Case {
    KvVector3 extent;
    double samples;
  } cases[] = {
      {{1, 1e-12, 1e-12}, 262144},
      {{1e-12, 1, 1e-12}, 87381},
      {{1, 1, 1e-9}, 262144},
      {{1e6, 1e-6, 1}, 262144},
      {{1, 1, 1}, 1e30},
      {{1e300, 1e300, 1e300}, 262144},
      {{1e-300, 1e-300, 1e-300}, 262144},
      {{1, 1, 1}, 7},
  };
  for (const Case &c : cases) {
    long r[3];
    KvCachePattern::Resolution(c.extent, c.samples, r);
    for (int a = 0; a < 3; a++)
      EXPECT_GE(r[a], 2);
    // Only the two-point minimum may exceed the budget.
    if (Points(r) > 8)
      EXPECT_LE(static_cast<double>(Points(r)), c.samples)
          << c.extent.x << " " << c.extent.y << " " << c.extent.z;
  }
  // The thin box keeps its points along its long axis, the flat one shares
  // them between its two long axes.
  long r[3];
  KvCachePattern::Resolution({1, 1e-12, 1e-12}, 262144, r);
  EXPECT_EQ(r[0], 65536);
  EXPECT_EQ(r[1], 2);
  KvCachePattern::Resolution({1, 1, 1e-9}, 262144, r);
  EXPECT_EQ(r[0], r[1]);
  EXPECT_EQ(r[0], 362);
  EXPECT_EQ(r[2], 2);
}

TEST_F(Cache, InterpolatesLazilySampledPoints) {
  Field field;
  KvCachePattern *p = Make<KvCachePattern>("cache", Args("basevalue", 0.5));
  p->SetPattern(&field, 1024, 1024);
  scene.Initialize();
  ASSERT_NE(p->scalar.flags, nullptr);
  // A hit on an interior grid point gets that point's stored float.
  KvNode node = Hit({-1 + 10.0 / 32, -1 + 20.0 / 32, -1 + 30.0 / 32});
  double v;
  p->Evaluate(node, 123.0, v);
  EXPECT_EQ(v, static_cast<double>(static_cast<float>(Field::At(node.point))));
  EXPECT_EQ(field.scalarCalls, 64);
  EXPECT_EQ(field.last.flag, 1);
  EXPECT_EQ(field.lastIn, 0.5);
  // Catmull-Rom reproduces a linear field between the samples.
  for (KvVector3 q : {KvVector3(0.1, 0.2, 0.3), KvVector3(-0.77, 0.5, 0.01)}) {
    p->Evaluate(Hit(q), 0.0, v);
    EXPECT_NEAR(v, Field::At(q), 1e-5);
  }
  KvVector3 c;
  p->Evaluate(Hit({0.1, 0.2, 0.3}), KvVector3(9, 9, 9), c);
  EXPECT_NEAR(c.x, 0.1, 1e-5);
  EXPECT_NEAR(c.y, 0.2, 1e-5);
  EXPECT_NEAR(c.z, 0.3, 1e-5);
  EXPECT_EQ(field.colorCalls, 64);
  EXPECT_EQ(field.lastColorIn, KvVector3(1, 1, 1));

  // Each grid point is evaluated at most once between Init calls: the
  // calls since Init equal the points sampled, and a second sweep over the
  // same hits calls nothing.
  auto sweep = [&] {
    double w;
    for (int i = 0; i < 400; i++) {
      double t = i / 400.0;
      p->Evaluate(Hit({-0.9 + 1.8 * t, 0.8 * std::sin(9 * t), 0.3 - t * 0.5}), 0.0, w);
    }
  };
  auto sampled = [&] {
    long n = 0;
    for (long k = 0; k < 64 * 64 * 64; k++)
      n += p->scalar.flags.get()[k];
    return n;
  };
  sweep();
  long calls = field.scalarCalls;
  EXPECT_GT(calls, 3 * 64);
  EXPECT_EQ(calls, sampled());
  sweep();
  EXPECT_EQ(field.scalarCalls, calls);
  // Init forgets every sample.
  p->Init();
  EXPECT_EQ(sampled(), 0);
  field.scalarCalls = 0;
  sweep();
  EXPECT_GT(field.scalarCalls, 0);
  EXPECT_EQ(field.scalarCalls, sampled());
}

TEST_F(Cache, DirectOutsideTheInterpolatedRegion) {
  Field field;
  KvCachePattern p(nullptr);
  p.SetPattern(&field, 1024, 1024);
  p.SetBaseValue(0.25);
  p.SetBaseValue(KvVector3(0.5, 0.5, 0.5));
  p.Init();
  double v;
  KvVector3 c;
  // The upper corner, the lower face band, the outside, NaN: direct, on the
  // caller's record.
  for (KvVector3 q : {KvVector3(1, 1, 1), KvVector3(-1 + 0.5 / 32, 0, 0),
                      KvVector3(0, 1 - 1.5 / 32, 0), KvVector3(0, 0, 1.5), KvVector3(NAN, 0, 0)}) {
    field.scalarCalls = 0;
    KvNode node = Hit(q);
    node.channel = 4;
    p.Evaluate(node, 7.0, v);
    EXPECT_EQ(field.scalarCalls, 1);
    EXPECT_EQ(field.last.channel, 4);
    EXPECT_EQ(field.lastIn, 0.25);
  }
  p.Evaluate(Hit({0, 0, 2}), KvVector3(7, 7, 7), c);
  EXPECT_EQ(field.lastColorIn, KvVector3(0.5, 0.5, 0.5));
  EXPECT_EQ(c, KvVector3(0, 0, 2));
  // Displace and Bump are the sub-pattern's, inside and outside.
  for (KvVector3 q : {KvVector3(0, 0, 0), KvVector3(3, 3, 3)}) {
    EXPECT_EQ(p.Displace(Hit(q), c), q + KvVector3(0, 0, 1));
    EXPECT_EQ(p.Bump(Hit(q), c), KvVector3(1, 0, 0));
  }

  // Without a sub-pattern: the base value and colour, the hit point, the
  // normal.
  KvCachePattern bare(nullptr);
  bare.SetBaseValue(0.75);
  bare.Init();
  EXPECT_EQ(bare.Evaluate(Hit({0, 0, 0}), 3.0, v), 0.75);
  EXPECT_EQ(bare.Evaluate(Hit({0, 0, 0}), KvVector3(3, 3, 3), c), KvVector3(1, 1, 1));
  EXPECT_EQ(bare.Displace(Hit({1, 2, 3}), c), KvVector3(1, 2, 3));
  EXPECT_EQ(bare.Bump(Hit({1, 2, 3}, {0, 1, 0}), c), KvVector3(0, 1, 0));
}

#ifdef __SANITIZE_ADDRESS__
// The address sanitizer would end the process on an impossible allocation:
// here it gives a null pointer, as the plain allocator does, so the refusal
// below is checked in the sanitizer build too.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }
#endif

TEST_F(Cache, GridsThatCannotBeHadLeaveEvaluationDirect) {
  Field field;
  KvCachePattern *p = Make<KvCachePattern>("cache", Args());
  p->SetPattern(&field, 1L << 52, 1024);
  p->Init();
  EXPECT_EQ(p->scalar.flags, nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "not enough memory for the cache grids");
  EXPECT_EQ(locations[0], "KvCachePattern::Init()");
  double v;
  p->Evaluate(Hit({0.1, 0.2, 0.3}), 0.0, v);
  EXPECT_EQ(v, Field::At({0.1, 0.2, 0.3}));
  EXPECT_EQ(field.scalarCalls, 1);
}

TEST_F(Cache, Factory) {
  long a = scene.NewPattern("tint", Args());
  long b = scene.NewPattern("tint", Args());
  KvCachePattern *p = Make<KvCachePattern>(
      "cache", Args("pattern", a, 16L, 8L, "bounds", KvVector3(0, 0, 0), KvVector3(1, 2, 3),
                    "basevalue", 0.5, "basevalue", KvVector3(0.1, 0.2, 0.3)));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(p->pattern, scene.GetPattern(a));
  EXPECT_EQ(p->scalarBudget, 16);
  EXPECT_EQ(p->colorBudget, 8);
  EXPECT_EQ(p->lower, KvVector3(0, 0, 0));
  EXPECT_EQ(p->upper, KvVector3(1, 2, 3));
  EXPECT_EQ(p->baseValue, 0.5);
  EXPECT_EQ(p->baseColor, KvVector3(0.1, 0.2, 0.3));

  struct Case {
    KvArgList args;
    KvPattern *pattern;
    long scalar, colour;
    std::vector<std::string> expected;
  } cases[] = {
      {Args("pattern", a, 16L), scene.GetPattern(a), 16, 1024, {}},
      // A later one-int form resets both budgets.
      {Args("pattern", a, 16L, 8L, "pattern", b), scene.GetPattern(b), 1024, 1024, {}},
      {Args("pattern", 99L, 16L, 8L),
       nullptr,
       1024,
       1024,
       {"bad pattern handle 99 for \"pattern\" parameter"}},
      {Args("pattern", 0.5),
       nullptr,
       1024,
       1024,
       {"wrong type for \"pattern\" parameter", "wrong type for parameter id"}},
      {Args("bounds", KvVector3(0, 0, 0)),
       nullptr,
       1024,
       1024,
       {"wrong type for \"bounds\" parameter", "wrong type for parameter id"}},
      {Args("basevalue", 1L),
       nullptr,
       1024,
       1024,
       {"wrong type for \"basevalue\" parameter", "wrong type for parameter id"}},
      {Args("Pattern", a),
       nullptr,
       1024,
       1024,
       {"unknown parameter Pattern\n", "wrong type for parameter id"}},
  };
  for (const Case &c : cases) {
    messages.clear();
    locations.clear();
    KvCachePattern *q = Make<KvCachePattern>("cache", c.args);
    EXPECT_EQ(q->pattern, c.pattern);
    EXPECT_EQ(q->scalarBudget, c.scalar);
    EXPECT_EQ(q->colorBudget, c.colour);
    EXPECT_EQ(q->lower, KvVector3(-1, -1, -1));
    EXPECT_EQ(q->baseValue, 1.0);
    EXPECT_EQ(messages, c.expected);
    for (const std::string &l : locations)
      EXPECT_EQ(l, "KvCachePatternFactory::Create()");
  }
}
