// "angular" and "directional-displacement": the worked angles, the arc
// cosine at rounding-length cosines, the turbulence terms against the noise
// sums, the volume-sample warning, the axes of both frames and the
// factories' own parameters.
#include <cmath>
#include <string>
#include <vector>

#include "foundation/turbulence.h"
#include "interiors/volume_sample.h"
#include "patterns/turbulence/angular.h"
#include "patterns/turbulence/directional_displacement.h"
#include "patterns/turbulence/reduction.h"
#include "scene/object.h"
#include "turbulence_fixture.h"

using namespace kvpat;
using namespace kvturb;

namespace {

const double kPi = 3.141592653589793;

// A parametric surface with given derivatives (or, with surface false, an
// object that is none).
class Surface : public KvObject {
 public:
  explicit Surface(bool surface_ = true) : KvObject(nullptr), surface(surface_) {}
  unsigned char IsSurface() const override { return surface; }
  void dUParametrize(double, double, KvVector3 &d) const override { d = du; }
  void dVParametrize(double, double, KvVector3 &d) const override { d = dv; }
  bool surface;
  KvVector3 du{0, 0, 3}, dv{0, 4, 0};
};

// A value ramp that gives t itself on [0, 1].
KvArgList Identity() { return Args("value", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0); }

struct AngularDirectionalTest : TurbulenceTest {
  // A hit at the origin with the normal n, seen from the ray origin eye.
  KvNode Seen(KvVector3 eye, KvVector3 n = {0, 0, 1}, KvObject *object = nullptr) {
    KvNode node = At({0, 0, 0}, n);
    node.origin = eye;
    node.object = object;
    return node;
  }
  std::vector<std::string> Reports(const char *type, const KvArgList &args) {
    messages.clear();
    locations.clear();
    Make(type, args);
    return messages;
  }
};

}  // namespace

TEST(TurbulenceReduction, ArcCosineWrapAndTile) {
  EXPECT_EQ(KvTurbulenceArcCos(1.0 + 2.2e-16), 0.0);
  EXPECT_EQ(KvTurbulenceArcCos(-1.0 - 2.2e-16), kPi);
  EXPECT_NEAR(KvTurbulenceArcCos(0.5), kPi / 3, 1e-15);
  EXPECT_EQ(KvTurbulenceArcCos(0.0), kPi / 2);
  struct {
    double t, wrapped, clamped;
  } cases[] = {{0.0, 0.0, 0.0},
               {1.0, 1.0, 1.0},
               {0.4, 0.4, 0.4},
               {1.5, 0.5, 1.0},
               {3.0, 0.0, 1.0},
               {-0.25, 0.75, 0.0},
               {-1.0, 0.0, 0.0},
               {-2.0, 0.0, 0.0},
               // Past the 32-bit range the fraction is still taken.
               {3e9 + 0.25, 0.25, 1.0},
               {-(3e9 + 0.25), 0.75, 0.0},
               {1e300, 0.0, 1.0},
               {INFINITY, 0.0, 0.0},
               {-INFINITY, 0.0, 0.0},
               {NAN, 0.0, 0.0}};
  for (const auto &c : cases) {
    EXPECT_EQ(KvTurbulenceWrap(c.t), c.wrapped) << c.t;
    EXPECT_EQ(KvTurbulenceTile(c.t, 1), c.wrapped) << c.t;
    EXPECT_EQ(KvTurbulenceTile(c.t, 0), c.clamped) << c.t;
  }
}

