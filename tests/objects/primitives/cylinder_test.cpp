// The "cylinder": worked hits on the open tube, regions, the two "region"
// forms, bounds, parametrisation, projection and the factory's refusals.
#include <cmath>

#include "objects/primitives/cylinder.h"
#include "tests/objects/object_test_util.h"

using namespace kvobj;

namespace {

struct CylinderTest : ::testing::Test {
  CollectingScene s;
  KvCylinder *Make(const KvArgList &args = KvArgList()) {
    return s.New<KvCylinder>("cylinder", args);
  }
};

}  // namespace

TEST_F(CylinderTest, WorkedHitsOfTheDefaultCylinder) {
  KvCylinder *cylinder = Make();
  ASSERT_NE(nullptr, cylinder);
  KvNode node;
  ASSERT_TRUE(cylinder->Intersect(KvRay({5, 0, 0.5}, {-1, 0, 0}), node, 1e-6, 1e10));
  EXPECT_DOUBLE_EQ(4, node.distance);
  ExpectNear({1, 0, 0.5}, node.point);
  ExpectNear({1, 0, 0}, node.geometricNormal);
  EXPECT_EQ(0.0, node.u);
  EXPECT_DOUBLE_EQ(0.5, node.v);
  EXPECT_EQ(nullptr, node.primitive);
  KvNodeStack nodes;
  ASSERT_EQ(2, cylinder->Intersect(KvRay({5, 0, 0.5}, {-1, 0, 0}), nodes));
  EXPECT_DOUBLE_EQ(6, nodes[1].distance);
  ExpectNear({-1, 0, 0.5}, nodes[1].point);
  EXPECT_DOUBLE_EQ(0.5, nodes[1].u);
  // From the axis: the far root, from inside.
  ASSERT_TRUE(cylinder->Intersect(KvRay({0, 0, 0.5}, {1, 0, 0}), node, 1e-6, 1e10));
  EXPECT_DOUBLE_EQ(1, node.distance);
  // u on either side of the x axis.
  ASSERT_TRUE(cylinder->Intersect(KvRay({0, 5, 0.5}, {0, -1, 0}), node, 1e-6, 1e10));
  EXPECT_NEAR(0.25, node.u, 1e-12);
  ASSERT_TRUE(cylinder->Intersect(KvRay({0, -5, 0.5}, {0, 1, 0}), node, 1e-6, 1e10));
  EXPECT_NEAR(0.75, node.u, 1e-12);
  // Along the axis, and through the open ends without meeting the wall.
  EXPECT_FALSE(cylinder->Intersect(KvRay({0, 0, -5}, {0, 0, 1}), node, 1e-6, 1e10));
  EXPECT_EQ(0, cylinder->Intersect(KvRay({0.5, 0, -5}, {0, 0, 1}), nodes));
  EXPECT_FALSE(cylinder->Intersect(KvRay({0, 0, -5}, {0.1, 0, 1}), node, 1e-6, 1e10));
  EXPECT_FALSE(cylinder->Intersect(KvRay({5, 0, 1.5}, {-1, 0, 0}), node, 1e-6, 1e10));
}

TEST_F(CylinderTest, RegionFormsAndCuts) {
  KvCylinder *a = Make(List({"height", 2.0, "region", KvVector2(0, 0.25)}));
  KvCylinder *b = Make(List({"region", 0.0, 0.25}));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(2.0, a->height);
  EXPECT_EQ(0.5, a->iheight);
  for (KvCylinder *c : {a, b}) {
    double u0, v0, u1, v1;
    c->BoundingBox(u0, v0, u1, v1);
    EXPECT_EQ(0.0, u0);
    EXPECT_EQ(0.0, v0);
    EXPECT_EQ(0.25, u1);
    EXPECT_EQ(1.0, v1);
  }
  KvCylinder *half = Make(List({"region", 0.0, 0.5}));
  KvNode node;
  ASSERT_TRUE(half->Intersect(KvRay({0, -5, 0.5}, {0, 1, 0}), node, 1e-6, 1e10));
  EXPECT_DOUBLE_EQ(6, node.distance);
  ExpectNear({0, 1, 0.5}, node.point);
  KvVector2 pair[2] = {KvVector2(0, 0), KvVector2(1, 1)};
  for (const KvArgList &bad : {List({"region", KvArgType(2, pair)}), List({"region", 0.5})}) {
    messages.clear();
    Make(bad);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ("wrong type for \"region\" parameter", messages[0]);
    EXPECT_EQ("KvCylinderFactory::Create()", locations[0]);
  }
}

