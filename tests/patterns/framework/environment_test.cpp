// "envmap" and "envcube": reflected and refracted lookups, weights and
// Fresnel factors, the sphere and cube lookups with their records, and the
// factories' forms and reports.
#include <cmath>

#include "pattern_fixture.h"
#include "patterns/framework/envcube.h"
#include "patterns/framework/envmap.h"
#include "scene/fresnel.h"

using namespace kvpat;

namespace {

// Answers u + 10 v (colour (u, v, 1)), keeps the last record and incoming
// value it was given and counts its calls.
struct Probe : KvPattern {
  double scale;
  long calls = 0;
  KvNode last;
  double lastIn = 0.0;
  explicit Probe(double s = 1.0) : KvPattern(nullptr), scale(s) {}
  double &Evaluate(const KvNode &node, double in, double &out) override {
    calls++;
    last = node;
    lastIn = in;
    return out = scale * (node.u + 10.0 * node.v);
  }
  KvVector3 &Evaluate(const KvNode &node, KvVector3, KvVector3 &out) override {
    calls++;
    last = node;
    return out = KvVector3(node.u, node.v, 1.0) * scale;
  }
};

void ExpectNear(const KvVector3 &a, const KvVector3 &b, double eps = 1e-9) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// A ray from (0, -1, 1) down to the origin on the plane z = 0: reflected
// along (0, 1, 1) / sqrt 2, refracted (index 1) along (0, 1, -1) / sqrt 2.
KvNode Slanted(long channel = 0) {
  KvNode node = Hit({0, 0, 0}, {0, 0, 1});
  node.origin = KvVector3(0, -1, 1);
  node.channel = channel;
  return node;
}

const double kS = std::sqrt(0.5);

using Environment = PatternTest;

}  // namespace

TEST_F(Environment, SphereCoordinates) {
  struct Case {
    KvVector3 h;
    double u, v;
  } cases[] = {
      {{2, 0, 0}, 0.0, 0.5},
      {{0, 2, 0}, 0.25, 0.5},
      {{-2, 0, 0}, 0.5, 0.5},
      {{0, -2, 0}, 0.75, 0.5},
      {{0, 0, 2}, 0.0, 1.0},
      {{0, 0, -2}, 0.0, 0.0},
      {{2 * kS, -2 * kS, 0}, 0.875, 0.5},
      {{0, 0, 3}, 0.0, 1.0},
      {{2, 0, 0.000000001}, 0.0, 0.50000000025},
  };
  for (const Case &c : cases) {
    double u, v;
    KvEnvPattern::SphereCoordinates(c.h, 2.0, u, v);
    EXPECT_NEAR(u, c.u, 1e-12) << c.h.x << " " << c.h.y << " " << c.h.z;
    EXPECT_NEAR(v, c.v, 1e-12) << c.h.x << " " << c.h.y << " " << c.h.z;
  }
}

TEST_F(Environment, EnvmapDefaultsReflectOnlyThreeTimesTheValue) {
  Probe env;
  KvEnvPattern *p = Make<KvEnvPattern>("envmap", Args());
  p->SetPattern(&env);
  KvNode node = Slanted(7);
  double v;
  p->Evaluate(node, 0.25, v);
  // Along (0, 1, 1) / sqrt 2: u = 1/4, v = (1 + 1/sqrt 2) / 2.
  double expected = 0.25 + 10.0 * (1.0 + kS) / 2.0;
  EXPECT_NEAR(v, 3.0 * expected, 1e-9);
  EXPECT_EQ(env.calls, 1);
  EXPECT_EQ(env.lastIn, 0.25);
  // The lookup record: fresh, channel 0, on the big sphere.
  EXPECT_EQ(env.last.channel, 0);
  EXPECT_EQ(env.last.object, nullptr);
  EXPECT_EQ(env.last.origin, KvVector3(0, 0, 0));
  EXPECT_NEAR(env.last.distance, 1e10, 1e-3);
  ExpectNear(env.last.point * 1e-10, KvVector3(0, kS, kS));
  EXPECT_EQ(env.last.point, env.last.geometricPoint);
  ExpectNear(env.last.normal, KvVector3(0, kS, kS));
  EXPECT_EQ(env.last.normal, env.last.geometricNormal);

  KvVector3 c;
  p->Evaluate(node, KvVector3(5, 5, 5), c);
  ExpectNear(c, KvVector3(0.25, (1.0 + kS) / 2.0, 1.0));
  EXPECT_EQ(env.calls, 2);
}

