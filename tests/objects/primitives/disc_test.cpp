// The "disc": worked hits from either side, the hole, regions, bounds,
// parametrisation, projection and the factory's reports.
#include <cmath>

#include "objects/primitives/disc.h"
#include "tests/objects/object_test_util.h"

using namespace kvobj;

namespace {

struct DiscTest : ::testing::Test {
  CollectingScene s;
  KvDisc *Make(const KvArgList &args = KvArgList()) { return s.New<KvDisc>("disc", args); }
};

}  // namespace

TEST_F(DiscTest, WorkedHitsOfTheDefaultDisc) {
  KvDisc *disc = Make();
  ASSERT_NE(nullptr, disc);
  for (double side : {1.0, -1.0}) {
    KvNode node;
    ASSERT_TRUE(disc->Intersect(KvRay({0.5, 0, side}, {0, 0, -side}), node, 1e-6, 1e10));
    EXPECT_DOUBLE_EQ(1, node.distance);
    ExpectNear({0.5, 0, 0}, node.point);
    // The normal is never turned towards the ray.
    ExpectNear({0, 0, 1}, node.normal);
    ExpectNear({0, 0, 1}, node.geometricNormal);
    EXPECT_EQ(0.0, node.u);
    EXPECT_DOUBLE_EQ(0.5, node.v);
    EXPECT_EQ(disc, node.primitive);
    EXPECT_EQ(disc, node.object);
  }
  KvNode node;
  EXPECT_FALSE(disc->Intersect(KvRay({0, 0, 1e-9}, {1, 0, 1e-9}), node, -1e10, 1e10));
  EXPECT_FALSE(disc->Intersect(KvRay({1.0000001, 0, 1}, {0, 0, -1}), node, 1e-6, 1e10));
  EXPECT_FALSE(disc->Intersect(KvRay({0.5, 0, 1}, {0, 0, -1}), node, 1e-6, 0.5));
  // The centre gets u = 0.
  ASSERT_TRUE(disc->Intersect(KvRay({0, 0, 1}, {0, 0, -1}), node, 1e-6, 1e10));
  EXPECT_EQ(0.0, node.u);
  EXPECT_EQ(0.0, node.v);
  // All hits: at most one record, also behind the origin.
  KvNodeStack nodes;
  EXPECT_EQ(1, disc->Intersect(KvRay({0.5, 0, -1}, {0, 0, -1}), nodes));
  ASSERT_EQ(1, nodes.count);
  EXPECT_DOUBLE_EQ(-1, nodes[0].distance);
  EXPECT_EQ(disc, nodes[0].primitive);
}

TEST_F(DiscTest, HoleAndRegion) {
  KvDisc *ring = Make(List({"hole", 0.5}));
  KvNode node;
  ASSERT_TRUE(ring->Intersect(KvRay({0.5, 0, 1}, {0, 0, -1}), node, 1e-6, 1e10));
  EXPECT_DOUBLE_EQ(0.5, node.v);
  EXPECT_FALSE(ring->Intersect(KvRay({0.4, 0, 1}, {0, 0, -1}), node, 1e-6, 1e10));
  // The centre of an annulus is in its hole.
  EXPECT_FALSE(ring->Intersect(KvRay({0, 0, 1}, {0, 0, -1}), node, 1e-6, 1e10));
  KvDisc *quarter = Make(List({"region", KvVector2(0, 0.25)}));
  EXPECT_TRUE(quarter->Intersect(KvRay({0.3, 0.3, 1}, {0, 0, -1}), node, 1e-6, 1e10));
  EXPECT_FALSE(quarter->Intersect(KvRay({0, -0.5, 1}, {0, 0, -1}), node, 1e-6, 1e10));
  KvDisc *wide = Make(List({"radius", 2.0, "hole", 1.0}));
  EXPECT_EQ(0.5, wide->iradius);
  double u0, v0, u1, v1;
  wide->BoundingBox(u0, v0, u1, v1);
  EXPECT_EQ(0.0, u0);
  EXPECT_EQ(0.5, v0);
  EXPECT_EQ(1.0, u1);
  EXPECT_EQ(1.0, v1);
  EXPECT_TRUE(wide->IsContaining(0.5, 0.5));
  EXPECT_FALSE(wide->IsContaining(0.5, 0.49));
}

