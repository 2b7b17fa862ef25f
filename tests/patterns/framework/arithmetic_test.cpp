// Pattern arithmetic: the two-operand family ("add" .. "less-than"), "not"
// and "intensity", "gain" and "gamma", with their worked values and the
// reports of their factories.
#include <cmath>
#include <limits>

#include "materials/standard_integrator.h"
#include "pattern_fixture.h"
#include "patterns/framework/div.h"
#include "patterns/framework/gain.h"
#include "patterns/framework/gamma.h"
#include "patterns/framework/mod.h"
#include "patterns/framework/tint.h"

using namespace kvpat;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Arithmetic : PatternTest {
  // A constant pattern's handle.  The values are set after creation: the
  // factory refuses a NaN, which an operand can still yield when rendering.
  long Tint(double value, KvVector3 color = {}) {
    long h = scene.NewPattern("tint", Args());
    auto *tint = dynamic_cast<KvTintPattern *>(scene.GetPattern(h));
    tint->SetValue(value);
    tint->SetColor(color);
    return h;
  }
  double Scalar(const char *type, double a, double b) {
    KvPattern *p = Make(type, Args("patterns", Tint(a), Tint(b)));
    double out;
    return p->Evaluate(Hit({0, 0, 0}), 0.0, out);
  }
  KvVector3 Colour(const char *type, KvVector3 a, KvVector3 b) {
    KvPattern *p = Make(type, Args("patterns", Tint(0, a), Tint(0, b)));
    KvVector3 out;
    return p->Evaluate(Hit({0, 0, 0}), KvVector3(), out);
  }
  // The same operation in the scalar form and in each colour channel.
  void ExpectBoth(const char *type, double a, double b, double scalar, double channel) {
    double s = Scalar(type, a, b);
    KvVector3 c = Colour(type, {a, 1, 1}, {b, 1, 1});
    ExpectValue(s, scalar, type, a, b);
    ExpectValue(c.x, channel, type, a, b);
  }
  static void ExpectValue(double got, double want, const char *type, double a, double b) {
    if (std::isnan(want))
      EXPECT_TRUE(std::isnan(got)) << type << " " << a << " " << b;
    else
      EXPECT_DOUBLE_EQ(got, want) << type << " " << a << " " << b;
  }
};

}  // namespace

TEST_F(Arithmetic, SumsDifferencesProductsAndComparisonsPerChannel) {
  EXPECT_EQ(Scalar("add", 2, 0.5), 2.5);
  EXPECT_EQ(Scalar("sub", 2, 0.5), 1.5);
  EXPECT_EQ(Scalar("mul", 2, 0.5), 1.0);
  EXPECT_EQ(Colour("add", {1, 2, 3}, {0.5, 0, -1}), KvVector3(1.5, 2, 2));
  EXPECT_EQ(Colour("mul", {1, 2, 3}, {0.5, 0, -1}), KvVector3(0.5, 0, -3));
  EXPECT_EQ(Colour("greater-than", {1, 0, 5}, {0, 0, 6}), KvVector3(1, 0, 0));
  EXPECT_EQ(Colour("less-than", {1, 0, 5}, {0, 0, 6}), KvVector3(0, 0, 1));
  EXPECT_EQ(Scalar("greater-than", 2, 2), 0.0);
  EXPECT_EQ(Scalar("less-than", 2, 2), 0.0);
  EXPECT_EQ(Scalar("less-than", 1, 2), 1.0);
  EXPECT_EQ(Scalar("greater-than", kNaN, 2), 0.0);
  EXPECT_EQ(Scalar("less-than", kNaN, 2), 0.0);
  // One handle twice.
  long t = Tint(0.3, {1, 2, 3});
  KvPattern *self = Make("sub", Args("patterns", t, t));
  double v;
  KvVector3 c;
  EXPECT_EQ(self->Evaluate(Hit({0, 0, 0}), 0, v), 0.0);
  EXPECT_EQ(self->Evaluate(Hit({0, 0, 0}), KvVector3(), c), KvVector3(0, 0, 0));
  // Combinators displace and bump nothing.
  EXPECT_EQ(self->Displace(Hit({1, 2, 3}, {0, 1, 0}), c), KvVector3(1, 2, 3));
  EXPECT_EQ(self->Bump(Hit({1, 2, 3}, {0, 1, 0}), c), KvVector3(0, 1, 0));
  EXPECT_TRUE(messages.empty());
}