TEST_F(AngularDirectionalTest, AngularWorkedValues) {
  KvAngularPattern *p = Make<KvAngularPattern>("angular", Identity());
  struct {
    KvVector3 point;
    double scale, t;
  } cases[] = {
      {{1, 0, 0}, 1, 0.0},   {{0, 1, 0}, 1, 0.25},    {{-1, 0, 0}, 1, 0.5},
      {{0, -1, 0}, 1, 0.75}, {{3, 3, 5}, 1, 0.125},   {{0, 0, 2}, 1, 0.25},
      {{0, 0, 0}, 1, 0.25},  {{-1, 0, 0}, 0.5, 1.0},  {{0, -1, 0}, 0.5, 0.5},
      {{0, 1, 0}, -1, 0.75}, {{-2, 0, 7}, 0.25, 0.0}, {{0, 1, 0}, 0.2, 0.25},
  };
  for (const auto &c : cases) {
    p->SetScale(c.scale);
    EXPECT_NEAR(Value(p, At(c.point)), c.t, 1e-12)
        << c.point.x << " " << c.point.y << " " << c.scale;
  }
  p->SetScale(1.0);
  double below = Value(p, At({1, -0.001, 0}));
  EXPECT_LT(below, 1.0);
  EXPECT_GT(below, 0.9998);
  // A scale of 0 and a scale so small that t is far past 2^31 stay finite.
  for (double scale : {0.0, 1e-12, -1e-300}) {
    p->SetScale(scale);
    double t = Value(p, At({0.3, -0.7, 0.1}));
    EXPECT_TRUE(t >= 0.0 && t <= 1.0) << scale;
  }
}

// Half the amount times the vector turbulence of the direction moves the
// direction's xy part; t depends on the direction alone.
TEST_F(AngularDirectionalTest, AngularTurbulenceBendsTheDirection) {
  KvAngularPattern *p = Make<KvAngularPattern>(
      "angular", Args("turbulence.amount", 0.8, "turbulence.frequency", 1.5, "turbulence.omega",
                      0.6, "turbulence.lambda", 2.5, "turbulence.octaves", 4L, "value", 0.0, 0.0,
                      0.0, 1.0, 1.0, 1.0));
  for (KvVector3 q : {KvVector3(1, 2, 3), KvVector3(-0.4, 0.1, -2), KvVector3(0.5, -3, 0.2)}) {
    KvVector3 u = q * (1.0 / q.Length()), d;
    Turbulence(u * 1.5, d, 0.6, 2.5, 4.0, 1.0);
    double x = u.x + 0.4 * d.x, y = u.y + 0.4 * d.y, len = std::sqrt(x * x + y * y);
    double a = std::acos(x / len);
    if (y < 0)
      a = 2 * kPi - a;
    EXPECT_NEAR(Value(p, At(q)), a / (2 * kPi), 1e-12);
    EXPECT_EQ(Value(p, At(q)), Value(p, At(q * 2.0)));
  }
  // A footprint of 0.5 or more leaves no octave: the plain angle.
  Footprint(0.5);
  p->Init();
  EXPECT_NEAR(Value(p, At({0, 1, 0})), 0.25, 1e-12);
}

// A volume sample gets its input back, and the warning goes to the default
// handler (stderr), never to the scene's installed one.
TEST_F(AngularDirectionalTest, AngularRefusesVolumeSamples) {
  KvAngularPattern *p = Make<KvAngularPattern>("angular", Identity());
  KvNode sample = KvVolumeSample({0, 0, 0}, {1, 2, 3});
  sample.normal = KvVector3(0, 0, 1);
  const std::string evaluate =
      "\nError (KvWarning):\nKvAngular::Evaluate()\nKvNode is not a surface element\n\n";
  const std::string displace =
      "\nError (KvWarning):\nKvAngular::Displace()\nKvNode is not a surface element\n\n";
  double v;
  KvVector3 c, d;
  testing::internal::CaptureStderr();
  p->Evaluate(sample, 0.7, v);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), evaluate);
  testing::internal::CaptureStderr();
  p->Evaluate(sample, KvVector3(0.1, 0.2, 0.3), c);
  p->Displace(sample, d);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), evaluate + displace);
  EXPECT_EQ(v, 0.7);
  EXPECT_EQ(c, KvVector3(0.1, 0.2, 0.3));
  EXPECT_EQ(d, KvVector3(1, 2, 3));
  EXPECT_TRUE(messages.empty());
  // A surface hit at the same point is evaluated, silently.
  testing::internal::CaptureStderr();
  p->Evaluate(At({1, 2, 3}), 1.0, v);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_NEAR(v, std::atan2(2.0, 1.0) / (2 * kPi), 1e-12);
}