TEST_F(DiscTest, BoundsParametrisationAndProjection) {
  KvDisc *disc = Make();
  KvVector3 lo, hi, c, p, du, dv;
  double r;
  disc->BoundingBox(lo, hi);
  ExpectNear({-1, -1, -0.001}, lo);
  ExpectNear({1, 1, 0.001}, hi);
  disc->BoundingSphere(c, r);
  ExpectNear({0, 0, 0}, c);
  EXPECT_NEAR(std::sqrt(2.0), r, 1e-12);
  disc->PParametrize(0.25, 0.5, p);
  ExpectNear({0, 0.5, 0}, p);
  disc->dUParametrize(0.0, 0.5, du);
  ExpectNear({0, -M_PI, 0}, du);
  disc->dVParametrize(0.25, 0.5, dv);
  ExpectNear({0, 1, 0}, dv);
  long nu, nv;
  disc->Tessellation(nu, nv);
  EXPECT_EQ(4, nu);
  EXPECT_EQ(1, nv);
  RecordingCamera camera;
  disc->Project(camera, nullptr);
  ASSERT_EQ(50u, camera.patches.size());
  const auto &first = camera.patches[0];
  EXPECT_EQ(0.0, first[0].x);
  EXPECT_EQ(0.0, first[0].y);
  EXPECT_NEAR(0.099999999, first[1].x, 1e-15);
  EXPECT_NEAR(0.199999998, first[2].y, 1e-15);
  EXPECT_NEAR(0.099999999, first[2].x, 1e-15);
  EXPECT_NEAR(0.199999998, first[3].y, 1e-15);
  disc->SetHole(0.5);
  RecordingCamera ring;
  disc->Project(ring, nullptr);
  ASSERT_EQ(50u, ring.patches.size());
  EXPECT_EQ(0.5, ring.patches[0][0].y);
  EXPECT_NEAR(0.5 + 0.099999998, ring.patches[1][0].y, 1e-15);
  // A hole not smaller than the radius leaves nothing to send.
  for (double hole : {1.0, 2.0}) {
    disc->SetHole(hole);
    RecordingCamera none;
    disc->Project(none, nullptr);
    EXPECT_TRUE(none.patches.empty()) << hole;
  }
}

TEST_F(DiscTest, RadiiSetWithoutTheFactoryThatMakeNoDiscAreNeverHitAndBoundNothing) {
  KvNode node;
  for (double bad : {0.0, double(NAN), double(INFINITY), -double(INFINITY)}) {
    KvDisc *disc = Make();
    disc->SetRadius(bad);
    EXPECT_FALSE(disc->Intersect(KvRay({0.5, 0, 5}, {0, 0, -1}), node, 1e-6, 1e10)) << bad;
    RecordingCamera camera;
    disc->Project(camera, nullptr);
    EXPECT_TRUE(camera.patches.empty()) << bad;
    // The empty box, which no accelerator cell takes in.
    KvVector3 lower, upper;
    disc->BoundingBox(lower, upper);
    EXPECT_EQ(KvVector3(1e6, 1e6, 1e6), lower) << bad;
    EXPECT_EQ(KvVector3(-1e6, -1e6, -1e6), upper) << bad;
  }
}

TEST_F(DiscTest, FactoryReports) {
  KvDisc *disc = Make(List({"hole", 1L, "radius", 0.0, "radius", 2.0}));
  ASSERT_EQ(2u, messages.size());
  EXPECT_EQ("wrong type for \"hole\" parameter", messages[0]);
  EXPECT_EQ("KvDiscFactory::Create()", locations[0]);
  EXPECT_EQ("bad value for \"radius\" parameter", messages[1]);
  EXPECT_EQ(0.0, disc->hole);
  EXPECT_EQ(2.0, disc->radius);
  // A short texture array keeps the earlier corners.
  messages.clear();
  KvVector2 two[2] = {KvVector2(5, 6), KvVector2(7, 8)};
  KvDisc *t = Make(List({"texture", KvArgType(2, two)}));
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ("wrong array size for \"texture\" parameter", messages[0]);
  EXPECT_EQ(5.0f, t->surface.s[0]);
  EXPECT_EQ(8.0f, t->surface.t[1]);
  EXPECT_EQ(0.0f, t->surface.s[2]);
  EXPECT_EQ(1.0f, t->surface.t[3]);
  // Names that end the list have no value to read.
  for (const char *name : {"radius", "hole", "region", "texture"}) {
    messages.clear();
    Make(List({name}));
    ASSERT_EQ(1u, messages.size()) << name;
    EXPECT_EQ(std::string("wrong type for \"") + name + "\" parameter", messages[0]);
  }
  messages.clear();
  std::string longName(400, 'q');
  Make(List({longName.c_str()}));
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ("unknown parameter " + longName + "\n", messages[0]);
  // Radius 0 through the setter: never hit.
  KvDisc *zero = Make();
  zero->SetRadius(0.0);
  KvNode node;
  EXPECT_FALSE(zero->Intersect(KvRay({0, 0, 1}, {0, 0, -1}), node, 1e-6, 1e10));
}