TEST_F(Arithmetic, DivisionGuardsItsDivisor) {
  struct {
    double b, scalar, channel;
  } cases[] = {{0.0, 2e8, 2e8},     {-0.0, 2e8, 2e8},  {-5e-9, -2e8, -2e8}, {1e-8, 2e8, 2e8},
               {-1e-8, -2e8, -2e8}, {kNaN, 2e8, kNaN}, {4.0, 0.5, 0.5},     {-4.0, -0.5, -0.5}};
  for (const auto &k : cases)
    ExpectBoth("div", 2.0, k.b, k.scalar, k.channel);
  KvVector3 q = Colour("div", {1, 1, 1}, {0, 2, -1e-9});
  EXPECT_DOUBLE_EQ(q.x, 1e8);
  EXPECT_DOUBLE_EQ(q.y, 0.5);
  EXPECT_DOUBLE_EQ(q.z, -1e8);
  EXPECT_EQ(KvDivisor(kNaN), 1e-8);
  EXPECT_TRUE(std::isnan(KvChannelDivisor(kNaN)));
}

TEST_F(Arithmetic, RemainderCases) {
  struct {
    double a, d, r;
  } cases[] = {{7, 3, 1},   {-1, 3, 2},      {-3, 3, 0},      {6, 3, 0},
               {3, 3, 3},   {5, -3, 2},      {-1, -3, -4},    {-5, -3, -5},
               {-6, -3, 0}, {kNaN, 3, kNaN}, {kNaN, -3, kNaN}};
  for (const auto &k : cases)
    ExpectBoth("mod", k.a, k.d, k.r, k.r);
  // Quotients beyond the 32-bit range stay defined.
  EXPECT_DOUBLE_EQ(KvRemainder(1e12 + 1, 2), 1);
  EXPECT_DOUBLE_EQ(KvRemainder(-1e12 - 1, 2), 1);
  // A NaN divisor: the scalar form guards it, the colour form passes it on.
  ExpectBoth("mod", 2.5, kNaN, KvRemainder(2.5, 1e-8), kNaN);
  ExpectBoth("mod", 2.5, 0.0, KvRemainder(2.5, 1e-8), KvRemainder(2.5, 1e-8));
}

TEST_F(Arithmetic, NotAndIntensity) {
  long c = Tint(0.25, {0.25, 1, 1.5});
  KvPattern *inv = Make("not", Args("pattern", c));
  long invHandle = scene.GetPatternCount() - 1;
  KvPattern *back = Make("not", Args("pattern", invHandle));
  KvNode node = Hit({0, 0, 0});
  double v;
  KvVector3 out;
  EXPECT_EQ(inv->Evaluate(node, 0, v), 0.75);
  EXPECT_EQ(inv->Evaluate(node, KvVector3(), out), KvVector3(0.75, 0, -0.5));
  EXPECT_EQ(back->Evaluate(node, KvVector3(), out), KvVector3(0.25, 1, 1.5));

  KvPattern *mean = Make("intensity", Args("pattern", Tint(9, {0.25, 0.5, 0.75})));
  EXPECT_EQ(mean->Evaluate(node, 0, v), 0.5);
  EXPECT_EQ(mean->Evaluate(node, KvVector3(), out), KvVector3(0.5, 0.5, 0.5));
  // Over a pass-through operand the scalar form returns its incoming value.
  KvPattern *grey = Make("intensity", Args("pattern", scene.NewPattern("identity", KvArgList())));
  EXPECT_NEAR(grey->Evaluate(node, 0.3, v), 0.3, 1e-15);
  // No operand: the base pattern's pass-through.
  KvPattern *bare = Make("not", KvArgList());
  EXPECT_EQ(bare->Evaluate(node, 0.25, v), 0.75);
  EXPECT_TRUE(messages.empty());
}

TEST_F(Arithmetic, FactoryReportsAndResumes) {
  long a = Tint(1), b = Tint(2);
  KvPattern *p =
      Make("add", Args("patterns", a, 1.5, "patterns", b, a, "patterns", a, 99L, "Patterns"));
  double v;
  EXPECT_EQ(p->Evaluate(Hit({0, 0, 0}), 0, v), 3.0);
  std::vector<std::string> expected = {"wrong type for \"patterns\" parameter",
                                       "wrong type for parameter id", "wrong type for parameter id",
                                       "bad pattern handle 99 for \"patterns\" parameter",
                                       "unknown parameter Patterns\n"};
  EXPECT_EQ(messages, expected);
  for (const std::string &l : locations)
    EXPECT_EQ(l, "KvAddPatternFactory::Create()");

  messages.clear();
  locations.clear();
  Make("intensity", Args("pattern", 0.5, "patterns", a, "pattern"));
  expected = {"wrong type for \"pattern\" parameter", "wrong type for parameter id",
              "unknown parameter patterns\n", "wrong type for parameter id",
              "wrong type for \"pattern\" parameter"};
  EXPECT_EQ(messages, expected);
  EXPECT_EQ(locations.back(), "KvIntensityPatternFactory::Create()");

  // Without operands the family passes the incoming value to both sides.
  KvPattern *bare = Make("mul", KvArgList());
  EXPECT_EQ(bare->Evaluate(Hit({0, 0, 0}), 3.0, v), 9.0);
}