TEST_F(AngularDirectionalTest, DirectionalWorkedAngles) {
  auto *p = Make<KvDirectionalDisplacementPattern>("directional-displacement", Identity());
  const double s60 = std::sqrt(3.0) / 2;
  EXPECT_EQ(Value(p, Seen({0, 0, 5})), 0.0);
  EXPECT_NEAR(Value(p, Seen({3 * s60, 0, 1.5})), 1.0 / 3, 1e-12);
  EXPECT_NEAR(Value(p, Seen({4, 0, 0})), 0.5, 1e-12);
  EXPECT_NEAR(Value(p, Seen({4, 0, 1e-9})), 0.5, 1e-9);
  EXPECT_EQ(Value(p, Seen({0, 0, -5})), 1.0);
  // The normal and the view are normalised, whatever their lengths.
  EXPECT_NEAR(Value(p, Seen({0, -7, 7}, {0, 0, 0.01})), 0.25, 1e-12);
  // Parallel, they give a rounded cosine of 1 + 2^-52; opposite, the view
  // still gives t = 1 (not a NaN counted as 0).
  const KvVector3 v(-0.6253073954199948, 0.2778100078829562, -2.5322707498431662);
  EXPECT_EQ(p->Reduce(Seen(v, v * 2.0)), 0.0);
  EXPECT_EQ(p->Reduce(Seen(-v, v * 2.0)), 1.0);
  EXPECT_EQ(Value(p, Seen(-v, v * 2.0)), 1.0);
  // A zero normal or a view from the hit point itself: the cosine 0.
  EXPECT_EQ(p->Reduce(Seen({0, 0, 5}, {0, 0, 0})), 0.5);
  EXPECT_EQ(p->Reduce(Seen({0, 0, 0})), 0.5);
  p->SetScale(0.5);
  EXPECT_EQ(Value(p, Seen({0, 0, -5})), 0.0);
  EXPECT_NEAR(Value(p, Seen({3 * s60, 0, 1.5})), 2.0 / 3, 1e-12);
  p->SetScale(0.0);
  EXPECT_EQ(p->Reduce(Seen({3 * s60, 0, 1.5})), 0.0);
}

TEST_F(AngularDirectionalTest, DirectionalAxesOfTheSurfaceAndOfThePattern) {
  auto *p = Make<KvDirectionalDisplacementPattern>("directional-displacement", Identity());
  Surface surface, other(false);
  // Axis 0 and 1: the surface derivatives (0, 0, 3) and (0, 4, 0).
  p->SetAxis(0);
  EXPECT_EQ(p->Reduce(Seen({0, 0, 2}, {1, 0, 0}, &surface)), 0.0);
  p->SetAxis(1);
  EXPECT_EQ(p->Reduce(Seen({0, -2, 0}, {1, 0, 0}, &surface)), 1.0);
  // Without an object, or on one that is no surface: 1 / (2 scale).
  for (long axis : {0L, 1L}) {
    p->SetAxis(axis);
    for (double scale : {1.0, 2.0, 0.75}) {
      p->SetScale(scale);
      EXPECT_NEAR(p->Reduce(Seen({0, 0, 2})), KvTurbulenceWrap(1 / (2 * scale)), 1e-15);
      EXPECT_NEAR(p->Reduce(Seen({0, 3, 1}, {0, 0, 1}, &other)), KvTurbulenceWrap(1 / (2 * scale)),
                  1e-15);
    }
  }
  p->SetScale(1.0);
  // Any other axis is the normal.
  p->SetAxis(7);
  EXPECT_EQ(p->Reduce(Seen({0, 0, 2}, {0, 0, 1}, &surface)), 0.0);

  // The local frame: the pattern's transform applied to the unit axis,
  // normalised; the normal and the object play no part.
  KvTransform scaling;
  scene.TransformBegin(scaling.Scaling(KvVector3(2, 4, 8)));
  auto *local = Make<KvDirectionalDisplacementPattern>(
      "directional-displacement",
      Args("coordinate-system", "local", "axis", "y", "value", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0));
  scene.TransformEnd();
  const double s60 = std::sqrt(3.0) / 2;
  EXPECT_EQ(local->Reduce(Seen({0, 5, 0}, {0, 0, 1}, &surface)), 0.0);
  EXPECT_NEAR(local->Reduce(Seen({s60, 0.5, 0})), 1.0 / 3, 1e-12);
  local->SetAxis(0);
  EXPECT_EQ(local->Reduce(Seen({-1, 0, 0})), 1.0);
  local->SetAxis(-3);
  local->SetCoordinateSystem(5);
  EXPECT_EQ(local->Reduce(Seen({0, 0, 9}, {1, 0, 0})), 0.0);
}

