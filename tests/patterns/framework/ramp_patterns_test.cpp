// Pattern and material ramps, "gradient" and "blend": the worked lookups,
// the material ramp's margin, every ramp form and the bad lists.
#include <cmath>

#include "materials/material.h"
#include "pattern_fixture.h"
#include "patterns/framework/blend.h"
#include "patterns/framework/gradient.h"
#include "patterns/framework/pattern_gradients.h"

using namespace kvpat;

namespace {

// A pattern with fixed answers that counts its calls and keeps the last
// incoming value it was given.
struct Fixed : KvPattern {
  double value;
  KvVector3 color, point, normal;
  int calls = 0;
  double lastIn = 0;
  Fixed(KvScene *scene, double v, KvVector3 c = {}, KvVector3 p = {}, KvVector3 n = {})
      : KvPattern(scene), value(v), color(c), point(p), normal(n) {}
  double &Evaluate(const KvNode &, double in, double &out) override {
    calls++;
    lastIn = in;
    return out = value;
  }
  KvVector3 &Evaluate(const KvNode &, KvVector3, KvVector3 &out) override {
    calls++;
    return out = color;
  }
  KvVector3 &Displace(const KvNode &, KvVector3 &out) override { return out = point; }
  KvVector3 &Bump(const KvNode &, KvVector3 &out) override { return out = normal; }
};

// A material with a fixed colour and alpha that records the material of
// the hits it shades.
struct Shade : KvMaterial {
  KvVector3 color;
  double alpha;
  bool setsAlpha;
  int calls = 0;
  KvMaterial *seen = nullptr;
  Shade(KvVector3 c, double a, bool sets = true)
      : KvMaterial(nullptr), color(c), alpha(a), setsAlpha(sets) {}
  KvVector3 &Light(const KvNode &node, KvVector3 &c, double &a, long) override {
    calls++;
    seen = node.material;
    if (setsAlpha)
      a = alpha;
    return c = color;
  }
  KvVector3 &Diffuse(const KvNode &, KvVector3 &c, long) override { return c = color * 0.5; }
  KvVector3 &Shadow(const KvNode &, KvVector3 in, KvVector3 &out, long) override {
    return out = KvVector3(in.x * color.x, in.y * color.y, in.z * color.z);
  }
  KvVector3 &Displace(const KvNode &node, KvVector3 &p) override { return p = node.point + color; }
  KvVector3 &Bump(const KvNode &, KvVector3 &n) override { return n = color; }
  void GetProperty(char *name, const KvNode &, double &v) override {
    if (std::string(name) == "kd")
      v = alpha;
  }
};

void ExpectNear(const KvVector3 &a, const KvVector3 &b) {
  EXPECT_NEAR(a.x, b.x, 1e-12);
  EXPECT_NEAR(a.y, b.y, 1e-12);
  EXPECT_NEAR(a.z, b.z, 1e-12);
}

using RampPatterns = PatternTest;

}  // namespace

TEST(PatternGradient, BlendsBothNeighboursAtEveryPosition) {
  Fixed a(nullptr, 1.0, {1, 0, 0}, {1, 0, 0}, {0, 0, 1});
  Fixed b(nullptr, 3.0, {0, 0, 1}, {3, 0, 0}, {0, 1, 0});
  KvPatternGradient r;
  KvNode node = Hit({5, 6, 7}, {0, 0, 2});
  double v;
  KvVector3 c;
  EXPECT_EQ(r.Evaluate(0.5, node, 0.7, v), 0.7);
  EXPECT_EQ(r.Evaluate(0.5, node, KvVector3(1, 2, 3), c), KvVector3(1, 2, 3));
  EXPECT_EQ(r.Displace(0.5, node, c), KvVector3(5, 6, 7));
  EXPECT_EQ(r.Bump(0.5, node, c), KvVector3(0, 0, 2));

  r.SetEntry(1.0, &b);
  r.SetEntry(0.0, &a);
  struct {
    double t, value;
  } cases[] = {{0.0005, 0.9995 * 1 + 0.0005 * 3},
               {0.5, 2.0},
               {0.9995, 0.0005 * 1 + 0.9995 * 3},
               {-1.0, 1.0},
               {0.0, 1.0},
               {1.0, 3.0},
               {2.0, 3.0},
               {NAN, 1.0}};
  for (const auto &k : cases) {
    EXPECT_NEAR(r.Evaluate(k.t, node, 0.7, v), k.value, 1e-12) << k.t;
    double w = (k.value - 1.0) / 2.0;
    ExpectNear(r.Evaluate(k.t, node, KvVector3(9, 9, 9), c), KvVector3(1 - w, 0, w));
    ExpectNear(r.Displace(k.t, node, c), KvVector3(k.value, 0, 0));
    ExpectNear(r.Bump(k.t, node, c), KvVector3(0, w, 1 - w));
  }
  // Inside the ramp both are evaluated, even on a key where the second
  // weighs 0; each sees the caller's incoming value.
  a.calls = b.calls = 0;
  r.SetEntry(0.5, &a, &b);
  EXPECT_EQ(r.Evaluate(0.5, node, 0.25, v), 3.0);
  EXPECT_EQ(a.calls + b.calls, 2);
  EXPECT_EQ(b.lastIn, 0.25);
  // A key without a pattern passes the incoming value through.
  KvPatternGradient holes;
  holes.SetEntry(0.0, nullptr);
  holes.SetEntry(1.0, &b);
  EXPECT_NEAR(holes.Evaluate(0.25, node, 1.0, v), 0.75 * 1.0 + 0.25 * 3.0, 1e-12);
  EXPECT_EQ(holes.Displace(-1, node, c), KvVector3(5, 6, 7));
}

