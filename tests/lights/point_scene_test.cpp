// A scene built by name as a user builds it: a "standard" sphere above a
// floor of two triangles, lit by a "point" light; the floor shows the
// sphere's hard shadow.
#include "foundation/transform.h"
#include "lights/conic.h"
#include "lights/point.h"
#include "scene/node.h"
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
