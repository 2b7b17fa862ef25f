// Materials enclosing a point, found by tracing from outside the scene.
#include <cmath>

#include "scene_fixture.h"
#include "scene/node.h"
#include "scene/ray.h"

using namespace kvtest;

namespace {

// A ball traced in world space; analytic, so it leaves no primitive.
struct Ball : KvObject {
  Ball(KvScene *scene, KvVector3 c, double r) : KvObject(scene), center(c), radius(r) {}
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override {
    KvVector3 oc = ray.origin - center;
    double b = Dot(oc, ray.direction);
    double disc = b * b - (oc.SqLength() - radius * radius);
    if (disc < 0)
      return 0;
    double root = std::sqrt(disc);
    for (double t : {-b - root, -b + root}) {
      if (t > tmin && t < tmax) {
        node.distance = t;
        node.object = this;
        node.material = material;
        node.origin = ray.origin;
        node.point = node.geometricPoint = ray.origin + ray.direction * t;
        node.normal = node.geometricNormal = (node.point - center) * (1 / radius);
        node.primitive = nullptr;
        return 1;
      }
    }
    return 0;
  }
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override {
    lo = center - KvVector3(radius, radius, radius);
    hi = center + KvVector3(radius, radius, radius);
  }
  void BoundingSphere(KvVector3 &c, double &r) override {
    c = center;
    r = radius;
  }
  KvVector3 center;
  double radius;
};

// A surface that answers every ray: at a point that is not a number, or a
// hair's breadth ahead of the ray's origin.
struct Endless : KvObject {
  Endless(KvScene *scene, bool nan) : KvObject(scene), nan(nan) {}
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double) override {
    if (++calls > 1000000)
      return 0;  // ends the walk the library should have ended
    double t = nan ? std::nan("") : 2.0 * tmin;
    node.distance = nan ? 0.5 : t;
    node.object = this;
    node.material = material;
    node.origin = ray.origin;
    node.point = node.geometricPoint = ray.origin + ray.direction * t;
    node.normal = node.geometricNormal = KvVector3(1, 0, 0);
    node.primitive = nullptr;
    return 1;
  }
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override {
    lo = KvVector3(-5, -5, -5);
    hi = KvVector3(5, 5, 5);
  }
  void BoundingSphere(KvVector3 &c, double &r) override {
    c = KvVector3();
    r = 9;
  }
  bool nan;
  long calls = 0;
};

}  // namespace

TEST(OuterMaterial, CollectsTheMaterialsCrossedFromOutside) {
  testing::internal::CaptureStderr();
  KvScene scene(1024);
  UseTestFactories(scene);
  KvArgList args;
  long outer = scene.NewMaterial("diffuse", args);
  long inner = scene.NewMaterial("diffuse", args);
  long hollow = scene.NewMaterial("diffuse", args);
  scene.GetMaterial(hollow)->SetEmpty();
  KvInternalScene *s = scene.GetInternal();
  auto add = [&](long material, KvVector3 c, double r) {
    scene.MaterialBegin(material);
    s->sceneObjects.Add(new Ball(&scene, c, r));
    scene.MaterialEnd();
    s->changed = 1;
  };
  add(outer, KvVector3(0, 0, 0), 4);
  add(inner, KvVector3(1, 0, 0), 1);
  add(hollow, KvVector3(-2, 0, 0), 1);
  add(outer, KvVector3(10, 0, 0), 1);

  KvMaterial *mo = scene.GetMaterial(outer);
  KvMaterial *mi = scene.GetMaterial(inner);
  const struct {
    KvVector3 point;
    std::vector<KvMaterial *> expected;
  } cases[] = {
      {KvVector3(0.5, 3, 0), {mo}},                       // inside the big ball only
      {KvVector3(1.2, 0.1, 0), {mo, mi}},                 // nested, outside inwards
      {KvVector3(3, 0.1, 0), {mo, mi, mi}},               // past the inner ball
      {KvVector3(-2, 0.2, 0), {mo}},                      // the empty material is left out
      {KvVector3(10, 0, 5), {}},                          // outside every object
      {KvVector3(12, 0.1, 0), {mo, mi, mi, mo, mo, mo}},  // through every ball
  };
  KvMaterialStack stack;
  for (const auto &c : cases) {
    scene.GetOuterMaterialStack(c.point, stack);
    ASSERT_EQ(static_cast<long>(c.expected.size()), stack.GetSize())
        << c.point.x << " " << c.point.y;
    for (long i = 0; i < stack.GetSize(); i++)
      EXPECT_EQ(c.expected[i], stack[i]) << c.point.x << " entry " << i;
  }
  EXPECT_EQ(nullptr, scene.GetOuterMaterial(KvVector3()));
  testing::internal::GetCapturedStderr();
}

TEST(OuterMaterial, WalkEndsOnHitsThatAreNotNumbersOrNeverArrive) {
  for (bool nan : {true, false}) {
    testing::internal::CaptureStderr();
    KvScene scene(1024);
    UseTestFactories(scene);
    KvArgList args;
    long m = scene.NewMaterial("diffuse", args);
    auto *endless = new Endless(&scene, nan);
    scene.MaterialBegin(m);
    scene.GetInternal()->sceneObjects.Add(endless);
    scene.MaterialEnd();
    scene.GetInternal()->changed = 1;
    KvMaterialStack stack;
    scene.GetOuterMaterialStack(KvVector3(1, 0, 0), stack);
    testing::internal::GetCapturedStderr();
    EXPECT_LT(endless->calls, nan ? 100 : 200000) << nan;
    EXPECT_LE(stack.GetSize(), 10000) << nan;
  }
}