TEST_F(Environment, EnvmapWeightsAndRefraction) {
  Probe env, weight(0.5);
  KvEnvPattern p(nullptr);
  p.SetPattern(&env);
  p.SetReflection(KvVector3(0, 0, 0));
  p.SetRefraction(KvVector3(0, 2, 0));
  KvNode node = Slanted();
  double v;
  // Index 1: the refracted ray goes on along the view, v = (1 - 1/sqrt 2) / 2;
  // the weight is the squared length 4.
  p.Evaluate(node, 1.0, v);
  EXPECT_NEAR(v, 4.0 * (0.25 + 10.0 * (1.0 - kS) / 2.0), 1e-9);
  EXPECT_EQ(env.calls, 1);
  // A black weight skips its lookup; both black look nothing up.
  p.SetRefraction(KvVector3(0, 0, 0));
  p.Evaluate(node, 1.0, v);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(env.calls, 1);

  // A weight pattern takes the squared length (scalar) or the colour as input.
  p.SetReflection(KvVector3(1, 1, 1));
  p.SetReflection(&weight);
  p.Evaluate(node, 1.0, v);
  EXPECT_EQ(weight.lastIn, 3.0);
  EXPECT_EQ(weight.last.channel, node.channel);
  EXPECT_EQ(weight.last.origin, node.origin);
  // The probe weight is 0 at u = v = 0: nothing looked up.
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(env.calls, 1);
  node.u = 0.2;
  p.Evaluate(node, 1.0, v);
  EXPECT_NEAR(v, 0.1 * (0.25 + 10.0 * (1.0 + kS) / 2.0), 1e-9);

  // No environment pattern: the incoming value is the value looked up.
  KvEnvPattern bare(nullptr);
  EXPECT_EQ(bare.Evaluate(Slanted(), 0.5, v), 1.5);
  KvVector3 c;
  EXPECT_EQ(bare.Evaluate(Slanted(), KvVector3(1, 2, 3), c), KvVector3(1, 2, 3));
}

TEST_F(Environment, EnvmapFresnelAndTotalInternalReflection) {
  Probe env;
  KvEnvPattern p(nullptr);
  p.SetPattern(&env);
  p.SetRefraction(KvVector3(1, 0, 0));
  p.SetIOR(1.5);
  p.SetFresnel(1, 0.5, 0.0);
  KvNode node = Slanted();
  KvVector3 d = KvVector3(0, 1, -1) * kS, n(0, 0, 1);
  // Refracted by Snell with eta 1/1.5.
  double st = kS / 1.5, ct = std::sqrt(1.0 - st * st);
  KvVector3 t(0, st, -ct);
  double r, tr;
  KvFresnel(1.0, 1.5, d, n, t, r, tr);
  double vr = 0.25 + 10.0 * (1.0 + kS) / 2.0;
  double vt = 0.25 + 10.0 * (1.0 - ct) / 2.0;
  double v;
  p.Evaluate(node, 1.0, v);
  EXPECT_NEAR(v, vr * 3.0 * (0.5 + 0.5 * r) + vt * 1.0 * tr, 1e-9);
  EXPECT_EQ(env.calls, 2);
  // Flag 0: both factors 1.
  p.SetFresnel(0, 0.5, 0.0);
  p.Evaluate(node, 1.0, v);
  EXPECT_NEAR(v, vr * 3.0 + vt, 1e-9);

  // An index below 1 at grazing incidence: the refraction looks up the
  // reflected direction.
  p.SetIOR(0.5);
  p.Evaluate(node, 1.0, v);
  EXPECT_NEAR(v, vr * 4.0, 1e-9);
}

