// The "torus": worked hits, the all-hits form and its parity with
// containment, regions, bounds, parametrisation and the factory.
#include <cmath>
#include <random>

#include "objects/primitives/torus.h"
#include "tests/objects/object_test_util.h"

using namespace kvobj;

namespace {

struct TorusTest : ::testing::Test {
  CollectingScene s;
  KvTorus *Make(const KvArgList &args = KvArgList()) { return s.New<KvTorus>("torus", args); }
};

}  // namespace

TEST_F(TorusTest, WorkedHitsOfTheDefaultTorus) {
  KvTorus *torus = Make();
  ASSERT_NE(nullptr, torus);
  EXPECT_TRUE(torus->IsSolid());
  EXPECT_TRUE(torus->IsSurface());
  KvNode node;
  ASSERT_TRUE(torus->Intersect(KvRay({5, 0, 0}, {-1, 0, 0}), node, 1e-6, 1e10));
  EXPECT_NEAR(3.5, node.distance, 1e-9);
  ExpectNear({1.5, 0, 0}, node.point);
  EXPECT_NEAR(0.0, node.u, 1e-9);
  EXPECT_NEAR(0.0, node.v, 1e-9);
  ExpectNear({0.5, 0, 0}, node.normal);
  EXPECT_EQ(torus, node.object);
  EXPECT_EQ(nullptr, node.primitive);

  // From inside the tube the exit; a direction of length 2 halves distances.
  ASSERT_TRUE(torus->Intersect(KvRay({1, 0, 0}, {-1, 0, 0}), node, 1e-6, 1e10));
  EXPECT_NEAR(0.5, node.distance, 1e-9);
  EXPECT_NEAR(0.5, node.v, 1e-9);
  ASSERT_TRUE(torus->Intersect(KvRay({5, 0, 0}, {-2, 0, 0}), node, 1e-6, 1e10));
  EXPECT_NEAR(1.75, node.distance, 1e-9);
  ExpectNear({1.5, 0, 0}, node.point);

  // Through the hole, past the distance bound, and with no direction.
  EXPECT_FALSE(torus->Intersect(KvRay({0, 0, 5}, {0, 0, -1}), node, 1e-6, 1e10));
  EXPECT_FALSE(torus->Intersect(KvRay({5, 0, 0}, {-1, 0, 0}), node, 1e-6, 3.4));
  EXPECT_FALSE(torus->Intersect(KvRay({5, 0, 0}, {0, 0, 0}), node, 1e-6, 1e10));

  KvNodeStack hits;
  ASSERT_EQ(4, torus->Intersect(KvRay({5, 0, 0}, {-1, 0, 0}), hits));
  const double expect[4] = {3.5, 4.5, 5.5, 6.5};
  for (int k = 0; k < 4; k++)
    EXPECT_NEAR(expect[k], hits[k].distance, 1e-8);
  ExpectNear({-0.5, 0, 0}, hits[1].normal, 1e-8);  // leaving the tube at x = 0.5
}

TEST_F(TorusTest, RegionRejectsTheEntryAndKeepsTheExit) {
  KvTorus *torus = Make(List({"region", 0.0, 0.0, 0.5, 1.0}));
  ASSERT_NE(nullptr, torus);
  EXPECT_FALSE(torus->IsSolid());
  KvNode node;
  ASSERT_TRUE(torus->Intersect(KvRay({1, -5, 0}, {0, 1, 0}), node, 1e-6, 1e10));
  EXPECT_NEAR(5.0 + std::sqrt(1.25), node.distance, 1e-8);
  EXPECT_NEAR(0.1338602, node.u, 1e-7);
  EXPECT_NEAR(0.0, node.v, 1e-9);
  double u, v;
  EXPECT_FALSE(torus->IParametrize({1, -std::sqrt(1.25), 0}, u, v));
  EXPECT_NEAR(0.8661398, u, 1e-7);
  // The top of the tube: a ratio rounded past 1 still gives v = 1/4.
  EXPECT_TRUE(torus->IParametrizeNT({0, 1, 0.5 * (1 + 1e-16)}, u, v));
  EXPECT_NEAR(0.25, v, 1e-9);
  EXPECT_NEAR(0.25, u, 1e-9);
}

