// The "patch": factory forms, flat and curved hits, the shared-edge rule,
// small patches, bounds, overlap tests, parametrisation and projection.
#include <cmath>
#include <vector>

#include "objects/meshes/patch.h"
#include "tests/objects/object_test_util.h"

using namespace kvobj;

namespace {

const KvVector3 kSquare[4] = {KvVector3(0, 0, 0), KvVector3(1, 0, 0), KvVector3(0, 1, 0),
                              KvVector3(1, 1, 0)};
// z = x y over the unit square: a saddle.
const KvVector3 kSaddle[4] = {KvVector3(0, 0, 0), KvVector3(1, 0, 0), KvVector3(0, 1, 0),
                              KvVector3(1, 1, 1)};

struct PatchTest : ::testing::Test {
  CollectingScene s;
  KvPatch *Make(const KvArgList &args) { return s.New<KvPatch>("patch", args); }
  KvPatch *Corners(const KvVector3 p[4]) { return Make(List({"points", KvArgType(4, p)})); }
};

}  // namespace

TEST_F(PatchTest, FactoryFormsAndReports) {
  double reals[12];
  for (int i = 0; i < 12; i++)
    reals[i] = kSaddle[i / 3][i % 3];
  KvPatch *byArray = Corners(kSaddle);
  KvPatch *byReals = Make(List({"points", KvArgType(12, reals)}));
  KvPatch *byValues =
      Make(List({"points", kSaddle[0], kSaddle[1], kSaddle[2], kSaddle[3]}));  // ends the list
  for (int i = 0; i < 4; i++) {
    ExpectNear(kSaddle[i], byArray->P[i]);
    ExpectNear(kSaddle[i], byReals->P[i]);
    ExpectNear(kSaddle[i], byValues->P[i]);
  }
  EXPECT_TRUE(messages.empty());

  KvPatch *textured =
      Make(List({"texture", 0.5, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0, 1.0}));  // eight floats end it
  double so, to;
  textured->tUVParametrize(0.0, 0.0, so, to);
  EXPECT_DOUBLE_EQ(0.5, so);
  EXPECT_TRUE(messages.empty());

  struct Case {
    KvArgList args;
    const char *message;
  } cases[] = {
      {List({"texture", 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 1.0}),
       "wrong type for \"texture\" parameter"},
      {List({"points", kSquare[0], kSquare[1], kSquare[2], "normals"}),
       "wrong type for \"points\" parameter"},
      {List({"normals", KvArgType(3, kSquare)}), "wrong array size for \"normals\" parameter"},
      {List({"Points", KvArgType(4, kSquare)}), "unknown parameter Points\n"},
      {List({"points"}), "wrong type for \"points\" parameter"},
      {List({1L}), "wrong type for parameter id"},
  };
  for (const Case &c : cases) {
    messages.clear();
    locations.clear();
    ASSERT_NE(nullptr, Make(c.args));
    ASSERT_FALSE(messages.empty()) << c.message;
    EXPECT_EQ(c.message, messages[0]);
    EXPECT_EQ("KvPatchFactory::Create()", locations[0]);
  }
  // No parameters: a patch at the origin, texture equal to (u, v).
  KvPatch *plain = Make(KvArgList());
  plain->tUVParametrize(0.25, 0.75, so, to);
  EXPECT_DOUBLE_EQ(0.25, so);
  EXPECT_DOUBLE_EQ(0.75, to);
  ExpectNear({0, 0, 0}, plain->P[3]);
}

