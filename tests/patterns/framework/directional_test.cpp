// "directional-ellipse" and "directional-ellipsoid": the blend by the view
// direction in the local or surface frame, the quarter turns, skew frames,
// colours and displacement, and the factories' forms and reports.
#include <cmath>
#include <string>

#include "pattern_fixture.h"
#include "patterns/framework/directional_ellipse.h"
#include "patterns/framework/directional_ellipsoid.h"
#include "scene/object.h"

using namespace kvpat;

namespace {

// A hit at the origin seen along `view`.
KvNode Seen(KvVector3 view, KvVector3 normal = {0, 0, 1}) {
  KvNode node = Hit({0, 0, 0}, normal);
  node.origin = -view;
  return node;
}

// An object with fixed tangents in u and v.
struct Tangents : KvObject {
  unsigned char surface;
  KvVector3 du, dv;
  Tangents(unsigned char s, KvVector3 u, KvVector3 v)
      : KvObject(nullptr), surface(s), du(u), dv(v) {}
  unsigned char IsSurface() const override { return surface; }
  void dUParametrize(double, double, KvVector3 &d) const override { d = du; }
  void dVParametrize(double, double, KvVector3 &d) const override { d = dv; }
};

// Answers its own number and logs its name and the incoming value.
std::vector<std::string> calls;
struct Logged : KvPattern {
  std::string name;
  double value;
  Logged(KvScene *scene, std::string n, double v) : KvPattern(scene), name(n), value(v) {}
  double &Evaluate(const KvNode &, double in, double &out) override {
    calls.push_back(name + " " + std::to_string(in));
    return out = value;
  }
};

using Directional = PatternTest;

}  // namespace

