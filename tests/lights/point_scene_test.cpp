// A scene built by name as a user builds it: a "standard" sphere above a
// floor of two triangles, lit by a "point" light; the floor shows the
// sphere's hard shadow.
#include "foundation/transform.h"
#include "lights/conic.h"
#include "lights/point.h"
#include "lights/shadow_trace.h"
#include "scene/material_stack.h"
#include "scene/node.h"
#include "scene/scene_functions.h"
#include "tests/lights/lights_fixture.h"

using namespace lighttest;

TEST(PointSceneTest, SphereCastsAHardShadowOnTheFloor) {
  LightScene s;
  KvScene &scene = s.scene;
  // Materials take the light set current when they are made.
  scene.LightOn(scene.NewLight("point", List({"position", KvVector3(0, 0, 10)})));
  long white = scene.NewMaterial("standard", List({"kc", KvVector3(1, 1, 1)}));
  ASSERT_EQ(white, 0);
  scene.MaterialBegin(white);
  KvTransform up;
  up.Translation(KvVector3(0, 0, 3));
  scene.TransformBegin(up);
  scene.AddObject(scene.NewObject("sphere", List({"radius", 1.0})));
  scene.TransformEnd();
  KvVector3 a(-20, -20, 0), b(20, -20, 0), c(20, 20, 0), d(-20, 20, 0);
  scene.AddObject(scene.NewObject("triangle", List({"points", a, b, c})));
  scene.AddObject(scene.NewObject("triangle", List({"points", a, c, d})));
  scene.MaterialEnd();
  ASSERT_TRUE(reports.empty()) << reports[0].message;

  // The umbra's edge lies at 10 tan(asin(1/7)) = 1.443 from the centre.
  struct Case {
    double x;
    bool lit;
  } cases[] = {{0.2, false}, {1.4, false}, {-1.0, false}, {1.5, true}, {4, true}, {-8, true}};
  for (const Case &k : cases) {
    KvRay ray(KvVector3(k.x, 0.1, 0.5), KvVector3(0, 0, -1));
    KvNode node;
    ASSERT_TRUE(scene.Trace(ray, node, 1e-6, 1e10));
    KvVector3 color;
    double alpha;
    node.Light(&scene, color, alpha, 0);
    if (k.lit)
      EXPECT_GT(color.x, 1e-4) << k.x;
    else
      EXPECT_EQ(color, KvVector3(0, 0, 0)) << k.x;
  }
}

