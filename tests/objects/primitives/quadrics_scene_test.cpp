// Cones, cylinders and discs in a scene: a tiny mirrored object carries its
// normals like its unit-scale twin, and the scene's accelerator finds the
// hits a brute-force scan finds.
#include <cmath>

#include "tests/objects/object_test_util.h"

using namespace kvobj;

namespace {

KvVector3 Unit(const KvVector3 &v) { return v * (1.0 / v.Length()); }

}  // namespace

TEST(QuadricsInScene, MirroredSmallObjectsShadeLikeTheirTwins) {
  CollectingScene s;
  struct Shape {
    const char *type;
    KvVector3 origin, direction;
  } shapes[] = {
      {"cone", {-5, 0.2, 0.4}, {1, 0, 0}},
      {"cylinder", {5, 0.3, 0.5}, {-1, 0, 0}},
      {"disc", {0.3, 0.4, 1}, {0, 0, -1}},
  };
  for (const Shape &shape : shapes) {
    KvNode hits[2];
    const double scales[2] = {1.0, 0.005};
    for (int k = 0; k < 2; k++) {
      double f = scales[k];
      KvTransform t;
      t.Scaling(KvVector3(-f, f, f));
      s.scene.TransformBegin(t);
      long handle = s.scene.NewObject(shape.type, KvArgList());
      s.scene.TransformEnd();
      KvObject *object = s.scene.GetObject(handle);
      KvRay ray(shape.origin * f, shape.direction);
      ASSERT_TRUE(object->Intersect(ray, hits[k], 0, 1e10)) << shape.type;
      EXPECT_NEAR(hits[0].distance * f, hits[k].distance, 1e-9) << shape.type;
      KvVector3 n;
      object->NParametrize(hits[k].u, hits[k].v, n);
      ExpectNear(Unit(hits[k].normal), Unit(n), 1e-9);
    }
    ExpectNear(Unit(hits[0].normal), Unit(hits[1].normal), 1e-9);
    EXPECT_NEAR(hits[0].u, hits[1].u, 1e-9);
    EXPECT_NEAR(hits[0].v, hits[1].v, 1e-9);
  }
  // The outward normal of the mirrored tube faces the ray that hits it.
  KvTransform t;
  t.Scaling(KvVector3(-0.005, 0.005, 0.005));
  s.scene.TransformBegin(t);
  KvObject *tube = s.scene.GetObject(s.scene.NewObject("cylinder", KvArgList()));
  s.scene.TransformEnd();
  KvNode node;
  ASSERT_TRUE(tube->Intersect(KvRay({1, 0, 0.0025}, {-1, 0, 0}), node, 0, 1e10));
  EXPECT_GT(node.normal.x, 0.0);
}

TEST(QuadricsInScene, AcceleratorFindsTheBruteForceHits) {
  CollectingScene s;
  long state = 11;
  auto rnd = [&state] {
    return (state = (state * 1103515245 + 12345) & 0x7fffffff) / 2147483648.0;
  };
  const char *types[3] = {"cone", "cylinder", "disc"};
  std::vector<long> handles;
  for (int k = 0; k < 60; k++) {
    KvTransform place, turn, size;
    place.Translation(KvVector3(rnd() * 20 - 10, rnd() * 20 - 10, rnd() * 20 - 10));
    turn.RotationAroundAxis(KvVector3(0, 0, 0), KvVector3(rnd() - 0.5, rnd() - 0.5, rnd()),
                            rnd() * 6.28);
    double f = 0.3 + rnd() * 1.5;
    size.Scaling(KvVector3(f, f, f * (0.5 + rnd())));
    s.scene.TransformBegin(place * turn * size);
    double u0 = rnd() * 0.5;
    KvArgList args = k % 3 == 0   ? List({"region", u0, u0 + 0.5, 0.5 + rnd() * 0.5})
                     : k % 3 == 1 ? List({"height", 0.5 + rnd() * 2, "region", u0, 1.0})
                                  : List({"hole", rnd() * 0.6});
    long h = s.scene.NewObject(types[k % 3], args);
    s.scene.TransformEnd();
    ASSERT_GE(h, 0);
    s.scene.AddObject(h);
    handles.push_back(h);
  }
  ASSERT_TRUE(messages.empty());
  long hits = 0;
  for (int k = 0; k < 1000; k++) {
    KvVector3 o(rnd() * 30 - 15, rnd() * 30 - 15, rnd() * 30 - 15);
    KvVector3 d(rnd() - 0.5, rnd() - 0.5, rnd() - 0.5);
    KvRay ray(o, Unit(d));
    KvNode slow;
    double best = 1e10;
    bool found = false;
    for (long h : handles) {
      KvNode n;
      if (s.scene.GetObject(h)->Intersect(ray, n, 1e-6, best)) {
        slow = n;
        best = n.distance;
        found = true;
      }
    }
    KvNode fast;
    ASSERT_EQ(found, s.scene.Trace(ray, fast, 1e-6, 1e10) != 0) << k;
    if (found) {
      hits++;
      EXPECT_NEAR(slow.distance, fast.distance, 1e-9) << k;
      EXPECT_EQ(slow.object, fast.object) << k;
    }
  }
  EXPECT_GT(hits, 50);
}
