// The "box" (a boundary of six patch faces) and the box primitive KvBox.
#include <cmath>

#include "objects/meshes/patch.h"
#include "objects/primitives/box.h"
#include "objects/primitives/solid.h"
#include "tests/objects/primitives/composite_util.h"

using namespace kvobj;

namespace {

struct BoxTest : ::testing::Test {
  CollectingScene s;
  KvBoundary *Make(const KvArgList &args) { return s.New<KvBoundary>("box", args); }
  static KvPatch *Face(KvBoundary *b, int f) { return dynamic_cast<KvPatch *>(b->Surfaces()[f]); }
  static KvVector3 FaceCross(KvBoundary *b, int f) {
    KvPatch *p = Face(b, f);
    KvVector3 n;
    Cross(p->P[1] - p->P[0], p->P[2] - p->P[0], n);
    return n.Normalize();
  }
};

const KvVector3 kOutward[6] = {KvVector3(0, 0, -1), KvVector3(0, 0, 1),  KvVector3(0, -1, 0),
                               KvVector3(0, 1, 0),  KvVector3(-1, 0, 0), KvVector3(1, 0, 0)};

}  // namespace

TEST_F(BoxTest, FacesInOrderFacingOut) {
  long objectsBefore = s.scene.GetObjectCount();
  KvBoundary *box = Make(List({"position", KvVector3(-1, -1, -1), KvVector3(1, 1, 1)}));
  EXPECT_EQ(objectsBefore + 1, s.scene.GetObjectCount());  // only the boundary has a handle
  ASSERT_EQ(6, box->Surfaces().GetSize());
  for (int f = 0; f < 6; f++) {
    ExpectNear(kOutward[f], FaceCross(box, f));
    // Each face lies on its plane: the axis of its normal, at +-1.
    KvVector3 c;
    double r;
    Face(box, f)->BoundingSphere(c, r);
    ExpectNear(kOutward[f], c);
  }
  // Corners exchanged: each face lies on the opposite plane and is turned
  // into the box.
  KvBoundary *inverted = Make(List({"position", KvVector3(1, 1, 1), KvVector3(-1, -1, -1)}));
  for (int f = 0; f < 6; f++) {
    ExpectNear(kOutward[f], FaceCross(inverted, f));
    KvVector3 c;
    double r;
    Face(inverted, f)->BoundingSphere(c, r);
    ExpectNear(kOutward[f] * -1.0, c);
  }
  // A later "position" replaces an earlier one.
  KvBoundary *second = Make(List({"position", KvVector3(0, 0, 0), KvVector3(1, 2, 3), "position",
                                  KvVector3(0, 0, 0), KvVector3(2, 2, 2)}));
  ExpectNear({2, 2, 2}, Face(second, 1)->P[3]);
  EXPECT_TRUE(messages.empty());

  struct Case {
    KvArgList args;
    const char *message;
  } cases[] = {
      {List({"position", KvVector3(1, 1, 1)}), "wrong types for \"position\" parameter"},
      {List({"position", KvVector3(1, 1, 1), 2.0}), "wrong types for \"position\" parameter"},
      {List({"size", 1.0}), "unknown parameter size\n"},
  };
  for (const Case &c : cases) {
    messages.clear();
    locations.clear();
    KvBoundary *made = Make(c.args);
    ASSERT_NE(nullptr, made);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(c.message, messages[0]);
    EXPECT_EQ("KvBoxFactory::Create()", locations[0]);
    EXPECT_EQ(6, made->Surfaces().GetSize());
  }
}

TEST_F(BoxTest, RaysAlongEdgesAndThroughCornersHitAndParityHolds) {
  KvBoundary *box = Make(List({"position", KvVector3(-1, -1, -1), KvVector3(1, 1, 1)}));
  box->Init();
  KvNode node;
  KvNodeStack all;
  // Along each of the twelve edges, and through each of the eight corners
  // from outside.
  int missed = 0;
  for (int axis = 0; axis < 3; axis++)
    for (double a : {-1.0, 1.0})
      for (double b : {-1.0, 1.0}) {
        KvVector3 o, d;
        o[axis] = -5;
        d[axis] = 1;
        o[(axis + 1) % 3] = a;
        o[(axis + 2) % 3] = b;
        if (!box->Intersect(KvRay(o, d), node, 1e-6, 1e10))
          missed++;
        else
          EXPECT_NEAR(4, node.distance, 1e-9);
      }
  for (int c = 0; c < 8; c++) {
    KvVector3 corner(c & 1 ? 1 : -1, c & 2 ? 1 : -1, c & 4 ? 1 : -1);
    KvVector3 d = corner * -1.0 + KvVector3(0.1, -0.2, 0.05);
    d.Normalize();
    if (!box->Intersect(KvRay(corner - d * 3.0, d), node, 1e-6, 1e10))
      missed++;
    else
      EXPECT_NEAR(3, node.distance, 1e-9);
  }
  EXPECT_EQ(0, missed);
  // Lines entering through points of the faces' shared edge x = y = 1, at
  // slants: one crossing there (not one per face) and one on the way out,
  // through the opposite edge or the top face.  A union with a ball inside
  // the box along the same lines is the box alone.
  long boxHandle = 0;
  while (s.scene.GetObject(boxHandle) != box)
    boxHandle++;
  long ball = Sphere(s.scene, {0, 0, 0}, 0.9);
  KvSolid *withBall = s.New<KvSolid>("solid", List({"type", "union", "solids", boxHandle, ball}));
  ASSERT_TRUE(withBall);
  withBall->Init();
  int ballCrossings = 0;
  for (int i = 1; i < 32; i++) {
    double t = -1 + i / 16.0;
    for (const KvVector3 &d : {KvVector3(-1, -1, 0.3), KvVector3(-1, -0.2, 0.1)}) {
      KvVector3 u = d;
      u.Normalize();
      KvRay line(KvVector3(1, 1, t) - u * 4.0, u);
      all.SetSize(0);
      ASSERT_EQ(2, box->Intersect(line, all)) << t;
      EXPECT_NEAR(4, all[0].distance, 1e-9) << t;
      KvNodeStack joined, ballOnly;
      ASSERT_EQ(2, withBall->Intersect(line, joined)) << t;
      EXPECT_NEAR(4, joined[0].distance, 1e-9) << t;
      EXPECT_DOUBLE_EQ(all[1].distance, joined[1].distance) << t;
      ballCrossings += s.scene.GetObject(ball)->Intersect(line, ballOnly);
    }
  }
  EXPECT_GT(ballCrossings, 0);  // the ball lies across some of the lines
  EXPECT_EQ(0, ParityDisagreements(box, {-1.5, -1.5, -1.5}, {1.5, 1.5, 1.5}, 300));
}

