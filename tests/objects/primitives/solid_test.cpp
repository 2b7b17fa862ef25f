// The "solid": keep rules by parity in both ray forms, closure, bounds,
// containment, projection and the factory.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "objects/primitives/solid.h"
#include "tests/objects/primitives/composite_util.h"

using namespace kvobj;

namespace {

struct SolidTest : ::testing::Test {
  CollectingScene s;
  KvSolid *Make(const KvArgList &args) {
    KvSolid *solid = s.New<KvSolid>("solid", args);
    if (solid)
      solid->Init();
    return solid;
  }
  // Unit sphere at the origin minus a sphere of radius 0.5 at (1, 0, 0).
  KvSolid *Bitten(long closure = 1) {
    long a = Sphere(s.scene, {0, 0, 0}, 1), b = Sphere(s.scene, {1, 0, 0}, 0.5);
    return Make(List({"type", "difference", "closure", closure, "solids", a, b}));
  }
};

}  // namespace

TEST_F(SolidTest, DifferenceKeepsTheCutAndClosureOpensIt) {
  KvSolid *solid = Bitten();
  EXPECT_EQ(1, solid->type);
  KvRay ray({-5, 0, 0}, {1, 0, 0});
  KvNode node;
  ASSERT_TRUE(solid->Intersect(ray, node, 1e-6, 1e10));
  EXPECT_DOUBLE_EQ(4, node.distance);
  EXPECT_EQ(solid->first, node.object);
  KvNodeStack all;
  ASSERT_EQ(2, solid->Intersect(ray, all));
  EXPECT_DOUBLE_EQ(4, all[0].distance);
  EXPECT_DOUBLE_EQ(5.5, all[1].distance);
  EXPECT_EQ(solid->second, all[1].object);
  // From inside the cut: the second sphere's exit lies outside the first.
  EXPECT_FALSE(solid->Intersect(KvRay({1, 0, 0}, {1, 0, 0}), node, 1e-6, 1e10));

  KvSolid *open = Bitten(0);
  ASSERT_TRUE(open->Intersect(ray, node, 1e-6, 1e10));
  EXPECT_DOUBLE_EQ(4, node.distance);
  KvNodeStack some;
  ASSERT_EQ(1, open->Intersect(ray, some));
  EXPECT_DOUBLE_EQ(4, some[0].distance);
  EXPECT_TRUE(messages.empty());
}

TEST_F(SolidTest, UnionIntersectionAndContainment) {
  long a = Sphere(s.scene, {0, 0, 0}, 1), b = Sphere(s.scene, {3, 0, 0}, 1);
  long c = Sphere(s.scene, {1, 0, 0}, 1);
  KvSolid *both = Make(List({"type", "union", "solids", a, b}));
  KvNodeStack all;
  ASSERT_EQ(4, both->Intersect(KvRay({-5, 0, 0}, {1, 0, 0}), all));
  for (long i = 0; i < 4; i++)
    EXPECT_DOUBLE_EQ(std::vector<double>({4, 6, 7, 9})[i], all[i].distance);
  EXPECT_EQ(1, both->IsContaining({3.5, 0, 0}));
  EXPECT_EQ(2, both->IsContaining({2, 0, 0}));
  EXPECT_EQ(0, both->IsContaining({1.5, 0, 0}));
  // Intersection: the nearest hit is the later entry.
  KvSolid *lens = Make(List({"type", "intersection", "solids", a, c}));
  KvNode node;
  ASSERT_TRUE(lens->Intersect(KvRay({-5, 0, 0}, {1, 0, 0}), node, 1e-6, 1e10));
  EXPECT_DOUBLE_EQ(5, node.distance);
  EXPECT_EQ(lens->second, node.object);
  EXPECT_EQ(0, ParityDisagreements(lens, {-1, -1, -1}, {2, 1, 1}, 200));
  // Its sphere encloses the lens of the operands' bounding spheres: the
  // one on the circle where their surfaces meet, smaller than either.
  KvVector3 centre, lo, hi, c1;
  double r, r1;
  lens->first->BoundingSphere(c1, r1);
  lens->BoundingSphere(centre, r);
  ExpectNear({0.5, 0, 0}, centre);
  EXPECT_NEAR(std::sqrt(r1 * r1 - 0.25), r, 1e-12);
  EXPECT_GE(r, std::sqrt(0.75));
  lens->BoundingBox(lo, hi);
  EXPECT_NEAR(0, lo.x, 1e-9);
  EXPECT_NEAR(1, hi.x, 1e-9);
  // Difference containment.
  KvSolid *bitten = Bitten();
  EXPECT_EQ(1, bitten->IsContaining({-0.5, 0, 0}));
  EXPECT_EQ(0, bitten->IsContaining({0.75, 0, 0}));
  EXPECT_EQ(2, bitten->IsContaining({-1, 0, 0}));
  EXPECT_EQ(2, bitten->IsContaining({0.5, 0, 0}));
  EXPECT_EQ(0, bitten->IsContaining({1.2, 0, 0}));
  bitten->SetType(7);
  EXPECT_EQ(0, bitten->IsContaining({-0.5, 0, 0}));
}

