// The "cone": worked hits on the lateral surface, the apex, regions, the
// three "region" forms, bounds, parametrisation, projection and the
// factory's refusals.
#include <cmath>

#include "objects/primitives/cone.h"
#include "tests/objects/object_test_util.h"

using namespace kvobj;

namespace {

struct ConeTest : ::testing::Test {
  CollectingScene s;
  KvCone *Make(const KvArgList &args = KvArgList()) { return s.New<KvCone>("cone", args); }
};

}  // namespace

TEST_F(ConeTest, WorkedHitsOfTheDefaultCone) {
  KvCone *cone = Make();
  ASSERT_NE(nullptr, cone);
  KvNode node;
  ASSERT_TRUE(cone->Intersect(KvRay({-5, 0, 0.5}, {1, 0, 0}), node, 1e-6, 1e10));
  EXPECT_DOUBLE_EQ(4.5, node.distance);
  ExpectNear({-0.5, 0, 0.5}, node.point);
  ExpectNear({-1, 0, 1}, node.geometricNormal);
  ExpectNear({-1, 0, 1}, node.normal);
  EXPECT_NEAR(0.5, node.u, 1e-12);
  EXPECT_NEAR(0.5, node.v, 1e-12);
  EXPECT_EQ(cone, node.object);
  EXPECT_EQ(nullptr, node.primitive);
  // Above the apex only the upper nappe is met; below the base nothing.
  EXPECT_FALSE(cone->Intersect(KvRay({-5, 0, 1.5}, {1, 0, 0}), node, 1e-6, 1e10));
  EXPECT_FALSE(cone->Intersect(KvRay({-5, 0, -0.5}, {1, 0, 0}), node, 1e-6, 1e10));
  // The closed interval: the far root exactly at tmax counts.
  ASSERT_TRUE(cone->Intersect(KvRay({-5, 0, 0.5}, {1, 0, 0}), node, 5.0, 5.5));
  EXPECT_DOUBLE_EQ(5.5, node.distance);
  EXPECT_NEAR(0.0, node.u, 1e-12);
  // Up the axis: a double root at the apex, whose normal is the axis.
  ASSERT_TRUE(cone->Intersect(KvRay({0, 0, -5}, {0, 0, 1}), node, 1e-6, 1e10));
  EXPECT_NEAR(6.0, node.distance, 1e-9);
  EXPECT_EQ(0.0, node.u);
  EXPECT_NEAR(1.0, node.v, 1e-12);
  ExpectNear({0, 0, 1}, node.normal);
  // All hits: both roots, also behind the origin.
  KvNodeStack nodes;
  EXPECT_EQ(2, cone->Intersect(KvRay({5, 0, 0.5}, {1, 0, 0}), nodes));
  ASSERT_EQ(2, nodes.count);
  EXPECT_DOUBLE_EQ(-5.5, nodes[0].distance);
  EXPECT_DOUBLE_EQ(-4.5, nodes[1].distance);
}

TEST_F(ConeTest, RegionFormsAndCuts) {
  KvCone *a = Make(List({"region", KvVector2(0, 0.5), 1.0}));
  KvCone *b = Make(List({"region", 1.0, KvVector2(0, 0.5)}));
  KvCone *c = Make(List({"region", 0.0, 0.5, 1.0}));
  EXPECT_TRUE(messages.empty());
  for (KvCone *cone : {a, b, c}) {
    EXPECT_EQ(0.0f, cone->surface.region[0]);
    EXPECT_EQ(0.5f, cone->surface.region[2]);
    EXPECT_EQ(1.0f, cone->surface.region[3]);
    // The near point (0, -0.5, 0.5) has u = 3/4, outside: the far one counts.
    KvNode node;
    ASSERT_TRUE(cone->Intersect(KvRay({0, -5, 0.5}, {0, 1, 0}), node, 1e-6, 1e10));
    EXPECT_DOUBLE_EQ(5.5, node.distance);
    EXPECT_NEAR(0.25, node.u, 1e-12);
  }
  // The lower half only.
  KvCone *low = Make(List({"region", 0.0, 1.0, 0.5}));
  KvNode node;
  EXPECT_TRUE(low->Intersect(KvRay({-5, 0, 0.25}, {1, 0, 0}), node, 1e-6, 1e10));
  EXPECT_FALSE(low->Intersect(KvRay({-5, 0, 0.75}, {1, 0, 0}), node, 1e-6, 1e10));
  double u0, v0, u1, v1;
  low->BoundingBox(u0, v0, u1, v1);
  EXPECT_EQ(0.0, v0);
  EXPECT_EQ(0.5, v1);
  EXPECT_TRUE(Make()->IsContaining(0.5, 0.0));
  EXPECT_FALSE(Make()->IsContaining(0.5, -0.001));
  // No array form: a vector2-array is the wrong type and its entry is then
  // read as a name.
  KvVector2 pair[2] = {KvVector2(0, 0), KvVector2(1, 1)};
  messages.clear();
  Make(List({"region", KvArgType(2, pair)}));
  ASSERT_EQ(2u, messages.size());
  EXPECT_EQ("wrong type for \"region\" parameter", messages[0]);
  EXPECT_EQ("wrong type for parameter id", messages[1]);
  EXPECT_EQ("KvConeFactory::Create()", locations[0]);
}