TEST_F(TorusTest, ContainmentBoundsAndParametrisation) {
  KvTorus *torus = Make();
  ASSERT_NE(nullptr, torus);
  EXPECT_EQ(1, torus->IsContaining(KvVector3(1, 0, 0)));
  EXPECT_EQ(2, torus->IsContaining(KvVector3(1.5, 0, 0)));
  EXPECT_EQ(0, torus->IsContaining(KvVector3(0, 0, 0)));
  KvVector3 lo, hi, c;
  torus->BoundingBox(lo, hi);
  ExpectNear({-1.5, -1.5, -0.5}, lo);
  ExpectNear({1.5, 1.5, 0.5}, hi);
  double r;
  torus->BoundingSphere(c, r);
  EXPECT_EQ(1e10, r);
  EXPECT_EQ(1, torus->IntersectSphere(KvVector3(100, 0, 0), 1));
  EXPECT_EQ(0, torus->IntersectBox(KvVector3(2, 2, 2), KvVector3(3, 3, 3)));
  EXPECT_EQ(1, torus->IntersectBox(KvVector3(1, 1, 0), KvVector3(3, 3, 3)));

  KvVector3 p, n;
  torus->PParametrize(0.0, 1.25, p);
  ExpectNear({1, 0, -0.5}, p);
  KvNode node;
  torus->Parametrize(0.25, 1.25, node);
  EXPECT_EQ(1.25, node.v);
  ExpectNear({0, 1, -0.5}, node.point);
  torus->NParametrize(0.5, 0.0, n);
  ExpectNear({-0.5, 0, 0}, n);
  long nu, nv;
  torus->Tessellation(nu, nv);
  EXPECT_EQ(4, nu);
  EXPECT_EQ(4, nv);
  RecordingCamera camera;
  torus->Project(camera, nullptr);
  EXPECT_EQ(50u, camera.patches.size());
}

TEST_F(TorusTest, AllHitsParityAgreesWithContainmentAlongRandomLines) {
  KvTransform t, rot, it;
  rot.RotationAroundX(0.7);
  t.Scaling(KvVector3(1.3, 0.8, 1.1));
  t = rot * t;
  s.scene.TransformBegin(t);
  KvTorus *torus = Make(List({"radii", 1.2, 0.4}));
  ASSERT_NE(nullptr, torus);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> pick(-1.0, 1.0);
  int crossed = 0;
  for (int trial = 0; trial < 200; trial++) {
    KvVector3 o(3 * pick(rng), 3 * pick(rng), 3 * pick(rng));
    KvVector3 d(pick(rng), pick(rng), pick(rng));
    if (d.Length() < 0.1)
      continue;
    KvNodeStack hits;
    long n = torus->Intersect(KvRay(o, d), hits);
    EXPECT_EQ(0, n % 2);
    for (long k = 0; k + 1 < n; k++) {
      EXPECT_LE(hits[k].distance, hits[k + 1].distance);
      // Between consecutive crossings the line is alternately in and out.
      double mid = 0.5 * (hits[k].distance + hits[k + 1].distance);
      EXPECT_EQ(k % 2 == 0 ? 1 : 0, torus->IsContaining(o + d * mid)) << trial << " " << k;
    }
    if (n > 0) {
      EXPECT_EQ(0, torus->IsContaining(o + d * (hits[0].distance - 1e-3)));
      crossed++;
    }
  }
  EXPECT_GT(crossed, 20);
}

TEST_F(TorusTest, FactoryReadsRadiiAndRefusesAFlatTube) {
  KvTorus *torus = Make(List({"radii", 2.0, 0.25}));
  ASSERT_NE(nullptr, torus);
  EXPECT_EQ(2.0, torus->R);
  EXPECT_EQ(0.25, torus->r);
  EXPECT_TRUE(messages.empty());

  for (double minor : {0.0, -0.5}) {
    messages.clear();
    torus = Make(List({"radii", 2.0, minor, "region", 0.0, 0.0, 0.5, 1.0}));
    ASSERT_NE(nullptr, torus);
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("bad value for \"radii\" parameter", messages[0]);
    EXPECT_EQ("KvTorusFactory::Create()", locations[0]);
    EXPECT_EQ(1.0, torus->R);
    EXPECT_EQ(0.5, torus->r);
    EXPECT_EQ(0.5f, torus->surface.region[2]);
  }

  messages.clear();
  Make(List({"radii", 2.0}));
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ("wrong type for \"radii\" parameter", messages[0]);
  messages.clear();
  Make(List({"radius", 1.0}));
  ASSERT_EQ(2u, messages.size());
  EXPECT_EQ("unknown parameter radius\n", messages[0]);
  EXPECT_EQ("wrong type for parameter id", messages[1]);
}

TEST_F(TorusTest, RadiiSetWithoutTheFactoryThatMakeNoTubeAreNeverHit) {
  KvTorus *torus = Make();
  ASSERT_NE(nullptr, torus);
  for (auto radii : {std::pair<double, double>(1.0, 0.0), {NAN, 0.5}, {1.0, INFINITY}}) {
    torus->SetRadii(radii.first, radii.second);
    KvNode node;
    KvNodeStack hits;
    EXPECT_FALSE(torus->Intersect(KvRay({5, 0, 0}, {-1, 0, 0}), node, 1e-6, 1e10));
    EXPECT_EQ(0, torus->Intersect(KvRay({5, 0, 0}, {-1, 0, 0}), hits));
    EXPECT_EQ(0, torus->IsContaining(KvVector3(1, 0, 0)));
    EXPECT_EQ(0, torus->IntersectBox(KvVector3(-5, -5, -5), KvVector3(5, 5, 5)));
    RecordingCamera camera;
    torus->Project(camera, nullptr);
    EXPECT_TRUE(camera.patches.empty());
  }
}