TEST_F(SolidTest, FarSolidIsHitByCameraAndShadowRays) {
  long a = Sphere(s.scene, {2e4, 0, 0}, 1), b = Sphere(s.scene, {2e4 + 1, 0, 0}, 0.5);
  KvSolid *far = Make(List({"type", "difference", "solids", a, b}));
  KvNode node;
  ASSERT_TRUE(far->Intersect(KvRay({0, 0, 0}, {1, 0, 0}), node, 1e-6, 1e10));
  EXPECT_DOUBLE_EQ(2e4 - 1, node.distance);
  // A shadow ray that ends before the solid does not reach it.
  EXPECT_FALSE(far->Intersect(KvRay({0, 0, 0}, {1, 0, 0}), node, 1e-6, 1e4));
  KvNodeStack all;
  EXPECT_EQ(2, far->Intersect(KvRay({0, 0, 0}, {1, 0, 0}), all));
}

TEST_F(SolidTest, SolidsOfBoxesAndNestedSolidsKeepParity) {
  long box = Box(s.scene, {-1, -1, -1}, {1, 1, 1});
  long ball = Sphere(s.scene, {0, 0, 1}, 0.8);
  long other = Box(s.scene, {0.5, -0.5, -2}, {2, 0.5, 0});
  KvSolid *carved = Make(List({"type", "difference", "solids", box, ball}));
  EXPECT_EQ(0, ParityDisagreements(carved, {-1.2, -1.2, -1.2}, {1.2, 1.2, 1.9}, 300));
  long carvedHandle = s.scene.GetObjectCount() - 1;
  KvSolid *joined = Make(List({"type", "union", "solids", carvedHandle, other}));
  EXPECT_EQ(0, ParityDisagreements(joined, {-1.2, -1.2, -2.2}, {2.2, 1.2, 1.9}, 300));
  EXPECT_EQ(1, joined->IsContaining({1.5, 0, -1}));
  EXPECT_EQ(0, joined->IsContaining({0, 0, 0.5}));
}

TEST_F(SolidTest, TouchingAndCoincidentOperandsLeaveNoInnerFaces) {
  // Boxes [x0, x1] x [0, 1] x [0, 1]; a slanted line through them, and the
  // x of every crossing the solid should report along it.
  struct Case {
    const char *type;
    double a0, a1, b0, b1;
    std::vector<double> xs;
  } cases[] = {
      {"union", 0, 1, 1, 2, {0, 2}},        {"union", 0, 2, 1, 2, {0, 2}},
      {"union", 0, 1, 0, 1, {0, 1}},        {"intersection", 0, 1, 1, 2, {}},
      {"intersection", 0, 2, 1, 2, {1, 2}}, {"intersection", 0, 1, 0, 1, {0, 1}},
      {"difference", 0, 1, 1, 2, {0, 1}},   {"difference", 0, 2, 1, 2, {0, 1}},
      {"difference", 0, 2, 0, 1, {1, 2}},   {"difference", 0, 1, 0, 1, {}},
  };
  KvVector3 d(1, 0.13, 0.07);
  d.Normalize();
  const KvVector3 o(-1, 0.3, 0.4);
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.a1) + " " + std::to_string(c.b0));
    long a = Box(s.scene, {c.a0, 0, 0}, {c.a1, 1, 1});
    long b = Box(s.scene, {c.b0, 0, 0}, {c.b1, 1, 1});
    KvSolid *solid = Make(List({"type", c.type, "solids", a, b}));
    KvNodeStack all;
    ASSERT_EQ(long(c.xs.size()), solid->Intersect(KvRay(o, d), all));
    for (size_t k = 0; k < c.xs.size(); k++)
      EXPECT_NEAR((c.xs[k] - o.x) / d.x, all[k].distance, 1e-9);
    // Nearest hits from before the solid and from inside the first box.
    for (double from : {-1.0, 0.5}) {
      KvVector3 start = o + d * ((from - o.x) / d.x);
      KvNode node;
      auto next = std::find_if(c.xs.begin(), c.xs.end(), [&](double x) { return x > from; });
      ASSERT_EQ(next != c.xs.end(), solid->Intersect(KvRay(start, d), node, 1e-6, 1e10)) << from;
      if (next != c.xs.end()) {
        EXPECT_NEAR((*next - from) / d.x, node.distance, 1e-9) << from;
      }
    }
  }
  // One sphere as both operands: the union and the intersection are the sphere,
  // the difference is empty.
  long ball = Sphere(s.scene, {0, 0, 0}, 1);
  for (const char *type : {"union", "intersection", "difference"}) {
    KvSolid *solid = Make(List({"type", type, "solids", ball, ball}));
    bool empty = std::string(type) == "difference";
    KvNodeStack all;
    ASSERT_EQ(empty ? 0 : 2, solid->Intersect(KvRay({-5, 0, 0}, {1, 0, 0}), all)) << type;
    KvNode node;
    ASSERT_EQ(!empty, solid->Intersect(KvRay({-5, 0, 0}, {1, 0, 0}), node, 1e-6, 1e10)) << type;
    if (!empty) {
      EXPECT_DOUBLE_EQ(4, all[0].distance);
      EXPECT_DOUBLE_EQ(6, all[1].distance);
      EXPECT_DOUBLE_EQ(4, node.distance);
      ASSERT_TRUE(solid->Intersect(KvRay({0, 0, 0}, {1, 0, 0}), node, 1e-6, 1e10));
      EXPECT_DOUBLE_EQ(1, node.distance);
    }
  }
}

