// The "boundary": surfaces by handle, hits naming the surface, containment
// by crossing parity with its shared directions, bounds and the move of
// shared surfaces with the view.
#include <cmath>

#include "objects/meshes/patch.h"
#include "objects/meshes/triangle.h"
#include "objects/primitives/boundary.h"
#include "tests/objects/primitives/composite_util.h"

using namespace kvobj;

namespace {

struct BoundaryTest : ::testing::Test {
  CollectingScene s;
  // Six patches closing the cube [-1, 1]^3, outward, and their boundary.
  KvBoundary *Cube() {
    long box = Box(s.scene, {-1, -1, -1}, {1, 1, 1});
    KvBoundary *b = dynamic_cast<KvBoundary *>(s.scene.GetObject(box));
    b->Init();
    return b;
  }
};

}  // namespace

TEST_F(BoundaryTest, ContainmentOfASixPatchBox) {
  KvBoundary *cube = Cube();
  EXPECT_EQ(1, cube->IsContaining({0, 0, 0}));
  EXPECT_EQ(1, cube->IsContaining({0.99, -0.5, 0.3}));
  EXPECT_EQ(2, cube->IsContaining({1, 0.2, 0.3}));
  EXPECT_EQ(2, cube->IsContaining({0.1, -1, -0.7}));
  // Outside the box: 0 without a test ray, so no direction is used.
  int32_t before = KvBoundary::NextDirection();
  EXPECT_EQ(0, cube->IsContaining({1.5, 0, 0}));
  EXPECT_EQ(0, cube->IsContaining({0, 0, -3}));
  EXPECT_EQ(before, KvBoundary::NextDirection());
  // Each call that passes the box test takes the next of 64 directions;
  // after the last comes the first again.  All lie in the positive octant.
  for (int i = 0; i < 64; i++) {
    KvVector3 d = KvBoundary::Direction(i);
    EXPECT_NEAR(1, d.Length(), 1e-12);
    EXPECT_GE(d.x, 0);
    EXPECT_GE(d.y, 0);
    EXPECT_GE(d.z, 0);
  }
  while (KvBoundary::NextDirection() != 64)
    cube->IsContaining({0.2, 0.1, 0});
  EXPECT_EQ(1, cube->IsContaining({0.2, 0.1, 0}));
  EXPECT_EQ(1, KvBoundary::NextDirection());
}

TEST_F(BoundaryTest, SurfacesByHandleInOrderAndBadHandlesReported) {
  for (int i = 0; i < 8; i++)
    s.scene.NewObject("sphere", List({"radius", 1.0}));
  const long more[2] = {6, 7};
  auto *b =
      s.New<KvBoundary>("boundary", List({"surfaces", 3L, 4L, 5L, "surfaces", KvArgType(2, more)}));
  ASSERT_EQ(5, b->Surfaces().GetSize());
  for (long i = 0; i < 5; i++)
    EXPECT_EQ(s.scene.GetObject(3 + i), b->Surfaces()[i]);
  EXPECT_TRUE(messages.empty());

  struct Case {
    KvArgList args;
    const char *message;
    long kept;
  } cases[] = {
      {List({"surfaces", 2L, 99L, -1L}), "bad object handle 99 for \"surfaces\" parameter", 1},
      {List({"surfaces", 1.5}), "wrong type for \"surfaces\" parameter", 0},
      {List({"surfaces"}), "wrong type for \"surfaces\" parameter", 0},
      {List({"surface", 1L}), "unknown parameter surface\n", 0},
  };
  for (const Case &c : cases) {
    messages.clear();
    locations.clear();
    auto *made = s.New<KvBoundary>("boundary", c.args);
    ASSERT_NE(nullptr, made);
    ASSERT_FALSE(messages.empty()) << c.message;
    EXPECT_EQ(c.message, messages[0]);
    EXPECT_EQ("KvBoundaryFactory::Create()", locations[0]);
    EXPECT_EQ(c.kept, made->Surfaces().GetSize());
  }
}