TEST_F(AngularDirectionalTest, DirectionalTurbulenceTermIsAddedToTheAngle) {
  KvTransform move;
  scene.TransformBegin(move.Translation(KvVector3(1, 0, 0)));
  auto *p = Make<KvDirectionalDisplacementPattern>(
      "directional-displacement",
      Args("turbulence.amount", 0.3, "turbulence.frequency", 2.0, "turbulence.octaves", 3L, "scale",
           2.0, "value", 0.0, 0.0, 0.0, 1.0, 1.0, 1.0));
  scene.TransformEnd();
  for (KvVector3 q : {KvVector3(0.2, 0.4, -1.1), KvVector3(2.5, -0.3, 0.7)}) {
    KvNode node = At(q, {0, 0, 1});
    node.origin = q + KvVector3(0, 1, 1);
    // The point in pattern space, not divided by the scale.
    double n = 0.3 * Turbulence((q - KvVector3(1, 0, 0)) * 2.0, 0.5, 2.0, 3.0, 1.0);
    EXPECT_NEAR(Value(p, node), KvTurbulenceWrap(0.25 / 2 + n), 1e-12);
  }
}

TEST_F(AngularDirectionalTest, FactoriesDefaultsAndOwnParameters) {
  for (const char *type : {"angular", "directional-displacement"}) {
    SCOPED_TRACE(type);
    KvPattern *p = Make(type, Args());
    auto *a = dynamic_cast<KvAngularPattern *>(p);
    auto *d = dynamic_cast<KvDirectionalDisplacementPattern *>(p);
    KvTurbulenceScheme &s = a ? a->scheme : d->scheme;
    EXPECT_FALSE(s.flagged);
    EXPECT_EQ(a ? a->amount : d->amount, 0.0);
    EXPECT_EQ(a ? a->frequency : d->frequency, 1.0);
    EXPECT_EQ(s.omega, 0.5);
    EXPECT_EQ(s.lambda, 2.0);
    EXPECT_EQ(s.octaves, 6);
    EXPECT_EQ(s.scale, 1.0);
    EXPECT_EQ(s.depthAmount, 0.1);
    // Without keys: 0, black and the hit point.
    double v;
    KvVector3 c, at;
    EXPECT_EQ(p->Evaluate(Seen({0, 0, 1}), 3.0, v), 0.0);
    EXPECT_EQ(p->Evaluate(Seen({0, 0, 1}), KvVector3(1, 1, 1), c), KvVector3(0, 0, 0));
    EXPECT_EQ(p->Displace(At({1, 2, 3}), at), KvVector3(1, 2, 3));
    // The turbulence values are stored after the walk.
    p = Make(type, Args("turbulence.amount", 0.5, "turbulence.frequency", 3.0, "turbulence.omega",
                        0.4, "turbulence.lambda", 2.5, "turbulence.octaves", 3L, "depth", 0.2));
    a = dynamic_cast<KvAngularPattern *>(p);
    d = dynamic_cast<KvDirectionalDisplacementPattern *>(p);
    KvTurbulenceScheme &t = a ? a->scheme : d->scheme;
    EXPECT_EQ(a ? a->amount : d->amount, 0.5);
    EXPECT_EQ(a ? a->frequency : d->frequency, 3.0);
    EXPECT_EQ(t.omega, 0.4);
    EXPECT_EQ(t.lambda, 2.5);
    EXPECT_EQ(t.octaves, 3);
    EXPECT_EQ(t.depthAmount, 0.2);
    EXPECT_TRUE(messages.empty());
  }
  // "angular" has no parameter of its own.
  EXPECT_EQ(
      Reports("angular", Args("tiling", 1L)),
      (std::vector<std::string>{"unknown parameter tiling\n", "wrong type for parameter id"}));
  EXPECT_EQ(locations, std::vector<std::string>(2, "KvAngularPatternFactory::Create()"));
  auto *d = Make<KvDirectionalDisplacementPattern>("directional-displacement", Args());
  EXPECT_EQ(d->axis, 2);
  EXPECT_EQ(d->coordinateSystem, 0);
}