TEST_F(Environment, EnvmapFiniteAndInfiniteSpheres) {
  Probe env;
  KvEnvPattern p(nullptr);
  p.SetPattern(&env);
  p.SetRadius(2.0);
  KvNode node = Slanted();
  double v;
  // From inside, the exit point.
  p.Evaluate(node, 1.0, v);
  EXPECT_NEAR(env.last.distance, 2.0, 1e-12);
  ExpectNear(env.last.point, KvVector3(0, 2 * kS, 2 * kS));

  // From outside with the sphere ahead, the nearer hit; behind, the more
  // negative root; off the ray, 0 without a lookup.
  p.SetCenter(KvVector3(0, 5, 5));
  p.Evaluate(node, 1.0, v);
  EXPECT_NEAR(env.last.distance, 5 * std::sqrt(2.0) - 2.0, 1e-9);
  ExpectNear(env.last.normal, KvVector3(0, -kS, -kS));
  p.SetCenter(KvVector3(0, -5, -5));
  p.Evaluate(node, 1.0, v);
  EXPECT_NEAR(env.last.distance, -5 * std::sqrt(2.0) - 2.0, 1e-9);
  long calls = env.calls;
  p.SetCenter(KvVector3(10, 0, 0));
  p.Evaluate(node, 1.0, v);
  EXPECT_EQ(v, 0.0);
  EXPECT_EQ(env.calls, calls);

  // Infinite: the lookup depends on the direction only; u and v still come
  // from q + R e.
  p.SetInfiniteSize(1);
  node.point = KvVector3(0, 0, 0);
  p.Evaluate(node, 1.0, v);
  EXPECT_EQ(env.last.distance, 2.0);
  ExpectNear(env.last.point, KvVector3(10, 2 * kS, 2 * kS));
  ExpectNear(env.last.normal, KvVector3(0, kS, kS));
  double u0, v0;
  KvEnvPattern::SphereCoordinates(KvVector3(-10, 2 * kS, 2 * kS), 2.0, u0, v0);
  EXPECT_NEAR(env.last.u, u0, 1e-12);
  EXPECT_NEAR(env.last.v, v0, 1e-12);
}