TEST_F(BoxTest, TinyBoxIsHitOnlyWithinIt) {
  const double h = 1e-4;
  KvBoundary *box = Make(List({"position", KvVector3(0, 0, 0), KvVector3(h, h, h)}));
  box->Init();
  KvNode node;
  ASSERT_TRUE(box->Intersect(KvRay({0.5 * h, 0.25 * h, 1}, {0, 0, -1}), node, 1e-6, 10));
  EXPECT_NEAR(1 - h, node.distance, 1e-12);
  for (double x : {2 * h, -h, 0.01, 0.5})
    EXPECT_FALSE(box->Intersect(KvRay({x, 0.5 * h, 1}, {0, 0, -1}), node, 1e-6, 10)) << x;
  EXPECT_EQ(1, box->IsContaining({0.5 * h, 0.5 * h, 0.5 * h}));
  EXPECT_EQ(0, ParityDisagreements(box, {-h, -h, -h}, {2 * h, 2 * h, 2 * h}, 100));
}

TEST(KvBoxTest, ParametrisationProjectionAndContainment) {
  KvBox box(nullptr);
  box.SetPosition({1, 0, 0}, {0, 1, 1});
  ExpectNear({0, 0, 0}, box.minimum);
  ExpectNear({1, 1, 1}, box.maximum);
  box.SetPosition({-1, -1, -1}, {1, 1, 1});
  double s0, t0;
  box.tUVParametrize(0.75, 0.3, s0, t0);
  EXPECT_NEAR(0.5, s0, 1e-12);
  EXPECT_DOUBLE_EQ(0.3, t0);
  KvVector3 p, n;
  box.PParametrize(1.0 / 6.0, 0.5, p);  // face 1 at s = 0
  ExpectNear({1, -1, 0}, p);
  box.PParametrize(1.0, 0.0, p);  // face 5 at the far end of s
  ExpectNear({1, -1, 1}, p);
  box.NParametrize(0.4, 0.5, n);
  ExpectNear({0, -1, 0}, n);
  RecordingCamera camera;
  box.Project(camera, nullptr);
  ASSERT_EQ(6u, camera.patches.size());
  for (int f = 0; f < 6; f++) {
    EXPECT_NEAR(f / 6.0 + 1e-8, camera.patches[f][0].x, 1e-15);
    EXPECT_NEAR((f + 1) / 6.0 - 1e-8, camera.patches[f][1].x, 1e-15);
    EXPECT_EQ(camera.patches[f][1].x, camera.patches[f][2].x);
    EXPECT_EQ(1.0, camera.patches[f][2].y);
  }
  EXPECT_EQ(2, box.IsContaining({1 + 5e-7, 0, 0}));
  EXPECT_EQ(1, box.IsContaining({1 - 2e-6, 0, 0}));
  EXPECT_EQ(0, box.IsContaining({1 + 2e-6, 0, 0}));
}

TEST(KvBoxTest, NearestAndAllHits) {
  KvBox box(nullptr);
  KvNode node;
  // From outside the nearest entry; from inside the first exit face in
  // order.
  ASSERT_TRUE(box.Intersect(KvRay({0.5, 0.2, 5}, {0, 0, -1}), node, 1e-6, 1e10));
  EXPECT_DOUBLE_EQ(4, node.distance);
  ExpectNear({0, 0, 1}, node.normal);
  EXPECT_NEAR(5.0 / 6 + 0.75 / 6, node.u, 1e-12);
  EXPECT_NEAR(0.6, node.v, 1e-12);
  ASSERT_TRUE(box.Intersect(KvRay({0, 0, 0}, {1, 0, 0}), node, 1e-6, 1e10));
  EXPECT_DOUBLE_EQ(1, node.distance);
  EXPECT_FALSE(box.Intersect(KvRay({0.5, 0.2, 5}, {0, 0, -1}), node, 1e-6, 3.9));
  // All hits: the whole line, in increasing distance, through an edge too.
  KvNodeStack all;
  ASSERT_EQ(2, box.Intersect(KvRay({0, 0, 0}, {-1, 0, 0}), all));
  EXPECT_DOUBLE_EQ(-1, all[0].distance);
  EXPECT_DOUBLE_EQ(1, all[1].distance);
  KvNodeStack edge;
  ASSERT_EQ(2, box.Intersect(KvRay({-5, 1, 1}, {1, 0, 0}), edge));
  EXPECT_DOUBLE_EQ(4, edge[0].distance);
  EXPECT_DOUBLE_EQ(6, edge[1].distance);
  EXPECT_EQ(0, kvobj::ParityDisagreements(&box, {-1.5, -1.5, -1.5}, {1.5, 1.5, 1.5}, 200));
}