TEST_F(ConeTest, BoundsParametrisationAndProjection) {
  KvCone *cone = Make(List({"height", 2.0, "radius", 2.0}));
  EXPECT_EQ(0.5, cone->iheight);
  KvVector3 lo, hi, c, p, n, du, dv;
  double r;
  cone->BoundingBox(lo, hi);
  ExpectNear({-2, -2, 0}, lo);
  ExpectNear({2, 2, 2}, hi);
  cone->BoundingSphere(c, r);
  ExpectNear({0, 0, 1}, c);
  EXPECT_NEAR(3.0, r, 1e-12);
  cone->PParametrize(0.25, 0.5, p);
  ExpectNear({0, 1, 1}, p);
  cone->NParametrize(0.25, 0.5, n);
  ExpectNear({0, 1, 1}, n);
  cone->dUParametrize(0.0, 0.5, du);
  ExpectNear({0, -2 * M_PI, 0}, du);
  cone->dVParametrize(0.0, 0.5, dv);
  ExpectNear({-2, 0, 2}, dv);
  KvNode node;
  cone->Parametrize(0.5, 0.25, node);
  ExpectNear({-1.5, 0, 0.5}, node.point);
  EXPECT_EQ(0.25, node.v);
  double st, tt;
  cone->tUVParametrize(0.3, 0.7, st, tt);
  EXPECT_DOUBLE_EQ(0.3, st);
  EXPECT_DOUBLE_EQ(0.7, tt);
  long nu, nv;
  cone->Tessellation(nu, nv);
  EXPECT_EQ(4, nu);
  EXPECT_EQ(1, nv);
  RecordingCamera camera;
  cone->Project(camera, nullptr);
  ASSERT_EQ(50u, camera.patches.size());
  EXPECT_EQ(0.0, camera.patches[0][0].x);
  EXPECT_EQ(0.0, camera.patches[0][0].y);
  // vmax below the margin sends nothing.
  cone->SetRegion(0, 1, 5e-9);
  RecordingCamera none;
  cone->Project(none, nullptr);
  EXPECT_TRUE(none.patches.empty());
}

TEST_F(ConeTest, ZeroOrNonFiniteSizesAreRefused) {
  KvCone *cone = Make(List({"radius", 0.0, "height", 0.0, "height", 3.0, "height", -2.0}));
  ASSERT_EQ(3u, messages.size());
  EXPECT_EQ("bad value for \"radius\" parameter", messages[0]);
  EXPECT_EQ("bad value for \"height\" parameter", messages[1]);
  EXPECT_EQ("KvConeFactory::Create()", locations[1]);
  // A negative height would stand the cone below its base, where no hit is
  // ever accepted.
  EXPECT_EQ("bad value for \"height\" parameter", messages[2]);
  EXPECT_EQ(1.0, cone->radius);
  EXPECT_EQ(3.0, cone->height);
  // A negative radius keeps the arithmetic: the same surface.
  messages.clear();
  KvCone *negative = Make(List({"radius", -1.0}));
  EXPECT_TRUE(messages.empty());
  KvNode node;
  EXPECT_TRUE(negative->Intersect(KvRay({-5, 0, 0.5}, {1, 0, 0}), node, 1e-6, 1e10));
  // Through the setters: never hit, nothing projected.
  for (double bad : {0.0, double(NAN), double(INFINITY)}) {
    KvCone *c = Make();
    c->SetHeight(bad);
    EXPECT_FALSE(c->Intersect(KvRay({-5, 0, 0.5}, {1, 0, 0}), node, 1e-6, 1e10));
    KvNodeStack nodes;
    EXPECT_EQ(0, c->Intersect(KvRay({-5, 0, 0.5}, {1, 0, 0}), nodes));
    RecordingCamera camera;
    c->Project(camera, nullptr);
    EXPECT_TRUE(camera.patches.empty());
  }
}