TEST(MaterialGradient, ShadesOneMaterialNearAKeyAndBlendsBetween) {
  Shade a({1, 0, 0}, 0.2), b({0, 0, 1}, 0.6);
  Shade caller({0, 0, 0}, 0);
  KvMaterialGradient r;
  KvNode node = Hit({1, 1, 1});
  node.material = &caller;
  KvVector3 c(9, 9, 9);
  double alpha = 0.9;
  EXPECT_EQ(r.Light(0.5, node, c, alpha, 0), KvVector3(0, 0, 0));
  EXPECT_EQ(alpha, 0.9);
  EXPECT_EQ(r.Shadow(0.5, node, KvVector3(1, 2, 3), c, 0), KvVector3(1, 2, 3));
  double kd = 0.4;
  char name[] = "kd";
  r.GetProperty(0.5, name, node, kd);
  EXPECT_EQ(kd, 0.4);

  r.SetEntry(0.0, &a);
  r.SetEntry(1.0, &b);
  struct {
    double t;
    int aCalls, bCalls;
    double w;
  } cases[] = {{0.0005, 1, 0, 0.0}, {0.5, 1, 1, 0.5}, {0.9995, 0, 1, 1.0}, {0.001, 1, 0, 0.0},
               {0.999, 0, 1, 1.0},  {-3, 1, 0, 0.0},  {3, 0, 1, 1.0}};
  for (const auto &k : cases) {
    a.calls = b.calls = 0;
    r.Light(k.t, node, c, alpha, 0);
    EXPECT_EQ(a.calls, k.aCalls) << k.t;
    EXPECT_EQ(b.calls, k.bCalls) << k.t;
    ExpectNear(c, KvVector3(1 - k.w, 0, k.w));
    EXPECT_NEAR(alpha, 0.2 + 0.4 * k.w, 1e-12);
    ExpectNear(r.Diffuse(k.t, node, c, 0), KvVector3(1 - k.w, 0, k.w) * 0.5);
    ExpectNear(r.Shadow(k.t, node, KvVector3(2, 2, 2), c, 0), KvVector3(1 - k.w, 0, k.w) * 2);
    ExpectNear(r.Displace(k.t, node, c), KvVector3(2 - k.w, 1, 1 + k.w));
    ExpectNear(r.Bump(k.t, node, c), KvVector3(1 - k.w, 0, k.w));
    kd = 0.0;
    r.GetProperty(k.t, name, node, kd);
    EXPECT_NEAR(kd, 0.2 + 0.4 * k.w, 1e-12);
  }
  // Each material sees itself as the hit's material; the caller's hit keeps
  // its own.
  EXPECT_EQ(a.seen, &a);
  EXPECT_EQ(b.seen, &b);
  EXPECT_EQ(node.material, &caller);

  // Alpha left alone by one material blends from the caller's alpha; a
  // missing material shades like the base one (black, alpha untouched).
  Shade keeps({0, 1, 0}, 0, false);
  KvMaterialGradient mixed;
  mixed.SetEntry(0.0, &keeps);
  mixed.SetEntry(1.0, &b);
  alpha = 1.0;
  mixed.Light(0.5, node, c, alpha, 0);
  EXPECT_NEAR(alpha, 0.8, 1e-12);
  KvMaterialGradient holes;
  holes.SetEntry(0.0, nullptr);
  holes.SetEntry(1.0, &b);
  alpha = 1.0;
  ExpectNear(holes.Light(0.5, node, c, alpha, 0), KvVector3(0, 0, 0.5));
  EXPECT_NEAR(alpha, 0.8, 1e-12);
  ExpectNear(holes.Shadow(0.25, node, KvVector3(4, 4, 4), c, 0), KvVector3(3, 3, 4));
}