TEST_F(CylinderTest, BoundsParametrisationAndProjection) {
  KvCylinder *cylinder = Make(List({"region", 0.0, 0.5}));
  KvVector3 lo, hi, c, du, dv, p, n;
  double r;
  cylinder->BoundingBox(lo, hi);
  ExpectNear({-1, -1, 0}, lo);
  ExpectNear({1, 1, 1}, hi);
  cylinder->BoundingSphere(c, r);
  ExpectNear({0, 0, 0.5}, c);
  EXPECT_NEAR(1.5, r, 1e-12);
  EXPECT_TRUE(cylinder->IntersectBox(KvVector3(0.9, -0.1, 0.4), KvVector3(2, 0.1, 0.6)));
  EXPECT_FALSE(cylinder->IntersectBox(KvVector3(-1, -1, 1.1), KvVector3(1, 1, 2)));
  cylinder->SetHeight(3.0);
  cylinder->dVParametrize(0.3, 0.7, dv);
  ExpectNear({0, 0, 3}, dv);
  cylinder->dUParametrize(0.0, 0.2, du);
  ExpectNear({0, -2 * M_PI, 0}, du);
  cylinder->PParametrize(0.5, 0.5, p);
  ExpectNear({-1, 0, 1.5}, p);
  cylinder->NParametrize(0.25, 0.1, n);
  ExpectNear({0, 1, 0}, n);
  RecordingCamera camera;
  cylinder->Project(camera, nullptr);
  ASSERT_EQ(50u, camera.patches.size());
  EXPECT_NEAR(0.199999998, camera.patches[1][0].y, 1e-15);
  EXPECT_NEAR(0.99999999, camera.patches[4][2].y, 1e-12);
  EXPECT_NEAR(0.5 - 1e-8, camera.patches[49][2].x, 1e-12);
  cylinder->SetRegion(0.5, 0.5);
  RecordingCamera none;
  cylinder->Project(none, nullptr);
  EXPECT_TRUE(none.patches.empty());
}

TEST_F(CylinderTest, ZeroOrNonFiniteSizesAreRefused) {
  KvCylinder *cylinder =
      Make(List({"radius", 0.0, "height", 2L, "height", -1e-3, "height", -0.0, "height", 0.5}));
  ASSERT_EQ(4u, messages.size());
  EXPECT_EQ("bad value for \"radius\" parameter", messages[0]);
  EXPECT_EQ("wrong type for \"height\" parameter", messages[1]);
  EXPECT_EQ("bad value for \"height\" parameter", messages[2]);
  EXPECT_EQ("bad value for \"height\" parameter", messages[3]);
  EXPECT_EQ(1.0, cylinder->radius);
  EXPECT_EQ(1.0, cylinder->iradius);
  EXPECT_EQ(0.5, cylinder->height);
  KvNode node;
  for (double bad : {0.0, double(NAN), -double(INFINITY)}) {
    KvCylinder *c = Make();
    c->SetRadius(bad);
    EXPECT_FALSE(c->Intersect(KvRay({5, 0, 0.5}, {-1, 0, 0}), node, 1e-6, 1e10));
    RecordingCamera camera;
    c->Project(camera, nullptr);
    EXPECT_TRUE(camera.patches.empty());
    KvVector3 lower, upper;
    c->BoundingBox(lower, upper);
    EXPECT_EQ(KvVector3(1e6, 1e6, 1e6), lower);
    EXPECT_EQ(KvVector3(-1e6, -1e6, -1e6), upper);
  }
}