TEST_F(PatchTest, FlatTrapezoidGivesItsTrianglesParameters) {
  const KvVector3 trapezoid[4] = {KvVector3(0, 0, 0), KvVector3(2, 0, 0), KvVector3(0, 1, 0),
                                  KvVector3(1, 1, 0)};
  KvPatch *patch = Corners(trapezoid);
  ASSERT_TRUE(patch->IsPlanar());
  KvNode node;
  // Lower triangle P0 P1 P2: X = P0 + u (P1 - P0) + v (P2 - P0).
  ASSERT_TRUE(patch->Intersect(KvRay({0.5, 0.25, 3}, {0, 0, -1}), node, 0, 10));
  EXPECT_NEAR(0.25, node.u, 1e-7);
  EXPECT_NEAR(0.25, node.v, 1e-7);
  EXPECT_DOUBLE_EQ(3, node.distance);
  ExpectNear({0, 0, 1}, node.geometricNormal, 1e-7);
  EXPECT_EQ(static_cast<void *>(patch), node.primitive);
  // Upper triangle P2 P3 P1: X = P2 + a (P3 - P2) + b (P1 - P2), u = a + b,
  // v = 1 - b.
  ASSERT_TRUE(patch->Intersect(KvRay({1, 0.75, 3}, {0, 0, -1}), node, 0, 10));
  EXPECT_NEAR(0.75, node.u, 1e-7);
  EXPECT_NEAR(0.75, node.v, 1e-7);
  double u, v;
  ASSERT_TRUE(patch->IParametrize({1, 0.75, 0}, u, v));
  EXPECT_NEAR(0.75, u, 1e-7);
  EXPECT_FALSE(patch->IParametrize({1.8, 0.9, 0}, u, v));
  EXPECT_FALSE(patch->Intersect(KvRay({1.8, 0.9, 3}, {0, 0, -1}), node, 0, 10));
  // Bounds are inclusive; a parallel ray misses.
  EXPECT_TRUE(patch->Intersect(KvRay({0.5, 0.25, 3}, {0, 0, -1}), node, 3, 3));
  EXPECT_FALSE(patch->Intersect(KvRay({0.5, 0.25, 3}, {0, 0, -1}), node, 3.1, 10));
  EXPECT_FALSE(patch->Intersect(KvRay({-1, 0.5, 0}, {1, 0, 0}), node, -10, 10));
}

TEST_F(PatchTest, CurvedPatchGivesBothCrossingsAlongAnyDirection) {
  KvPatch *patch = Corners(kSaddle);
  ASSERT_FALSE(patch->IsPlanar());
  // Along (1, 1, 1) the line through (0.3, 0.6, 0.18) meets z = x y there
  // and at (0.4, 0.7, 0.28).
  double r3 = std::sqrt(3.0);
  KvVector3 d(1 / r3, 1 / r3, 1 / r3);
  KvRay ray(KvVector3(0.3, 0.6, 0.18) - d * 2.0, d);
  KvNodeStack all;
  ASSERT_EQ(2, patch->Intersect(ray, all));
  EXPECT_NEAR(2.0, all[0].distance, 1e-9);
  EXPECT_NEAR(2.0 + 0.1 * r3, all[1].distance, 1e-9);
  ExpectNear({0.4, 0.7, 0.28}, all[1].point, 1e-9);
  EXPECT_EQ(nullptr, all[1].primitive);
  // The nearest hit: the first crossing, or the second when the first lies
  // before tmin.
  KvNode node;
  ASSERT_TRUE(patch->Intersect(ray, node, 1e-6, 10));
  EXPECT_NEAR(0.3, node.u, 1e-9);
  EXPECT_NEAR(0.6, node.v, 1e-9);
  ASSERT_TRUE(patch->Intersect(ray, node, 2.01, 10));
  EXPECT_NEAR(0.4, node.u, 1e-9);
  EXPECT_NEAR(0.7, node.v, 1e-9);
  EXPECT_FALSE(patch->Intersect(ray, node, 2.2, 10));
  // Crossings behind the origin count in the all-hits form.
  KvNodeStack behind;
  EXPECT_EQ(2, patch->Intersect(KvRay(ray.origin + d * 5.0, d), behind));
  EXPECT_LT(behind[1].distance, 0);
  // Interpolated normals, not normalised; a saddle's corner normal follows
  // dP/du x dP/dv.
  KvVector3 n;
  patch->NParametrize(0, 0, n);
  ExpectNear({0, 0, 1}, n);
  patch->NParametrize(0.3, 0.6, n);
  ExpectNear(n, all[0].normal);
  ExpectNear(n, all[0].geometricNormal);
}