TEST_F(RampPatterns, GradientLooksUpTheDrivingValue) {
  Make("tint", Args("value", 0.25));  // 0
  KvGradientPattern *g = Make<KvGradientPattern>(
      "gradient",
      Args("pattern", 0L, "value", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, "color", Floats({0.0, 1.0}),
           Colors({{1, 0, 0}, {0, 0, 1}}), "depth", 0.0, 1.0, 1.0, 1.0, 1.0, 1.0));
  KvNode node = Hit({1, 2, 3}, {0, 0, 2});
  double v;
  KvVector3 c;
  EXPECT_EQ(g->Evaluate(node, 9.0, v), 0.25);
  EXPECT_EQ(g->Evaluate(node, KvVector3(9, 9, 9), c), KvVector3(0.75, 0, 0.25));
  ExpectNear(g->Displace(node, c), KvVector3(1, 2, 3.1));
  EXPECT_EQ(g->Bump(node, c), KvVector3(0, 0, 2));
  EXPECT_TRUE(messages.empty());

  // A lone "depth" float is the amount; without depth keys nothing moves.
  KvGradientPattern *amount = Make<KvGradientPattern>("gradient", Args("depth", 0.5));
  EXPECT_EQ(amount->amount, 0.5);
  EXPECT_EQ(amount->depth.count, 0);
  EXPECT_EQ(amount->Displace(node, c), KvVector3(1, 2, 3));
  EXPECT_EQ(amount->Evaluate(node, 0.3, v), 0.0);
  EXPECT_EQ(amount->Evaluate(node, KvVector3(1, 1, 1), c), KvVector3(0, 0, 0));

  // The driving pattern gets 1.0; without one the position is 1.0.
  Fixed driver(nullptr, 0.5);
  KvGradientPattern direct(nullptr);
  direct.SetPattern(&driver);
  direct.SetValue(0.0, 0.0);
  direct.SetValue(2.0, 4.0);
  EXPECT_EQ(direct.Evaluate(node, 7.0, v), 1.0);
  EXPECT_EQ(driver.lastIn, 1.0);
  direct.SetPattern(nullptr);
  EXPECT_EQ(direct.Evaluate(node, 7.0, v), 2.0);
}

TEST_F(RampPatterns, BlendWeighsTheNeighbouringPatterns) {
  Fixed a(nullptr, 1.0, {1, 0, 0}, {1, 0, 0}, {0, 0, 1});
  Fixed b(nullptr, 3.0, {0, 0, 1}, {3, 0, 0}, {0, 1, 0});
  Fixed driver(nullptr, 0.25);
  KvBlendPattern blend(nullptr);
  blend.SetPattern(&driver);
  KvNode node = Hit({5, 6, 7}, {0, 0, 2});
  double v;
  KvVector3 c;
  // Empty: pass-through, the driving pattern still asked.
  EXPECT_EQ(blend.Evaluate(node, 0.7, v), 0.7);
  EXPECT_EQ(blend.Bump(node, c), KvVector3(0, 0, 2));
  EXPECT_EQ(driver.calls, 2);

  blend.SetGradient(0.0, &a);
  blend.SetGradient(1.0, &b);
  EXPECT_EQ(blend.Evaluate(node, 0.7, v), 0.75 * 1 + 0.25 * 3);
  ExpectNear(blend.Evaluate(node, KvVector3(), c), KvVector3(0.75, 0, 0.25));
  ExpectNear(blend.Displace(node, c), KvVector3(1.5, 0, 0));
  ExpectNear(blend.Bump(node, c), KvVector3(0, 0.25, 0.75));
  driver.value = -1;
  EXPECT_EQ(blend.Evaluate(node, 0.7, v), 1.0);
  driver.value = 1;
  EXPECT_EQ(blend.Evaluate(node, 0.7, v), 3.0);
}

