// Scene preparation, the nearest-hit query and the photon pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "gi/default_interface.h"
#include "objects/parametric/trimmer.h"
#include "patterns/framework/pattern.h"
#include "scene/ray.h"
#include "scene/scene_functions.h"
#include "trace_fixtures.h"

TEST(SceneTraceTest, EmptySceneGivesTheMissRecord) {
  KvScene scene(1024);
  KvRay ray(KvVector3(1, 2, 3), KvVector3(0, 0, 1));
  KvNode node;
  node.object = (KvObject *)&scene;
  node.material = (KvMaterial *)&scene;
  EXPECT_FALSE(scene.Trace(ray, node, 1e-6, 1e10));
  EXPECT_EQ(node.object, nullptr);
  EXPECT_EQ(node.material, nullptr);
  EXPECT_EQ(node.distance, 1e10);
  EXPECT_EQ(node.origin, KvVector3(1, 2, 3));
  EXPECT_EQ(node.point, KvVector3(1, 2, 3 + 1e10));
  EXPECT_EQ(node.geometricPoint, node.point);
  EXPECT_EQ(node.normal, KvVector3(0, 0, -1));
  EXPECT_EQ(node.geometricNormal, KvVector3(0, 0, -1));
}

TEST(SceneTraceTest, HitsTheSphereWithNormalisedRay) {
  KvScene scene(1024);
  KvMaterial *m = new TestMaterial(&scene);
  TestSphere *sphere = new TestSphere(&scene, KvVector3(0, 0, 6), 1);
  sphere->material = m;
  AddToScene(scene, sphere);
  KvRay ray(KvVector3(0, 0, 0), KvVector3(0, 0, 2));
  KvNode node;
  // Bounds 1 and 5 along (0, 0, 2) are distances 2 and 10.
  ASSERT_TRUE(scene.Trace(ray, node, 1, 5));
  EXPECT_EQ(ray.direction, KvVector3(0, 0, 1));
  EXPECT_EQ(node.object, sphere);
  EXPECT_EQ(node.material, m);
  EXPECT_DOUBLE_EQ(node.distance, 5);
  EXPECT_EQ(node.point, KvVector3(0, 0, 5));
  // The near side lies beyond the scaled maximum of a shorter ray.
  KvRay shorter(KvVector3(0, 0, 0), KvVector3(0, 0, 2));
  EXPECT_FALSE(scene.Trace(shorter, node, 1, 2.4));
  EXPECT_EQ(node.distance, 1e10);
  // A ray beside the sphere misses.
  KvRay beside(KvVector3(3, 0, 0), KvVector3(0, 0, 1));
  EXPECT_FALSE(scene.Trace(beside, node, 1e-6, 1e10));
}

TEST(SceneTraceTest, PreparesOncePerChange) {
  KvScene scene(1024);
  TestSphere *a = new TestSphere(&scene, KvVector3(0, 0, 6), 1);
  AddToScene(scene, a);
  KvRay ray(KvVector3(0, 0, 0), KvVector3(0, 0, 1));
  KvNode node;
  scene.Trace(ray, node, 1e-6, 1e10);
  scene.Trace(ray, node, 1e-6, 1e10);
  scene.Initialize();
  EXPECT_EQ(a->inits, 1);
  // Adding an object prepares again and the new one is traced.
  TestSphere *b = new TestSphere(&scene, KvVector3(0, 0, 3), 1);
  long handle = -1;
  for (long i = 0; i < scene.GetObjectCount(); ++i)
    if (scene.GetObject(i) == b)
      handle = i;
  if (handle >= 0)
    scene.AddObject(handle);
  else
    AddToScene(scene, b);
  ASSERT_TRUE(scene.Trace(ray, node, 1e-6, 1e10));
  EXPECT_EQ(node.object, b);
  EXPECT_EQ(a->inits, 2);
  EXPECT_EQ(b->inits, 1);
}