// The scene above with every length times k, and a small ball of radius
// 0.1 half a unit from the light's place, under a "point" light without
// fall-off 10 radii above the ball and under a "directional" one straight
// down: at every k from 1e-7 to 1e6 the floor shows the same shadows (the
// small ball's under the point light only, 0.4 from the light: a shadow
// ray ignores no surface that near a light of a small scene) and the lit
// points the same light as at k = 1, and the ball's top (0.1 radii below
// the point light at k = 1e-4) is lit.  Nothing in the shadow rays holds
// an absolute length a small or a large scene reaches.
TEST(PointSceneTest, TheHardShadowKeepsToTheSceneAtEveryScale) {
  const char *lights[] = {"point", "directional"};
  for (const char *type : lights) {
    KvVector3 unit[8];
    for (double k : {1.0, 1e-7, 1e-6, 1e-5, 1e-4, 1e-2, 1e4, 1e6}) {
      SCOPED_TRACE(testing::Message() << type << " at scale " << k);
      LightScene s;
      KvScene &scene = s.scene;
      scene.LightOn(scene.NewLight(
          type, std::string(type) == "point"
                    ? List({"position", KvVector3(0, 0, 10) * k, "decay", 0.0})
                    : List({"direction", KvVector3(0, 0, -1)})));
      scene.MaterialBegin(scene.NewMaterial("standard", List({"kc", KvVector3(1, 1, 1)})));
      KvTransform up;
      up.Translation(KvVector3(0, 0, 3) * k);
      scene.TransformBegin(up);
      scene.AddObject(scene.NewObject("sphere", List({"radius", k})));
      scene.TransformEnd();
      KvTransform nearLight;
      nearLight.Translation(KvVector3(0.5, 0, 9.5) * k);
      scene.TransformBegin(nearLight);
      scene.AddObject(scene.NewObject("sphere", List({"radius", 0.1 * k})));
      scene.TransformEnd();
      KvVector3 a(-20 * k, -20 * k, 0), b(20 * k, -20 * k, 0), c(20 * k, 20 * k, 0),
          d(-20 * k, 20 * k, 0);
      scene.AddObject(scene.NewObject("triangle", List({"points", a, b, c})));
      scene.AddObject(scene.NewObject("triangle", List({"points", a, c, d})));
      scene.MaterialEnd();
      ASSERT_TRUE(reports.empty()) << reports[0].message;
      // Down onto the floor at x (the umbra's edge of the point light at
      // 1.443, of the directional one at 1; the small ball's shadow under
      // the point light from 7.5 to 13.3), and onto the ball's top.
      const bool point = std::string(type) == "point";
      struct Case {
        double x, z;
        bool lit;
      } cases[] = {{0.2, 0.5, false}, {0.9, 0.5, false}, {-0.6, 0.5, false},
                   {1.5, 0.5, true},  {4, 0.5, true},    {-8, 0.5, true},
                   {0.1, 4.5, true},  {10, 0.5, !point}};
      for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const Case &e = cases[i];
        SCOPED_TRACE(testing::Message() << "at " << e.x);
        KvRay ray(KvVector3(e.x, 0.1, e.z) * k, KvVector3(0, 0, -1));
        KvNode node;
        ASSERT_TRUE(scene.Trace(ray, node, 1e-6 * k, 1e10));
        KvVector3 color;
        double alpha;
        node.Light(&scene, color, alpha, 0);
        if (!e.lit)
          EXPECT_EQ(color, KvVector3(0, 0, 0));
        else if (k == 1.0)
          unit[i] = color;
        else
          EXPECT_NEAR(color.x, unit[i].x, 1e-6 * unit[i].x);
        if (e.lit)
          EXPECT_GT(color.x, 1e-3);
      }
    }
  }

  // A ball resting on a floor 500 and 1000 radii wide, under the parallel
  // lights straight down and aslant, seen from 10 radii at 32 x 32: at
  // every k from 1e-7 to 1e6 the picture, the contact shadow included, is
  // the one at k = 1.  The ground's width puts the parallel lights' start
  // plane hundreds of radii up; the ray's gap near the shaded point keeps
  // to the scene round the point.
  struct Ground {
    const char *type;
    double width;
    KvVector3 direction;
  } grounds[] = {{"directional", 500, KvVector3(0, 0, -1)},
                 {"directional", 1000, KvVector3(0, 0, -1)},
                 {"directional", 1000, KvVector3(0.4, 0.3, -1)},
                 {"directional-patch", 500, KvVector3(0, 0, -1)},
                 {"directional-patch", 1000, KvVector3(0, 0, -1)},
                 {"directional-patch", 1000, KvVector3(0.4, 0.3, -1)}};
  const int side = 32;
  for (const Ground &g : grounds) {
    std::vector<KvVector3> unit(side * side);
    for (double k : {1.0, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6}) {
      SCOPED_TRACE(testing::Message() << g.type << ", floor " << g.width << " radii, light "
                                      << g.direction.x << " at scale " << k);
      LightScene s;
      KvScene &scene = s.scene;
      const double h = 0.5 * g.width * k;
      scene.LightOn(scene.NewLight(
          g.type, std::string(g.type) == "directional"
                      ? List({"direction", g.direction})
                      : List({"direction", g.direction, "position", KvVector3(-3 * h, -3 * h, 0),
                              KvVector3(3 * h, -3 * h, 0), KvVector3(-3 * h, 3 * h, 0),
                              KvVector3(3 * h, 3 * h, 0)})));
      scene.MaterialBegin(scene.NewMaterial("standard", List({"kc", KvVector3(1, 1, 1)})));
      KvTransform up;
      up.Translation(KvVector3(0, 0, k));
      scene.TransformBegin(up);
      scene.AddObject(scene.NewObject("sphere", List({"radius", k})));
      scene.TransformEnd();
      KvVector3 a(-h, -h, 0), b(h, -h, 0), c(h, h, 0), d(-h, h, 0);
      scene.AddObject(scene.NewObject("triangle", List({"points", a, b, c})));
      scene.AddObject(scene.NewObject("triangle", List({"points", a, c, d})));
      scene.MaterialEnd();
      ASSERT_TRUE(reports.empty()) << reports[0].message;
      // The eye 10 radii from the ball's foot, 4 radii across the view.
      const KvVector3 eye = KvVector3(0, -9, 4.3) * k;
      KvVector3 ahead = KvVector3(0, 9, -3.8), across(1, 0, 0), upward;
      ahead.Normalize();
      Cross(across, ahead, upward);
      int off = 0;
      for (int j = 0; j < side; j++)
        for (int i = 0; i < side; i++) {
          const double u = (i + 0.5) / side - 0.5, v = (j + 0.5) / side - 0.5;
          KvVector3 dir = ahead + across * (0.4 * u) + upward * (0.4 * v);
          KvRay ray(eye, dir);
          KvNode node;
          KvVector3 color;
          double alpha;
          if (scene.Trace(ray, node, 1e-6 * k, 1e10))
            node.Light(&scene, color, alpha, 0);
          KvVector3 &was = unit[size_t(j * side + i)];
          if (k == 1.0)
            was = color;
          else if (std::fabs(color.x - was.x) > 1e-4)
            off++;
        }
      EXPECT_EQ(off, 0);
    }
  }
}