TEST_F(SolidTest, FactoryReportsAndProjection) {
  long a = Sphere(s.scene, {0, 0, 0}, 1);
  long cut = s.scene.NewObject("sphere", List({"region", 0.0, 0.0, 0.5, 1.0}));
  struct Case {
    KvArgList args;
    const char *message;
  } cases[] = {
      {List({"type", "minus"}), "wrong string for \"type\" parameter"},
      {List({"type", 1.0}), "wrong type for \"type\" parameter"},
      {List({"closure", "no"}), "wrong type for \"closure\" parameter"},
      {List({"solids", a}), "wrong types for \"object\" parameter"},
      {List({"solids", a, cut}), "object is not a solid"},
      {List({"solids", a, 99L}), "bad object handle 99 for \"solids\" parameter"},
      {List({"shape", 1L}), "unknown parameter shape\n"},
  };
  for (const Case &c : cases) {
    messages.clear();
    locations.clear();
    KvSolid *solid = Make(c.args);
    ASSERT_NE(nullptr, solid);
    ASSERT_FALSE(messages.empty()) << c.message;
    EXPECT_EQ(c.message, messages[0]);
    EXPECT_EQ("KvSolidFactory::Create()", locations[0]);
    EXPECT_EQ(0, solid->type);
    // A solid lacking an operand has no hits, no containment, no bounds.
    KvNode node;
    KvNodeStack all;
    EXPECT_FALSE(solid->Intersect(KvRay({-5, 0, 0}, {1, 0, 0}), node, 0, 1e10));
    EXPECT_EQ(0, solid->Intersect(KvRay({-5, 0, 0}, {1, 0, 0}), all));
    EXPECT_EQ(0, solid->IsContaining({0, 0, 0}));
    EXPECT_FALSE(solid->IntersectBox({-1, -1, -1}, {1, 1, 1}));
  }
  EXPECT_EQ(nullptr, Make(List({"solids", a, cut}))->second);

  // Projection: a difference without closure sends only the first operand;
  // the solid names itself as the owner.
  KvSolid *open = Bitten(0), *closed = Bitten(1);
  RecordingCamera camera;
  open->Project(camera, nullptr);
  size_t one = camera.owners.size();
  ASSERT_GT(one, 0u);
  EXPECT_EQ(open, camera.owners[0]);
  EXPECT_EQ(open->first, camera.surfaces[0]);
  RecordingCamera both;
  closed->Project(both, nullptr);
  EXPECT_EQ(2 * one, both.owners.size());
}

TEST(SolidDeathTest, SetterRefusesANonSolidThroughTheDefaultHandler) {
  EXPECT_EXIT(
      {
        CollectingScene s;
        long cut = s.scene.NewObject("sphere", List({"region", 0.0, 0.0, 0.5, 1.0}));
        KvSolid solid(&s.scene, 0);
        solid.SetFirstObject(s.scene.GetObject(cut));
      },
      ::testing::ExitedWithCode(1), "KvSolid::SetFirstObject\\(\\)\nobject is not a solid");
}