TEST_F(AngularDirectionalTest, DirectionalAxisAndCoordinateSystemForms) {
  const char *type = "directional-displacement";
  auto last = [&]() {
    return dynamic_cast<KvDirectionalDisplacementPattern *>(
        scene.GetPattern(scene.GetPatternCount() - 1));
  };
  struct {
    const char *name;
    long axis;
  } axes[] = {{"x", 0}, {"X", 0}, {"y", 1}, {"Y", 1}, {"z", 2}, {"Z", 2}};
  for (const auto &a : axes) {
    Make(type, Args("axis", a.name));
    EXPECT_EQ(last()->axis, a.axis) << a.name;
  }
  Make(type, Args("axis", 7L, "coordinate-system", 5L));
  EXPECT_EQ(last()->axis, 7);
  EXPECT_EQ(last()->coordinateSystem, 5);
  Make(type, Args("coordinate-system", "local", "coordinate-system", "surface"));
  EXPECT_EQ(last()->coordinateSystem, 0);
  Make(type, Args("coordinate-system", "local"));
  EXPECT_EQ(last()->coordinateSystem, 1);
  EXPECT_TRUE(messages.empty());

  // A string that names nothing is consumed; any other kind is read next
  // as a name; a name with nothing after it is a wrong type too.
  const std::string axis = "wrong type for \"axis\" parameter";
  const std::string system = "wrong type for \"coordinate-system\" parameter";
  const std::string id = "wrong type for parameter id";
  struct {
    KvArgList args;
    std::vector<std::string> reports;
    long axis, system;
  } cases[] = {
      {Args("axis", "w", "scale", 2.0), {axis}, 2, 0},
      {Args("axis", "Y", "axis", "xy", "coordinate-system", "local"), {axis}, 1, 1},
      {Args("axis", 1.0, "scale", 2.0), {axis, id}, 2, 0},
      {Args("coordinate-system", "Local", "axis", 0L), {system}, 0, 0},
      {Args("coordinate-system", KvVector3(1, 0, 0), "axis", 1L), {system, id}, 1, 0},
      {Args("scale", 2.0, "axis"), {axis}, 2, 0},
      {Args("coordinate-system"), {system}, 2, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Reports(type, c.args), c.reports);
    for (const std::string &l : locations)
      EXPECT_EQ(l, "KvDirectionalDisplacementPatternFactory::Create()");
    EXPECT_EQ(last()->axis, c.axis);
    EXPECT_EQ(last()->coordinateSystem, c.system);
  }
  EXPECT_EQ(last()->scheme.scale, 1.0);
  Make(type, Args("axis", "w", "scale", 2.0));
  EXPECT_EQ(last()->scheme.scale, 2.0);
}