TEST(PointSceneTest, ALightAtNoFinitePlaceIsPreparedAndLightsNothing) {
  // The walk that finds the materials around a light must end even when
  // the light stands at infinity inside a scene of real primitives.
  LightScene s;
  KvScene &scene = s.scene;
  long glass = scene.NewMaterial("standard", List({"kt", KvVector3(0.5, 0.5, 0.5)}));
  scene.MaterialBegin(glass);
  scene.AddObject(scene.NewObject("sphere", List({"radius", 1.0})));
  KvVector3 a(-5, -5, -1), b(5, -5, -1), c(5, 5, -1);
  scene.AddObject(scene.NewObject("triangle", List({"points", a, b, c})));
  scene.MaterialEnd();
  // The factories refuse such a position; a program can still set it.
  long point = scene.NewLight("point", List({}));
  long conic = scene.NewLight("conic", List({}));
  static_cast<KvPointLight *>(scene.GetLight(point))->SetPosition(KvVector3(0, 0, INFINITY));
  static_cast<KvConicLight *>(scene.GetLight(conic))->SetPosition(KvVector3(0, 0, INFINITY));
  scene.LightOn(point);
  scene.LightOn(conic);
  scene.Initialize();
  KvVector3 out(9, 9, 9);
  scene.GetLight(0)->Emit(nullptr, KvVector3(0, 0, 2), out, 0, 1, 0);
  EXPECT_FALSE(out.x > 0);
}

// A shadow sample given its ray worked out ahead (the light loop's way:
// the unit vector from NormalizeBy and the length, then KvShadowRayAheadOf)
// filters the light to the same bits, with the same count of traced rays,
// as the sample that works the ray out itself: behind an opaque sphere,
// through a glass one (the walk goes on behind it), in the open, 3e-4 from
// the light (lit: shadow rays keep to their length) and on it.
TEST(PointSceneTest, ShadowSampleWithItsRayWorkedOutAheadGivesTheSameLight) {
  LightScene s;
  KvScene &scene = s.scene;
  const KvVector3 light(0.3, -0.2, 10);
  scene.LightOn(scene.NewLight("point", List({"position", light})));
  long white = scene.NewMaterial("standard", List({"kc", KvVector3(1, 1, 1)}));
  // Stops half the light: the walk goes on behind it.
  long glass = scene.NewMaterial("standard", List({"shadowing", 0.5}));
  auto sphere = [&](long material, const KvVector3 &centre, double radius) {
    KvTransform at;
    at.Translation(centre);
    scene.MaterialBegin(material);
    scene.TransformBegin(at);
    scene.AddObject(scene.NewObject("sphere", List({"radius", radius})));
    scene.TransformEnd();
    scene.MaterialEnd();
  };
  sphere(white, KvVector3(0, 0, 3), 1.0);
  sphere(glass, KvVector3(5, 0, 3), 1.5);
  ASSERT_TRUE(reports.empty()) << reports[0].message;
  scene.Initialize();

  const KvMaterialStack outer;
  const KvVector3 color(0.8, 0.7, 0.6);
  const KvVector3 points[] = {
      KvVector3(0.1, 0.05, 0),          // behind the opaque sphere
      KvVector3(6.2, 0.1, 0),           // behind the glass sphere
      KvVector3(-7, 3, 0.5),            // in the open
      light + KvVector3(3e-4, 0, 0),    // 3e-4 from the light
      light,                            // on it
  };
  int shadowed = 0, filtered = 0;
  for (const KvVector3 &p : points) {
    KvVector3 plain(-1, -1, -1), ahead(-2, -2, -2);
    unsigned long long before = KvTracedRayCount();
    KvShadowSample(&scene, outer, light, color, p, plain, 0, 0);
    const unsigned long long plainRays = KvTracedRayCount() - before;

    KvVector3 u = p - light;
    const double r = std::sqrt(u.SqLength());
    u.NormalizeBy(r);
    KvShadowRayAhead ray;
    KvShadowRayAheadOf(u, r, ray);
    before = KvTracedRayCount();
    KvShadowSample(&scene, outer, light, color, p, ahead, 0, 0, true, &ray);
    EXPECT_EQ(KvTracedRayCount() - before, plainRays) << p.x;
    EXPECT_EQ(std::memcmp(&plain, &ahead, sizeof(KvVector3)), 0)
        << p.x << ": " << plain.x << " " << ahead.x;
    // The query itself: TraceForHit on the ray CastShadowRay makes, and
    // TraceForHitNormalized on the one worked out ahead, meet the same hit.
    if (!KvAtLight(r * r)) {
      KvRay a(light, (p - light) * (1.0 / r)), b(light, ray.direction);
      KvNode na, nb;
      const unsigned char ha = scene.TraceForHit(a, na, KvShadowStart(r), KvShadowEnd(r));
      ASSERT_EQ(ha, scene.TraceForHitNormalized(b, nb, ray.tmin, ray.tmax)) << p.x;
      EXPECT_EQ(std::memcmp(&a.direction, &b.direction, sizeof(KvVector3)), 0) << p.x;
      if (ha) {
        EXPECT_EQ(std::memcmp(&na.distance, &nb.distance, sizeof(double)), 0) << p.x;
        EXPECT_EQ(std::memcmp(&na.geometricPoint, &nb.geometricPoint, sizeof(KvVector3)), 0);
      }
    }
    shadowed += plain == KvVector3(0, 0, 0);
    filtered += plain.x > 0.0 && plain.x < color.x;
  }
  // The cases reach what they are meant to: two black (the opaque sphere
  // and the light's own point), one filtered by the glass.
  EXPECT_EQ(shadowed, 2);
  EXPECT_EQ(filtered, 1);
}