// A ray taken through KvNormalizeRay ahead and traced by TraceNormalized
// gives Trace's record, ray and count, to the bit: hits and misses, unit
// and non-unit directions, on a scene still to be prepared.
TEST(SceneTraceTest, TraceNormalizedMatchesTrace) {
  const KvVector3 directions[] = {
      KvVector3(0, 0, 1),            // unit: left as it is
      KvVector3(0.1, -0.2, 3),       // hits off the axis
      KvVector3(1e-3, 7e-4, 0.3),    // short
      KvVector3(0.3, 0.1, 1),        // misses the sphere
      KvVector3(-2, 5, -1),          // points away
  };
  int hits = 0;
  for (const KvVector3 &d : directions) {
    KvScene plain(1024), ahead(1024);
    for (KvScene *s : {&plain, &ahead}) {
      TestSphere *sphere = new TestSphere(s, KvVector3(0.2, 0.1, 6), 1);
      sphere->material = new TestMaterial(s);
      AddToScene(*s, sphere);
    }
    const KvVector3 o(0.05, -0.1, 0.5);
    KvRay a(o, d), b(o, d);
    KvNode na, nb;
    const unsigned long long before = KvTracedRayCount();
    const unsigned char ha = plain.Trace(a, na, 1e-6, 40);
    double tmin = 1e-6, tmax = 40;
    KvNormalizeRay(b.direction, tmin, tmax);
    const unsigned char hb = ahead.TraceNormalized(b, nb, tmin, tmax);
    EXPECT_EQ(KvTracedRayCount() - before, 2u);
    EXPECT_EQ(ha, hb);
    hits += ha;
    EXPECT_EQ(std::memcmp(&a.direction, &b.direction, sizeof(KvVector3)), 0);
    // The records differ only in the object and material of their own scene.
    EXPECT_EQ(na.object == nullptr, nb.object == nullptr);
    EXPECT_EQ(std::memcmp(&na.distance, &nb.distance, sizeof(double)), 0);
    for (auto v : {&KvNode::origin, &KvNode::point, &KvNode::geometricPoint, &KvNode::normal,
                   &KvNode::geometricNormal})
      EXPECT_EQ(std::memcmp(&(na.*v), &(nb.*v), sizeof(KvVector3)), 0);
  }
  EXPECT_EQ(hits, 3);
}

// Normalising a ray: a direction of squared length exactly 1 and its
// bounds come back in the same bits (signed zeros and an infinite bound
// included); any other is divided by its length and its bounds multiplied
// by it.
TEST(SceneTraceTest, NormalizeRayKeepsUnitDirectionsToTheBit) {
  const double inf = HUGE_VAL;
  struct {
    KvVector3 d;
    double tmax;
    KvVector3 want;
    double wantMin, wantMax;
  } cases[] = {
      {KvVector3(0, 0, 1), 1e10, KvVector3(0, 0, 1), 1e-6, 1e10},
      {KvVector3(-0.0, 1, -0.0), inf, KvVector3(-0.0, 1, -0.0), 1e-6, inf},
      {KvVector3(0.6, 0.8, 0), 7.5, KvVector3(0.6, 0.8, 0), 1e-6, 7.5},
      {KvVector3(3, -4, 0), 7.5, KvVector3(0.6, -0.8, 0), 1e-6 * 5.0, 37.5},
      {KvVector3(0, 0, -0.5), inf, KvVector3(0, 0, -1), 1e-6 * 0.5, inf},
  };
  for (const auto &k : cases) {
    KvVector3 d = k.d;
    double tmin = 1e-6, tmax = k.tmax;
    KvNormalizeRay(d, tmin, tmax);
    EXPECT_EQ(std::memcmp(&d, &k.want, sizeof d), 0) << d.x << " " << d.y << " " << d.z;
    EXPECT_EQ(tmin, k.wantMin);
    EXPECT_EQ(tmax, k.wantMax);
  }
}

TEST(SceneTraceTest, RadiosityReportsAndSpawnsEveryLight) {
  KvScene scene(1024);
  TestLight *l1 = new TestLight(&scene, false);
  TestLight *l2 = new TestLight(&scene, true);
  KvInternalScene *s = scene.GetInternal();
  // Lights and objects counted from the tables, added or not.
  if (s->lights.GetSize() == 0) {
    s->lights.Add(l1);
    s->lights.Add(l2);
  }
  for (int i = 0; i < 5; ++i) {
    TestSphere *o = new TestSphere(&scene, KvVector3(i * 3.0, 0, 0), 1);
    if (s->objects.GetSize() < i + 1)
      s->objects.Add(o);
    if (i < 3)
      AddToScene(scene, o);
  }
  testing::internal::CaptureStderr();
  scene.Radiosity();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\nRadiosity On\nLights  : 2\nObjects : 5\n\n"), std::string::npos) << err;
  EXPECT_EQ(l1->spawns, 1);
  EXPECT_EQ(l2->spawns, 1);
}