TEST_F(PatchTest, SmallPatchIsHitOnlyWithinItsCorners) {
  const double h = 1e-4;
  const KvVector3 small[4] = {KvVector3(0, 0, 0), KvVector3(h, 0, 0), KvVector3(0, h, 0),
                              KvVector3(h, h, 0)};
  KvPatch *patch = Corners(small);
  ASSERT_TRUE(patch->IsPlanar());
  KvNode node;
  ASSERT_TRUE(patch->Intersect(KvRay({0.25 * h, 0.5 * h, 1}, {0, 0, -1}), node, 0, 10));
  EXPECT_NEAR(0.25, node.u, 1e-6);
  EXPECT_NEAR(0.5, node.v, 1e-6);
  for (double x : {1.5 * h, -0.5 * h, 10 * h, 100 * h})
    EXPECT_FALSE(patch->Intersect(KvRay({x, 0.5 * h, 1}, {0, 0, -1}), node, 0, 10)) << x;
  double u, v;
  ASSERT_TRUE(patch->IParametrize({0.75 * h, 0.75 * h, 0}, u, v));
  EXPECT_NEAR(0.75, u, 1e-6);
  EXPECT_FALSE(patch->IParametrize({3 * h, 0.5 * h, 0}, u, v));
  // A degenerate patch (corners on a line) is never hit.
  const KvVector3 line[4] = {KvVector3(0, 0, 0), KvVector3(1, 0, 0), KvVector3(2, 0, 0),
                             KvVector3(3, 0, 0)};
  KvPatch *flat = Corners(line);
  for (const KvVector3 &d : {KvVector3(0, 0, -1), KvVector3(0, -1, 0)})
    EXPECT_FALSE(flat->Intersect(KvRay(KvVector3(0.5, 0, 0) - d, d), node, -10, 10));
}

TEST_F(PatchTest, RaysThroughTheDiagonalAndASharedEdgeHitOnePiece) {
  // A slanted flat patch and its neighbour across the edge P1 P3; rays along
  // the plane's normal through points of the diagonal P1 P2 and of the
  // shared edge, which are rounded in every frame.
  const KvVector3 a(0.1, -0.7, 0.3), b(1.3, -0.2, 0.9), c(-0.4, 0.6, 0.5);
  const KvVector3 left[4] = {a, b, c, b + c - a};
  const KvVector3 right[4] = {b, b + b - a, b + c - a, b + b + c - a - a};
  KvPatch *one = Corners(left);
  KvPatch *two = Corners(right);
  ASSERT_TRUE(one->IsPlanar());
  ASSERT_TRUE(two->IsPlanar());
  KvVector3 n;
  Cross(b - a, c - a, n);
  n.Normalize();
  int missedDiagonal = 0, missedEdge = 0;
  KvNode node;
  for (int i = 1; i < 64; i++) {
    double s = i / 64.0;
    KvVector3 onDiagonal = b + (c - b) * s, onEdge = b + (c - a) * s;
    for (const KvVector3 &tilt : {KvVector3(0, 0, 0), KvVector3(0.31, -0.17, 0.05)}) {
      KvVector3 d = n + tilt;
      d.Normalize();
      if (!one->Intersect(KvRay(onDiagonal - d * 3.0, d), node, 0, 10))
        missedDiagonal++;
      if (!one->Intersect(KvRay(onEdge - d * 3.0, d), node, 0, 10) &&
          !two->Intersect(KvRay(onEdge - d * 3.0, d), node, 0, 10))
        missedEdge++;
    }
  }
  EXPECT_EQ(0, missedDiagonal);
  EXPECT_EQ(0, missedEdge);
}