TEST_F(Arithmetic, GainCurve) {
  struct {
    double gain, v, out;
  } cases[] = {{0.5, 0.25, 0.25},     {0.5, 0.75, 0.75}, {0.8, 0.1, 0.011913}, {0.8, 0.9, 0.988087},
               {0.25, 0.1, 0.256372}, {0.3, 0.25, 0.35}, {0.3, 0.75, 0.65},    {0.3, 0.0, 0.0},
               {0.3, 1.0, 1.0},       {0.3, 0.5, 0.5},   {0.0, 0.1, 0.5},      {0.0, 0.9, 0.5},
               {1.0, 0.49, 0.0},      {1.0, 0.5, 1.0},   {-1.0, 0.1, 0.5},     {-1.0, 1.0, 0.5},
               {2.0, 0.1, 0.0},       {2.0, 0.0, 0.0},   {2.0, 0.9, 1.0}};
  for (const auto &k : cases) {
    long sub = Tint(k.v, {k.v, k.v, k.v});
    KvPattern *g = Make("gain", Args("pattern", sub, "gain", k.gain));
    double v;
    KvVector3 c;
    EXPECT_NEAR(g->Evaluate(Hit({0, 0, 0}), 0, v), k.out, 5e-7) << k.gain << " " << k.v;
    EXPECT_NEAR(g->Evaluate(Hit({0, 0, 0}), KvVector3(), c).y, k.out, 5e-7);
    EXPECT_TRUE(std::isfinite(v));
  }
  // The shared curve clamps its parameter for every user.
  EXPECT_EQ(KvBias(0.3, 1.5), 1.0);
  EXPECT_EQ(KvBias(0.3, -0.5), 0.0);
  EXPECT_TRUE(std::isfinite(KvGain(0.0, -3.0)));

  // An int "gain" names a pattern that receives the constant.
  long sub = Tint(0, {0.25, 0.5, 0.75});
  long id = scene.NewPattern("identity", KvArgList());
  KvGainPattern *viaPattern =
      Make<KvGainPattern>("gain", Args("pattern", sub, "gain", 0.8, "gain", id));
  KvGainPattern *constant = Make<KvGainPattern>("gain", Args("pattern", sub, "gain", 0.8));
  KvVector3 a, b;
  EXPECT_EQ(viaPattern->Evaluate(Hit({0, 0, 0}), KvVector3(), a),
            constant->Evaluate(Hit({0, 0, 0}), KvVector3(), b));
  EXPECT_EQ(viaPattern->gainPattern, scene.GetPattern(id));
  EXPECT_TRUE(messages.empty());
}

TEST_F(Arithmetic, GammaPower) {
  struct {
    double gamma, v, out;
  } cases[] = {{0.5, 0.5, 0.25}, {0.5, -0.5, 0.25},  {1.0, 0.3, 0.3},
               {2.0, 0.25, 0.5}, {2.0, -0.25, kNaN}, {0.0, 0.5, 0.0},
               {0.0, -2, 0.0},   {0.0, 1.0, 1.0},    {0.0, 3.0, 1.0}};
  for (const auto &k : cases) {
    KvPattern *g = Make("gamma", Args("pattern", Tint(k.v, {k.v, 0, 0}), "gamma", k.gamma));
    double v;
    KvVector3 c;
    g->Evaluate(Hit({0, 0, 0}), 0, v);
    g->Evaluate(Hit({0, 0, 0}), KvVector3(), c);
    for (double got : {v, c.x}) {
      if (std::isnan(k.out))
        EXPECT_TRUE(std::isnan(got));
      else
        EXPECT_DOUBLE_EQ(got, k.out) << k.gamma << " " << k.v;
    }
  }
  // Defaults, and no sub-pattern: the incoming value squared.
  KvPattern *bare = Make("gamma", KvArgList());
  double v;
  EXPECT_EQ(bare->Evaluate(Hit({0, 0, 0}), 0.5, v), 0.25);
  Make("gamma", Args("gamma", "two", "gain", 1.0));
  // A negative gamma would send a value of 0 to infinity: refused, the
  // default kept.
  KvPattern *negative = Make("gamma", Args("gamma", -1.0));
  EXPECT_EQ(negative->Evaluate(Hit({0, 0, 0}), 0.5, v), 0.25);
  EXPECT_EQ(negative->Evaluate(Hit({0, 0, 0}), 0.0, v), 0.0);
  std::vector<std::string> expected = {"wrong type for \"gamma\" parameter",
                                       "unknown parameter two\n", "unknown parameter gain\n",
                                       "wrong type for parameter id",
                                       "bad value for \"gamma\" parameter"};
  EXPECT_EQ(messages, expected);
  EXPECT_EQ(locations[0], "KvGammaPatternFactory::Create()");
}