namespace {

std::vector<std::string> initLog;

class LoggedPattern : public KvPattern {
 public:
  explicit LoggedPattern(KvScene *s) : KvPattern(s) {}
  void Init() override { initLog.push_back("pattern"); }
};
class LoggedTrimmer : public KvTrimmer {
 public:
  explicit LoggedTrimmer(KvScene *s) : KvTrimmer(s) {}
  void Init() override { initLog.push_back("trimmer"); }
};
class LoggedSphere : public TestSphere {
 public:
  LoggedSphere(KvScene *s) : TestSphere(s, KvVector3(0, 0, 5), 1) {}
  void Init() override { initLog.push_back("object"); }
};
// Traces through the scene from its Init, as soft lights do.
class TracingLight : public TestLight {
 public:
  explicit TracingLight(KvScene *s) : TestLight(s, true) {}
  void Init() override {
    KvRay ray(KvVector3(0, 0, 0), KvVector3(0, 0, 1));
    KvNode node;
    initLog.push_back(scene->Trace(ray, node, 1e-6, 1e10) ? "light saw object"
                                                          : "light saw nothing");
  }
};
class LoggedInterior : public TestInterior {
 public:
  explicit LoggedInterior(KvScene *s) : TestInterior(s, 1) {}
  void Init() override { initLog.push_back("interior"); }
};
class LoggedMaterial : public TestMaterial {
 public:
  explicit LoggedMaterial(KvScene *s) : TestMaterial(s) {}
  void Init() override { initLog.push_back("material"); }
};

class TestCamera : public KvCamera {
 public:
  explicit TestCamera(KvScene *s) : KvCamera(s) {}
  void ProjectTriangle(const KvNode *, KvObject *) override {}
  void ProjectPatch(const KvNode *, KvObject *) override {}
  void ProjectSurfaceTriangle(const KvVector2 *, KvObject *, KvObject *) override {}
  void ProjectSurfacePatch(const KvVector2 *, KvObject *, KvObject *) override {}
  void Render(long w, long h, double a, double b, double c, double d) override {
    args = {double(w), double(h), a, b, c, d};
  }
  std::vector<double> args;
};

}  // namespace

TEST(ScenePrepareTest, FamiliesInOrderAndChannelZeroStartsOver) {
  KvScene scene(1024);
  initLog.clear();
  // Created in the reverse of the preparation order.
  new LoggedMaterial(&scene);
  new LoggedInterior(&scene);
  scene.GetInternal()->lights.Add(new TracingLight(&scene));
  AddToScene(scene, new LoggedSphere(&scene));
  new LoggedSphere(&scene);  // created, never added: not prepared
  new LoggedTrimmer(&scene);
  new LoggedPattern(&scene);
  scene.Initialize();
  EXPECT_EQ(initLog, (std::vector<std::string>{"pattern", "trimmer", "object", "light saw object",
                                               "interior", "material"}));
  // Channel 0 restarts at depth -1 with the TAG defaults.
  scene.PathBegin(0);
  scene.PathBegin(0);
  auto *di = static_cast<KvDefaultInterface *>(scene.GetInterface(0L));
  scene.SetTAG(0, di->pixelDTag, 9.0);
  AddToScene(scene, new TestSphere(&scene, KvVector3(9, 9, 9), 1));
  scene.Initialize();
  EXPECT_EQ(scene.PathDepth(0), -1);
  double d = 0;
  EXPECT_EQ(scene.GetTAG(0, di->pixelDTag, d), 1.0);
}

TEST(ScenePrepareTest, RenderHandsTheRequestToTheCamera) {
  KvScene scene(1024);
  TestCamera camera(&scene);
  if (scene.GetCameraCount() == 0)
    scene.GetInternal()->cameras.Add(&camera);
  scene.Render(0, 640, 480, 0.25, 0, 1, 0.5);
  EXPECT_EQ(camera.args, (std::vector<double>{640, 480, 0.25, 0, 1, 0.5}));
  // Rendering leaves preparation to the camera.
  EXPECT_EQ(scene.IsChanged(), 1);
}