TEST_F(PatchTest, NormalsBoundsAndOverlapTests) {
  KvPatch *patch = Corners(kSquare);
  KvVector3 n;
  for (int i = 0; i < 4; i++)
    ExpectNear({0, 0, 1}, patch->N[i]);
  // Given normals are kept (even opposite), zero ones derived; the blend is
  // not normalised.
  patch->SetNormals({0, 0, -2}, {0, 0, 0}, {0, 0, 0}, {0, 0, 1});
  patch->Init();
  ExpectNear({0, 0, -1}, patch->N[0]);
  ExpectNear({0, 0, 1}, patch->N[1]);
  patch->NParametrize(0.5, 0, n);
  ExpectNear({0, 0, 0}, n);
  KvVector3 lo, hi;
  patch->BoundingBox(lo, hi);
  EXPECT_DOUBLE_EQ(-1e-8, lo.z);
  EXPECT_DOUBLE_EQ(1e-8, hi.z);
  KvVector3 c;
  double r;
  patch->BoundingSphere(c, r);
  ExpectNear({0.5, 0.5, 0}, c);
  EXPECT_NEAR(std::sqrt(0.5), r, 1e-12);
  // A box crossed by the patch with no corner and not its centre inside,
  // met through the patch's edge or through the box's top edges.
  EXPECT_TRUE(patch->IntersectBox({0.9, 0.3, -0.2}, {1.6, 0.4, 0.2}));
  KvPatch *tilted = Corners(kSaddle);
  EXPECT_TRUE(tilted->IntersectBox({0.4, 0.4, 0.1}, {0.45, 0.45, 0.3}));
  EXPECT_FALSE(tilted->IntersectBox({0.4, 0.4, 0.5}, {0.45, 0.45, 0.6}));
  EXPECT_FALSE(patch->IntersectBox({2, 2, -1}, {3, 3, 1}));
  EXPECT_TRUE(patch->IntersectSphere({0.5, 0.5, 1}, 0.5));
  EXPECT_FALSE(patch->IntersectSphere({0.5, 0.5, 3}, 1));
  // Parametrisation and projection.
  KvPatch *saddle = Corners(kSaddle);
  KvVector3 p, du, dv;
  saddle->PParametrize(0.5, 0.5, p);
  ExpectNear({0.5, 0.5, 0.25}, p);
  saddle->dUParametrize(0.5, 0.5, du);
  saddle->dVParametrize(0.5, 0.5, dv);
  ExpectNear({1, 0, 0.5}, du);
  ExpectNear({0, 1, 0.5}, dv);
  EXPECT_TRUE(saddle->IsContaining(1.0, 0.0));
  EXPECT_FALSE(saddle->IsContaining(1.01, 0.0));
  RecordingCamera camera;
  KvObject *owner = reinterpret_cast<KvObject *>(0x10);
  saddle->Project(camera, owner);
  ASSERT_EQ(1u, camera.patches.size());
  const std::vector<KvVector2> expected = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  EXPECT_EQ(expected, camera.patches[0]);
  EXPECT_EQ(saddle, camera.surfaces[0]);
  EXPECT_EQ(owner, camera.owners[0]);
}

TEST_F(PatchTest, XformMovesCornersAndNormalsAndReplansThePatch) {
  KvPatch *patch = Corners(kSquare);
  KvTransform lift;
  lift.Identity();
  lift.m[3] = 2.0;  // x + 2
  patch->Xform(lift);
  ExpectNear({3, 1, 0}, patch->P[3]);
  ASSERT_TRUE(patch->IsPlanar());
  patch->SetPoints(kSaddle[0], kSaddle[1], kSaddle[2], kSaddle[3]);
  EXPECT_FALSE(patch->IsPlanar());
  KvNode node;
  ASSERT_TRUE(patch->Intersect(KvRay({0.5, 0.5, 2}, {0, 0, -1}), node, 0, 10));
  EXPECT_NEAR(1.75, node.distance, 1e-12);
}