TEST_F(Environment, EnvmapFactory) {
  long env = scene.NewPattern("tint", Args("value", 1.0));
  long w = scene.NewPattern("tint", Args("value", 2.0));
  KvEnvPattern *p =
      Make<KvEnvPattern>("envmap", Args("pattern", env, "center", KvVector3(1, 2, 3), "radius", 5.0,
                                        "reflection", KvVector3(0.5, 0, 0), "refraction", w, "IOR",
                                        1.33, "fresnel", 1L, 0.5, "infinite-size", 7L));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(p->pattern, scene.GetPattern(env));
  EXPECT_EQ(p->center, KvVector3(1, 2, 3));
  EXPECT_EQ(p->radius, 5.0);
  EXPECT_EQ(p->terms.reflection, KvVector3(0.5, 0, 0));
  EXPECT_EQ(p->terms.refraction, KvVector3(0, 0, 0));
  EXPECT_EQ(p->terms.refractionPattern, scene.GetPattern(w));
  EXPECT_EQ(p->terms.ior, 1.33);
  EXPECT_EQ(p->terms.fresnel, 1);
  EXPECT_EQ(p->terms.floors[0], 0.5);
  EXPECT_EQ(p->terms.floors[1], 0.0);
  EXPECT_EQ(p->infiniteSize, 1);

  // The "fresnel" forms; 256 keeps its low 8 bits (off); floors not given are 0.
  struct Case {
    KvArgList args;
    unsigned char flag;
    double fr, ft;
  } cases[] = {
      {Args("fresnel", 1L, 0.5), 1, 0.5, 0.0},
      {Args("fresnel", 256L, 0.25, 0.75), 0, 0.25, 0.75},
      {Args("fresnel", 3L, 0.25, 0.75, "fresnel", 1L), 1, 0.0, 0.0},
      {Args("fresnel", 1L, 0.5, "radius", 2.0), 1, 0.5, 0.0},
  };
  for (const Case &c : cases) {
    KvEnvPattern *q = Make<KvEnvPattern>("envmap", c.args);
    EXPECT_EQ(q->terms.fresnel, c.flag);
    EXPECT_EQ(q->terms.floors[0], c.fr);
    EXPECT_EQ(q->terms.floors[1], c.ft);
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(Environment, EnvmapRadiusZeroIsRefusedAndTheSphereKept) {
  // Only a radius of 0 leaves no sphere; a negative one is taken as given.
  const double radii[] = {0.0, -0.0};
  for (double r : radii) {
    messages.clear();
    KvEnvPattern *p = Make<KvEnvPattern>("envmap", Args("radius", 3.0, "radius", r));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->radius, 3.0);
    EXPECT_EQ(messages, std::vector<std::string>{"bad value for \"radius\" parameter"});
  }
  messages.clear();
  EXPECT_EQ(Make<KvEnvPattern>("envmap", Args("radius", -2.0))->radius, -2.0);
  EXPECT_TRUE(messages.empty());
}

TEST_F(Environment, WrongKindsAreReportedAtTheFactory) {
  struct Case {
    const char *type;
    KvArgList args;
    std::vector<std::string> expected;
  } cases[] = {
      {"envmap",
       Args("IOR", 1L),
       {"wrong type for \"IOR\" parameter", "wrong type for parameter id"}},
      {"envmap",
       Args("pattern", 1.0),
       {"wrong type for \"pattern\" parameter", "wrong type for parameter id"}},
      {"envmap",
       Args("center", 1.0),
       {"wrong type for \"center\" parameter", "wrong type for parameter id"}},
      {"envmap",
       Args("radius", 1L),
       {"wrong type for \"radius\" parameter", "wrong type for parameter id"}},
      {"envmap",
       Args("reflection", 1.0),
       {"wrong type for \"reflection\" parameter", "wrong type for parameter id"}},
      {"envmap",
       Args("refraction", 1.0),
       {"wrong type for \"refraction\" parameter", "wrong type for parameter id"}},
      {"envmap",
       Args("fresnel", 0.5),
       {"wrong type for \"fresnel\" parameter", "wrong type for parameter id"}},
      {"envmap",
       Args("infinite-size", 1.0),
       {"wrong type for \"infinite-size\" parameter", "wrong type for parameter id"}},
      {"envmap", Args("patterns"), {"unknown parameter patterns\n"}},
      {"envmap", Args("reflection", 99L), {"bad pattern handle 99 for \"reflection\" parameter"}},
      {"envcube",
       Args("radius", 1.0),
       {"unknown parameter radius\n", "wrong type for parameter id"}},
      {"envcube",
       Args("IOR", 1L),
       {"wrong type for \"IOR\" parameter", "wrong type for parameter id"}},
      {"envcube",
       Args("reflection", 1.0),
       {"wrong type for \"reflection\" parameter", "wrong type for parameter id"}},
      {"envcube",
       Args("refraction", 1.0),
       {"wrong type for \"refraction\" parameter", "wrong type for parameter id"}},
      {"envcube", Args("fresnel"), {"wrong type for \"fresnel\" parameter"}},
      {"envcube",
       Args("orientation", 1L),
       {"wrong type for \"orientation\" parameter", "wrong type for parameter id"}},
      {"envcube",
       Args("patterns", 0L, 0L, 0L, 0L, 0L, "fresnel", 0L),
       {"wrong type for \"patterns\" parameter", "wrong type for parameter id",
        "wrong type for parameter id", "wrong type for parameter id", "wrong type for parameter id",
        "wrong type for parameter id"}},
      {"envcube",
       Args("patterns", 0L, 0L, 0L, 0.5, 0L, 0L),
       {"wrong type for \"patterns\" parameter", "wrong type for parameter id",
        "wrong type for parameter id", "wrong type for parameter id", "wrong type for parameter id",
        "wrong type for parameter id", "wrong type for parameter id"}},
      {"envcube",
       Args("patterns", 0L, 0L, 0L, 999L, 0L, 0L),
       {"bad pattern handle 999 for \"patterns\" parameter"}},
  };
  scene.NewPattern("tint", Args());
  for (Case &c : cases) {
    messages.clear();
    locations.clear();
    KvPattern *p = scene.GetPattern(scene.NewPattern(c.type, c.args));
    EXPECT_EQ(messages, c.expected) << c.type;
    std::string location = std::string(c.type) == "envmap" ? "KvEnvPatternFactory::Create()"
                                                           : "KvEnvCubePatternFactory::Create()";
    for (const std::string &l : locations)
      EXPECT_EQ(l, location);
    // Nothing of a refused parameter is set.
    if (auto *cube = dynamic_cast<KvEnvCubePattern *>(p)) {
      for (KvPattern *f : cube->faces)
        EXPECT_EQ(f, nullptr);
      EXPECT_EQ(cube->mirrorU, 0);
      EXPECT_EQ(cube->terms.ior, 1.0);
    } else {
      auto *env = dynamic_cast<KvEnvPattern *>(p);
      ASSERT_NE(env, nullptr);
      EXPECT_EQ(env->terms.ior, 1.0);
      EXPECT_EQ(env->radius, 1e10);
      EXPECT_EQ(env->terms.reflectionPattern, nullptr);
    }
  }
}

TEST_F(Environment, EnvcubeFaceChoice) {
  Probe faces[6];
  KvEnvCubePattern p(nullptr);
  p.SetPattern(&faces[0], &faces[1], &faces[2], &faces[3], &faces[4], &faces[5]);
  struct Case {
    KvVector3 e;
    int face;
    double u, v;
  } cases[] = {
      {{0, 0, 2}, 0, 0.5, 0.5},
      {{0, 0, -2}, 5, 0.5, 0.5},
      {{3, 0, 0}, 1, 0.5, 0.5},
      {{0, 3, 0}, 2, 0.5, 0.5},
      {{-3, 0, 0}, 3, 0.5, 0.5},
      {{0, -3, 0}, 4, 0.5, 0.5},
      // Ties: z before y, y before x.
      {{0.5, 1, 1}, 0, 0.25, 1.0},
      {{1, 1, 0.5}, 2, 1.0, 0.75},
      {{1, 1, 1}, 0, 0.0, 1.0},
      {{-1, -1, -1}, 5, 0.0, 0.0},
      // -0 counts as not negative.
      {{0, 0, -0.0}, 0, 0.5, 0.5},
      // Faces' own (u, v) rules.
      {{1, 0.5, 0.25}, 1, 0.625, 0.75},
      {{-1, 0.5, 0.25}, 3, 0.375, 0.75},
      {{0.25, -1, 0.5}, 4, 0.625, 0.25},
      {{0.25, 0.5, -1}, 5, 0.625, 0.75},
  };
  for (const Case &c : cases) {
    for (Probe &f : faces)
      f.calls = 0;
    double v;
    p.Compute(c.e, KvNode(), 1.0, v);
    for (int f = 0; f < 6; f++)
      EXPECT_EQ(faces[f].calls, f == c.face ? 1 : 0) << c.e.x << " " << c.e.y << " " << c.e.z;
    const KvNode &r = faces[c.face].last;
    EXPECT_NEAR(r.u, c.u, 1e-12) << c.face;
    EXPECT_NEAR(r.v, c.v, 1e-12) << c.face;
    EXPECT_EQ(r.distance, 0.5);
    EXPECT_EQ(r.channel, 0);
    EXPECT_EQ(r.point, r.geometricPoint);
  }
  // A zero direction: the centre of face 0.
  double v;
  p.Compute(KvVector3(0, 0, 0), KvNode(), 1.0, v);
  EXPECT_EQ(faces[0].last.u, 0.5);
  EXPECT_EQ(faces[0].last.v, 0.5);
  EXPECT_EQ(faces[0].last.point, KvVector3(0, 0, 0.5));

  // Mirroring: "orientation", 1, 0 mirrors u only.
  p.SetOrientation(1, 0);
  p.Compute(KvVector3(1, 0.5, 0.25), KvNode(), 1.0, v);
  EXPECT_NEAR(faces[1].last.u, 0.375, 1e-12);
  EXPECT_NEAR(faces[1].last.v, 0.75, 1e-12);
  p.SetOrientation(0, 1);
  p.Compute(KvVector3(1, 0.5, 0.25), KvNode(), 1.0, v);
  EXPECT_NEAR(faces[1].last.u, 0.625, 1e-12);
  EXPECT_NEAR(faces[1].last.v, 0.25, 1e-12);
}

TEST_F(Environment, EnvcubeEvaluation) {
  Probe faces[6];
  // A scaling transform scales the lookup normal and moves the face point.
  KvTransform scaling;
  scene.TransformBegin(scaling.Scaling(KvVector3(2, 2, 2)));
  KvEnvCubePattern *p = Make<KvEnvCubePattern>("envcube", Args("orientation", 256L, 0L));
  scene.TransformEnd();
  p->SetPattern(&faces[0], &faces[1], &faces[2], &faces[3], &faces[4], &faces[5]);
  EXPECT_EQ(p->mirrorU, 0);
  // Reflected along (0, 1, 1): in pattern space (0, 1/2, 1/2), a tie of z
  // and y that goes to face 0 at its upper edge.
  KvNode node = Slanted(3);
  double v;
  p->Evaluate(node, 1.0, v);
  EXPECT_NEAR(v, 3.0 * (0.5 + 10.0 * 1.0), 1e-12);
  EXPECT_EQ(faces[0].calls, 1);
  EXPECT_EQ(faces[0].last.channel, 0);
  EXPECT_EQ(faces[0].last.normal, KvVector3(0, 0, 2));
  ExpectNear(faces[0].last.point, KvVector3(0, 1, 1));
  // The same view and normal anywhere give the same result.
  node.point = KvVector3(40, -3, 8);
  node.origin = node.point + KvVector3(0, -1, 1);
  double w;
  p->Evaluate(node, 1.0, w);
  EXPECT_EQ(w, v);
  // The colour form, with refraction along the view (face 5's lower edge).
  p->SetRefraction(KvVector3(1, 1, 1));
  KvVector3 c;
  p->Evaluate(node, KvVector3(1, 1, 1), c);
  ExpectNear(c, KvVector3(0.5 + 0.5, 1.0 + 1.0, 2.0));
  EXPECT_EQ(faces[5].calls, 1);

  // A hit at the ray origin: face 0 at its centre; a missing face passes
  // the incoming value.
  KvNode still = Hit({1, 1, 1}, {0, 0, 1});
  still.origin = still.point;
  p->SetRefraction(KvVector3(0, 0, 0));
  p->Evaluate(still, 1.0, v);
  EXPECT_EQ(faces[0].last.u, 0.5);
  EXPECT_EQ(faces[0].last.v, 0.5);
  EXPECT_EQ(v, 3.0 * 5.5);
  KvEnvCubePattern bare(nullptr);
  EXPECT_EQ(bare.Evaluate(Slanted(), 2.0, v), 6.0);
}

TEST_F(Environment, EnvcubeFactory) {
  long h[6];
  for (long &x : h)
    x = scene.NewPattern("tint", Args());
  KvEnvCubePattern *p = Make<KvEnvCubePattern>(
      "envcube",
      Args("patterns", h[5], h[4], h[3], h[2], h[1], h[0], "orientation", 1L, 257L, "reflection",
           h[2], "refraction", KvVector3(0, 1, 0), "IOR", 2.0, "fresnel", 1L, 0.25, 0.75));
  EXPECT_TRUE(messages.empty());
  for (int f = 0; f < 6; f++)
    EXPECT_EQ(p->faces[f], scene.GetPattern(h[5 - f]));
  EXPECT_EQ(p->mirrorU, 1);
  EXPECT_EQ(p->mirrorV, 1);
  EXPECT_EQ(p->terms.reflectionPattern, scene.GetPattern(h[2]));
  EXPECT_EQ(p->terms.refraction, KvVector3(0, 1, 0));
  EXPECT_EQ(p->terms.ior, 2.0);
  EXPECT_EQ(p->terms.fresnel, 1);
  EXPECT_EQ(p->terms.floors[0], 0.25);
  EXPECT_EQ(p->terms.floors[1], 0.75);
}