TEST_F(Directional, BlendsByTheViewInTheLocalFrame) {
  struct Case {
    const char *type;
    double alpha, beta;
    KvVector3 view;
    double expected;
  } cases[] = {
      {"directional-ellipse", 0, 0, {1, 0, 0}, 1.0},
      {"directional-ellipse", 0, 0, {-1, 0, 0}, 1.0},
      {"directional-ellipse", 0, 0, {0, 1, 0}, 0.0},
      {"directional-ellipse", 0, 0, {1, 1, 0}, 0.5},
      {"directional-ellipse", 0, 0, {0, 0, -1}, 1.0},
      {"directional-ellipse", 0, 0, {0, 1, -1}, 0.0},
      {"directional-ellipse", 1, 0, {1, 0, 0}, 0.0},
      {"directional-ellipse", 0, 1, {0, 1, 0}, 1.0},
      {"directional-ellipse", 0, 1, {0, 0, 1}, 0.0},
      {"directional-ellipse", 2, 0, {1, 0, 0}, 1.0},
      {"directional-ellipsoid", 0, 0, {1, 0, 0}, 1.0},
      {"directional-ellipsoid", 0, 0, {0, 1, 0}, 0.5},
      {"directional-ellipsoid", 0, 0, {1, 1, 0}, 0.75},
      {"directional-ellipsoid", 0, 0, {0, 0, -1}, 0.0},
      {"directional-ellipsoid", 0, 0, {0, 1, -1}, 0.25},
      {"directional-ellipsoid", 1, 0, {1, 0, 0}, 0.5},
      {"directional-ellipsoid", 0, 1, {0, 1, 0}, 0.0},
  };
  for (const Case &c : cases) {
    KvPattern *p = Make(c.type, Args("alpha", c.alpha, "beta", c.beta));
    double v;
    p->Evaluate(Seen(c.view), 2.0, v);
    EXPECT_NEAR(v, 2.0 * c.expected, 1e-12)
        << c.type << " " << c.alpha << " " << c.beta << " (" << c.view.x << ", " << c.view.y << ", "
        << c.view.z << ")";
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(Directional, DegenerateFramesAndViews) {
  // A zero frame, or a hit at the ray origin, gives l = 0: t = 1 and s = 1
  // exactly, so quantity 1.
  KvTransform zero;
  KvDirectionalEllipsePattern ellipse(nullptr);
  KvDirectionalEllipsoidPattern ellipsoid(nullptr);
  ellipse.lcs = ellipsoid.lcs = &zero;
  ellipse.SetAlpha(1.0);
  double v;
  EXPECT_EQ(ellipse.Evaluate(Seen({1, 0, 0}), 1.0, v), 0.0);
  EXPECT_EQ(ellipsoid.Evaluate(Seen({1, 0, 0}), 1.0, v), 0.5);
  ellipse.lcs = ellipsoid.lcs = nullptr;
  ellipse.SetValue(0.25, 0.75);
  EXPECT_EQ(ellipse.Evaluate(Seen({0, 0, 0}), 1.0, v), 0.75);
  EXPECT_EQ(ellipsoid.Evaluate(Seen({0, 0, 0}), 1.0, v), 0.5);

  // A skew frame (y onto (1, 1, 0)) seen along its third axis: |q.z| > 1,
  // taken as a view along the third axis instead of NaN.
  KvTransform skew;
  skew.Identity();
  skew(0, 1) = 1.0;
  scene.TransformBegin(skew);
  KvPattern *e = Make("directional-ellipse", Args("value", 0.25, 0.75));
  KvPattern *s = Make("directional-ellipsoid", Args("value", 0.25, 0.5, 0.75));
  scene.TransformEnd();
  EXPECT_EQ(e->Evaluate(Seen({0, 0, 1}), 1.0, v), 0.25);
  EXPECT_EQ(s->Evaluate(Seen({0, 0, 1}), 1.0, v), 0.75);
  // Off that axis the skew frame still blends: x is the first axis.
  EXPECT_NEAR(e->Evaluate(Seen({1, 0, 0}), 1.0, v), 0.25, 1e-12);
}

TEST_F(Directional, SurfaceFrame) {
  Tangents surface(1, {0, 2, 0}, {0, 0, 3}), flat(0, {0, 2, 0}, {0, 0, 3}),
      blank(1, {0, 0, 0}, {0, 0, 0});
  KvPattern *byDefault = Make("directional-ellipse", Args());
  KvPattern *local = Make("directional-ellipse", Args("coordinate-system", "local"));
  KvPattern *five = Make("directional-ellipse", Args("coordinate-system", 5L));
  KvPattern *named =
      Make("directional-ellipse", Args("coordinate-system", 1L, "coordinate-system", "surface"));
  EXPECT_TRUE(messages.empty());
  struct Case {
    KvPattern *pattern;
    KvObject *object;
    KvVector3 view;
    double expected;
  } cases[] = {
      // The tangents (0, 1, 0) and (0, 0, 1) are the first and second axes.
      {byDefault, &surface, {0, 1, 0}, 1.0},
      {byDefault, &surface, {0, 0, 1}, 0.0},
      {named, &surface, {0, 0, 1}, 0.0},
      // The local frame: x and y.
      {local, &surface, {0, 1, 0}, 0.0},
      {five, &surface, {1, 0, 0}, 1.0},
      // Not a surface, or no object: the local frame.
      {byDefault, &flat, {0, 1, 0}, 0.0},
      {byDefault, nullptr, {1, 0, 0}, 1.0},
      // A surface that fills in zero tangents: l = 0, quantity 1.
      {byDefault, &blank, {1, 0, 0}, 0.0},
  };
  for (const Case &c : cases) {
    KvNode node = Seen(c.view);
    node.object = c.object;
    double v;
    EXPECT_NEAR(c.pattern->Evaluate(node, 1.0, v), c.expected, 1e-12)
        << c.view.x << " " << c.view.y << " " << c.view.z;
  }
}

TEST_F(Directional, ColoursAndDisplacement) {
  KvPattern *e = Make("directional-ellipse", Args());
  KvPattern *s = Make("directional-ellipsoid", Args());
  KvVector3 c;
  EXPECT_EQ(e->Evaluate(Seen({1, 0, 0}), KvVector3(2, 2, 2), c), KvVector3(2, 2, 2));
  EXPECT_EQ(e->Evaluate(Seen({0, 1, 0}), KvVector3(2, 2, 2), c), KvVector3(0, 0, 0));
  EXPECT_EQ(s->Evaluate(Seen({1, 0, 0}), KvVector3(1, 1, 1), c), KvVector3(1, 1, 1));
  EXPECT_EQ(s->Evaluate(Seen({0, 1, 0}), KvVector3(1, 1, 1), c), KvVector3(0.5, 0.5, 0.5));
  EXPECT_EQ(s->Evaluate(Seen({0, 0, 1}), KvVector3(1, 1, 1), c), KvVector3(0, 0, 0));

  KvNode along3 = Seen({0, 0, -1}, {0, 0, 2}), along1 = Seen({1, 0, 0}, {0, 0, 2});
  along3.point = along1.point = KvVector3(1, 2, 3);
  along3.origin = along3.point + KvVector3(0, 0, 1);
  along1.origin = along1.point - KvVector3(1, 0, 0);
  EXPECT_EQ(s->Displace(along3, c), KvVector3(1, 2, 3));
  EXPECT_NEAR(s->Displace(along1, c).z, 3.1, 1e-15);
  EXPECT_EQ(c.x, 1.0);
  KvNode flat = along1;
  flat.normal = KvVector3(0, 0, 0);
  EXPECT_EQ(e->Displace(flat, c), KvVector3(1, 2, 3));
  EXPECT_EQ(e->Bump(along1, c), KvVector3(0, 0, 2));
}

TEST_F(Directional, QuantitiesAsPatterns) {
  Logged a(nullptr, "a", 0.2), b(nullptr, "b", 0.6), c(nullptr, "c", 0.0), d(nullptr, "d", 1.0);
  // Through the factory, handles set only the patterns: the constants stay
  // as their inputs.
  long h0 = scene.NewPattern("tint", Args()), h1 = scene.NewPattern("tint", Args());
  KvDirectionalEllipsePattern *e = Make<KvDirectionalEllipsePattern>(
      "directional-ellipse", Args("value", h0, h1, "alpha", h1, "beta", h0));
  EXPECT_EQ(e->value[0], 1.0);
  EXPECT_EQ(e->value[1], 0.0);
  EXPECT_EQ(e->valuePattern[1], scene.GetPattern(h1));
  EXPECT_EQ(e->alpha, 0.0);
  EXPECT_EQ(e->alphaPattern, scene.GetPattern(h1));
  EXPECT_EQ(e->betaPattern, scene.GetPattern(h0));
  e->SetValue(&a, &b);
  e->SetAlpha(&c);
  e->SetBeta(&d);
  calls.clear();
  double v;
  // beta 1 (from pattern d) tilts the view along y onto the third axis.
  EXPECT_EQ(e->Evaluate(Seen({0, 1, 0}), 1.0, v), 0.2);
  std::vector<std::string> order = {"a 1.000000", "b 0.000000", "c 0.000000", "d 0.000000"};
  EXPECT_EQ(calls, order);

  KvDirectionalEllipsoidPattern *s = Make<KvDirectionalEllipsoidPattern>(
      "directional-ellipsoid",
      Args("color", KvVector3(1, 0, 0), KvVector3(0, 1, 0), KvVector3(0, 0, 1)));
  s->SetDepth(&a, &b, &c);
  calls.clear();
  KvVector3 p;
  s->Displace(Seen({1, 0, 0}), p);
  EXPECT_NEAR(p.z, 0.2, 1e-15);
  order = {"a 0.100000", "b 0.500000", "c 0.000000"};
  EXPECT_EQ(calls, order);
  EXPECT_EQ(s->Evaluate(Seen({0, 1, 0}), KvVector3(1, 1, 1), p), KvVector3(0, 1, 0));
  EXPECT_TRUE(messages.empty());
}

TEST_F(Directional, FactoryReports) {
  scene.NewPattern("tint", Args());
  for (const char *type : {"directional-ellipse", "directional-ellipsoid"}) {
    std::string location = std::string(type) == "directional-ellipse"
                               ? "KvDirectionalEllipsePatternFactory::Create()"
                               : "KvDirectionalEllipsoidPatternFactory::Create()";
    for (const char *name : {"color", "value", "depth", "alpha", "beta", "coordinate-system"}) {
      messages.clear();
      locations.clear();
      scene.NewPattern(type, Args(name, KvVector2(1, 2)));
      std::vector<std::string> expected = {"wrong type for \"" + std::string(name) + "\" parameter",
                                           "wrong type for parameter id"};
      EXPECT_EQ(messages, expected) << type;
      for (const std::string &l : locations)
        EXPECT_EQ(l, location);
    }
  }

  // Mixed kinds, a short list, a bad handle, an unknown system name.
  messages.clear();
  auto *e = Make<KvDirectionalEllipsePattern>(
      "directional-ellipse",
      Args("value", 0.5, 0L, "value", 0L, 99L, "coordinate-system", "Local", "alpha", 0.5));
  std::vector<std::string> expected = {"wrong type for \"value\" parameter",
                                       "wrong type for parameter id", "wrong type for parameter id",
                                       "bad pattern handle 99 for \"value\" parameter",
                                       "wrong type for \"coordinate-system\" parameter"};
  EXPECT_EQ(messages, expected);
  EXPECT_EQ(e->value[0], 1.0);
  EXPECT_EQ(e->valuePattern[0], nullptr);
  EXPECT_EQ(e->valuePattern[1], nullptr);
  EXPECT_EQ(e->coordinateSystem, 0);
  // Reading resumed behind "Local".
  EXPECT_EQ(e->alpha, 0.5);

  messages.clear();
  auto *s = Make<KvDirectionalEllipsoidPattern>("directional-ellipsoid",
                                                Args("value", 0.2, 0.4, 0.6, "value", 1.0, 2.0));
  expected = {"wrong type for \"value\" parameter", "wrong type for parameter id",
              "wrong type for parameter id"};
  EXPECT_EQ(messages, expected);
  EXPECT_EQ(s->value[2], 0.6);
}