// A light's colour is a factor of every lit sample: a finite colour too
// large for the product with a surface's factors is clamped with the
// warning, and the lit point stays finite.
TEST(PointSceneTest, ALightColourPastTheLargestFactorIsClamped) {
  struct Case {
    const char *type;
    KvVector3 color;
    std::vector<std::string> messages;
  } cases[] = {
      {"point",
       KvVector3(1e300, 1, 1),
       {"value 1e+300 of \"color\" parameter clamped to 1e+09"}},
      {"conic",
       KvVector3(-1e300, 3.4e38, 1),
       {"value -1e+300 of \"color\" parameter clamped to -1e+09",
        "value 3.4e+38 of \"color\" parameter clamped to 1e+09"}},
      {"directional", KvVector3(1e9, -1e9, 2), {}},
      {"ambient", KvVector3(1, 1, 1e300), {"value 1e+300 of \"color\" parameter clamped to 1e+09"}},
      {"spherical",
       KvVector3(1, -1e300, 1),
       {"value -1e+300 of \"color\" parameter clamped to -1e+09"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    LightScene s;
    KvScene &scene = s.scene;
    reports.clear();
    long light = scene.NewLight(c.type, List({"color", c.color, "position", KvVector3(0, 0, 10),
                                              "direction", KvVector3(0, 0, -1)}));
    std::vector<std::string> warnings;
    for (const Report &r : reports)
      if (r.level == 0)
        warnings.push_back(r.message);
    EXPECT_EQ(c.messages, warnings);
    scene.LightOn(light);
    long white = scene.NewMaterial("standard", List({"kc", KvVector3(1e9, 1e9, 1e9)}));
    scene.MaterialBegin(white);
    scene.AddObject(scene.NewObject("sphere", List({"radius", 1.0})));
    scene.MaterialEnd();
    KvRay ray(KvVector3(0.1, 0.1, 5), KvVector3(0, 0, -1));
    KvNode node;
    ASSERT_TRUE(scene.Trace(ray, node, 1e-6, 1e10));
    KvVector3 color;
    double alpha;
    node.Light(&scene, color, alpha, 0);
    EXPECT_TRUE(std::isfinite(static_cast<float>(color.x)) &&
                std::isfinite(static_cast<float>(color.y)) &&
                std::isfinite(static_cast<float>(color.z)))
        << color.x << " " << color.y << " " << color.z;
  }
}