TEST_F(RampPatterns, EveryRampFormGivesTheSameLookupsInGradientAndBlend) {
  for (double value : {0.0, 0.5, 1.0, 2.0})
    Make("tint", Args("value", value, "color", KvVector3(value, 1, 0)));  // 0 .. 3
  KvArgList list01;
  list01.Add(KvArgType(Args(0.0, 0L)));
  list01.Add(KvArgType(Args(0.5, 1L, 2L)));
  list01.Add(KvArgType(Args(1.0, 3L)));
  KvArgList blendForms[] = {
      Args("gradient", 0.0, 0L, 0L, 0.5, 1L, 2L, 1.0, 3L, 3L),
      Args("gradient", Floats({0.0, 0.5, 1.0}), Ints({0, 1, 3}), Ints({0, 2, 3})),
      Args("gradient", list01),
  };
  KvArgList valueList;
  valueList.Add(KvArgType(Args(0.0, 0.0)));
  valueList.Add(KvArgType(Args(0.5, 0.5, 1.0)));
  valueList.Add(KvArgType(Args(1.0, 2.0)));
  KvArgList gradientForms[] = {
      Args("value", 0.0, 0.0, 0.0, 0.5, 0.5, 1.0, 1.0, 2.0, 2.0),
      Args("value", Floats({0.0, 0.5, 1.0}), Floats({0.0, 0.5, 2.0}), Floats({0.0, 1.0, 2.0})),
      Args("value", valueList),
  };
  long driver = scene.NewPattern("tint", Args("value", 0.0));
  KvNode node = Hit({0, 0, 0});
  for (int f = 0; f < 3; f++) {
    KvBlendPattern *blend = Make<KvBlendPattern>("blend", blendForms[f]);
    KvGradientPattern *grad = Make<KvGradientPattern>("gradient", gradientForms[f]);
    Fixed t(nullptr, 0);
    blend->SetPattern(&t);
    grad->SetPattern(&t);
    for (double pos : {-0.5, 0.0, 0.25, 0.5, 0.75, 1.0, 1.5}) {
      t.value = pos;
      double bv, gv;
      blend->Evaluate(node, 9.0, bv);
      grad->Evaluate(node, 9.0, gv);
      EXPECT_NEAR(bv, gv, 1e-12) << f << " " << pos;
    }
  }
  // A two-array "gradient" followed by "pattern": both applied.
  KvBlendPattern *two = Make<KvBlendPattern>(
      "blend", Args("gradient", Floats({0.0, 1.0}), Ints({0, 3}), "pattern", driver));
  EXPECT_EQ(two->gradient.count, 2);
  EXPECT_EQ(two->pattern, scene.GetPattern(driver));
  EXPECT_TRUE(messages.empty());
}

TEST_F(RampPatterns, BadListsAreReportedWhereTheSpecSaysAndResume) {
  Make("tint", KvArgList());  // 0
  KvArgList bad;
  bad.Add(KvArgType(1.0));                    // not a list
  bad.Add(KvArgType(Args(0.5, 1.0)));         // wrong kinds (value float)
  bad.Add(KvArgType(Args(0.5, 0L, 0L, 0L)));  // four entries
  bad.Add(KvArgType(Args(0.25, 0L)));         // good
  KvBlendPattern *blend = Make<KvBlendPattern>(
      "blend", Args("gradient", bad, "gradient", 0.0, 0L, "pattern", 0L, "gradient", 0.5, 7L, 0L));
  EXPECT_EQ(blend->gradient.count, 1);
  EXPECT_EQ(blend->pattern, scene.GetPattern(0));
  std::vector<std::string> expected = {"wrong type in \"gradient\" list",
                                       "wrong types in \"gradient\" list",
                                       "wrong list size in \"gradient\" list",
                                       "wrong type for \"gradient\" parameter",
                                       "wrong type for parameter id",
                                       "wrong type for parameter id",
                                       "bad pattern handle 7 for \"gradient\" parameter"};
  EXPECT_EQ(messages, expected);
  for (const std::string &l : locations)
    EXPECT_EQ(l, "KvBlendPatternFactory::Create()");

  messages.clear();
  locations.clear();
  KvArgList values;
  values.Add(KvArgType(Args(0.5, 1L)));
  values.Add(KvArgType(Args(0.5, 1.0, 1.0, 1.0)));
  values.Add(KvArgType(Args(1.0, 1.0)));
  KvGradientPattern *g = Make<KvGradientPattern>(
      "gradient", Args("value", values, "color", 0.0, KvVector3(1, 0, 0), "pattern", 1.5));
  EXPECT_EQ(g->value.count, 1);
  expected = {"wrong types in \"value\" list",      "wrong list size in \"value\" list",
              "wrong type for \"color\" parameter", "wrong type for parameter id",
              "wrong type for parameter id",        "wrong type for \"pattern\" parameter",
              "wrong type for parameter id"};
  EXPECT_EQ(messages, expected);
  for (const std::string &l : locations)
    EXPECT_EQ(l, "KvGradientPatternFactory::Create()");
}