TEST_F(BoundaryTest, HitsNameTheSurfaceAndEmptyBoundariesGiveNothing) {
  KvBoundary *cube = Cube();
  KvNode node;
  ASSERT_TRUE(cube->Intersect(KvRay({0.3, 0.2, 5}, {0, 0, -1}), node, 1e-6, 1e10));
  EXPECT_DOUBLE_EQ(4, node.distance);
  EXPECT_EQ(cube->Surfaces()[1], node.object);  // the face z = 1
  ExpectNear({0, 0, 1}, node.geometricNormal, 1e-7);
  KvNodeStack all;
  EXPECT_EQ(2, cube->Intersect(KvRay({0.3, 0.2, 5}, {0, 0, -1}), all));
  EXPECT_EQ(cube->Surfaces()[0], all[1].object);
  KvVector3 lo, hi, c;
  double r;
  cube->BoundingBox(lo, hi);
  EXPECT_NEAR(-1, lo.x, 1e-5);
  EXPECT_NEAR(1, hi.z, 1e-5);
  cube->BoundingSphere(c, r);
  ExpectNear({0, 0, 0}, c);
  EXPECT_NEAR(1 + std::sqrt(2.0), r, 1e-12);
  EXPECT_TRUE(cube->IntersectBox({0.5, 0.5, 0.5}, {3, 3, 3}));
  EXPECT_FALSE(cube->IntersectBox({1.5, 0, 0}, {3, 1, 1}));
  EXPECT_TRUE(cube->IntersectSphere({2, 0, 0}, 1.5));
  EXPECT_FALSE(cube->IntersectSphere({4, 0, 0}, 1.5));

  // Empty, and not yet initialised: no hits, an empty box, outside.
  auto *empty = s.New<KvBoundary>("boundary", KvArgList());
  auto *fresh = s.New<KvBoundary>("boundary", List({"surfaces", 1L}));
  empty->Init();
  for (KvBoundary *b : {empty, fresh}) {
    EXPECT_FALSE(b->Intersect(KvRay({0, 0, 5}, {0, 0, -1}), node, 0, 1e10));
    EXPECT_EQ(0, b->Intersect(KvRay({0, 0, 5}, {0, 0, -1}), all));
    EXPECT_EQ(0, b->IsContaining({0, 0, 0}));
    EXPECT_FALSE(b->IntersectBox({-1, -1, -1}, {1, 1, 1}));
    b->BoundingBox(lo, hi);
    EXPECT_GT(lo.x, hi.x);
  }
  empty->BoundingSphere(c, r);
  EXPECT_EQ(0, r);
  EXPECT_FALSE(std::isnan(c.x));
}

TEST_F(BoundaryTest, ContainmentFarFromTheOriginEnds) {
  // Crossings 1e11 along the test ray, where a step of 1e-6 is below the
  // spacing of doubles.
  long box = Box(s.scene, {-1e11, -1e11, -1e11}, {1e11, 1e11, 1e11});
  auto *b = dynamic_cast<KvBoundary *>(s.scene.GetObject(box));
  b->Init();
  EXPECT_EQ(1, b->IsContaining({1e10, 2e10, -3e10}));
}

TEST_F(BoundaryTest, ParityAgreesWithContainmentOnRandomLines) {
  KvBoundary *cube = Cube();
  EXPECT_EQ(0, ParityDisagreements(cube, {-1.2, -1.2, -1.2}, {1.2, 1.2, 1.2}, 300));
  // A surface listed twice still crosses each line once.
  const KvVector3 tri[3] = {KvVector3(0, 0, 0), KvVector3(1, 0, 0), KvVector3(0, 1, 0)};
  long t = s.scene.NewObject("triangle", List({"points", KvArgType(3, tri)}));
  auto *twice = s.New<KvBoundary>("boundary", List({"surfaces", t, t}));
  twice->Init();
  KvNodeStack all;
  EXPECT_EQ(1, twice->Intersect(KvRay({0.2, 0.2, 1}, {0, 0, -1}), all));
}

TEST_F(BoundaryTest, ASharedSurfaceMovesOncePerViewChange) {
  // A patch in two boundaries and added to the scene itself; a triangle in
  // a boundary twice and added too.
  long p = s.scene.NewObject("patch", List({"points", KvVector3(0, 0, 0), KvVector3(1, 0, 0),
                                            KvVector3(0, 1, 0), KvVector3(1, 1, 0)}));
  const KvVector3 tri[3] = {KvVector3(0, 0, 1), KvVector3(1, 0, 1), KvVector3(0, 1, 1)};
  long t = s.scene.NewObject("triangle", List({"points", KvArgType(3, tri)}));
  long b1 = s.scene.NewObject("boundary", List({"surfaces", p, t, t}));
  long b2 = s.scene.NewObject("boundary", List({"surfaces", p}));
  for (long h : {b1, b2, p, t})
    s.scene.AddObject(h);
  auto *patch = dynamic_cast<KvPatch *>(s.scene.GetObject(p));
  auto *triangle = dynamic_cast<KvTriangle *>(s.scene.GetObject(t));
  KvTransform view = Moved({0, 0, 10});
  for (int render = 0; render < 2; render++) {
    s.scene.ViewBegin(view);
    ExpectNear({1, 1, 10}, patch->P[3]);
    ExpectNear({1, 0, 11}, triangle->Corner(1), 1e-6);
    KvNode node;
    auto *b = dynamic_cast<KvBoundary *>(s.scene.GetObject(b2));
    ASSERT_TRUE(b->Intersect(KvRay({0.5, 0.5, 20}, {0, 0, -1}), node, 0, 100));
    EXPECT_DOUBLE_EQ(10, node.distance);
    s.scene.ViewEnd();
    ExpectNear({1, 1, 0}, patch->P[3]);
    ExpectNear({1, 0, 1}, triangle->Corner(1), 1e-6);
  }
}
