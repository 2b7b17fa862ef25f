// The "triangle": hits, edges, normals and their packing, bounds, overlap
// tests, parametrisation, projection and the factory's keys and forms.
#include <cmath>

#include "objects/meshes/triangle.h"
#include "tests/objects/object_test_util.h"

using namespace kvobj;

namespace {

const KvVector3 kCorners[3] = {KvVector3(0, 0, 0), KvVector3(1, 0, 0), KvVector3(0, 1, 0)};

struct TriangleTest : ::testing::Test {
  CollectingScene s;
  KvTriangle *Make(const KvArgList &args) { return s.New<KvTriangle>("triangle", args); }
  KvTriangle *Unit() { return Make(List({"points", KvArgType(3, kCorners)})); }
};

}  // namespace

TEST_F(TriangleTest, HitsInsideAndOnEdgesWithinBounds) {
  KvTriangle *tri = Unit();
  ExpectNear({0, 0, 1}, tri->FaceNormal());
  KvNode node;
  ASSERT_TRUE(tri->Intersect(KvRay({0.25, 0.25, 5}, {0, 0, -1}), node, 1e-6, 1e10));
  EXPECT_DOUBLE_EQ(5, node.distance);
  ExpectNear({0.25, 0.25, 0}, node.point);
  ExpectNear({0, 0, 1}, node.geometricNormal);
  EXPECT_DOUBLE_EQ(0.25, node.u);
  EXPECT_DOUBLE_EQ(0.25, node.v);
  EXPECT_EQ(tri, node.object);
  EXPECT_EQ(static_cast<KvObject *>(tri), node.primitive);
  // Edges and corners are inside; the distance bounds are inclusive.
  const double inside[][2] = {{0.5, 0.5}, {1, 0}, {0, 1}, {0, 0}, {0.3, 0}};
  for (const auto &p : inside)
    EXPECT_TRUE(tri->Intersect(KvRay({p[0], p[1], 2}, {0, 0, -1}), node, 2, 2)) << p[0];
  EXPECT_FALSE(tri->Intersect(KvRay({0.6, 0.6, 2}, {0, 0, -1}), node, 0, 10));
  EXPECT_FALSE(tri->Intersect(KvRay({0.2, 0.2, 2}, {0, 0, -1}), node, 0, 1.9));
  // Both faces are hit alike.
  EXPECT_TRUE(tri->Intersect(KvRay({0.2, 0.2, -2}, {0, 0, 1}), node, 0, 10));
}

TEST_F(TriangleTest, ParallelThresholdIsExclusive) {
  KvTriangle *tri = Unit();
  KvNode node;
  // N . D exactly -1e-8 is tested further; a smaller one misses.
  ASSERT_TRUE(tri->Intersect(KvRay({-0.75, 0.25, 1e-8}, {1, 0, -1e-8}), node, 0, 10));
  EXPECT_NEAR(1, node.distance, 1e-9);
  EXPECT_FALSE(tri->Intersect(KvRay({-0.75, 0.25, 1e-8}, {1, 0, -0.99e-8}), node, 0, 1e10));
}

TEST_F(TriangleTest, AllHitsReportCrossingsBehindTheOrigin) {
  KvTriangle *tri = Unit();
  KvNodeStack stack;
  EXPECT_EQ(1, tri->Intersect(KvRay({0.2, 0.2, -3}, {0, 0, -1}), stack));
  ASSERT_EQ(1, stack.count);
  EXPECT_DOUBLE_EQ(-3, stack[0].distance);
  ExpectNear({0, 0, 0}, stack[0].normal);  // a fresh record's shading normal
  EXPECT_EQ(tri, stack[0].object);
  EXPECT_EQ(0, tri->Intersect(KvRay({2, 2, -3}, {0, 0, -1}), stack));
  EXPECT_EQ(1, stack.count);
}

TEST_F(TriangleTest, CornerNormalsFaceTheSideOfTheFace) {
  // Without normals the triangle shades flat.
  KvTriangle *flat = Unit();
  KvVector3 n;
  flat->NParametrize(0.3, 0.3, n);
  ExpectNear({0, 0, 1}, n, 1e-9);
  // Reversed corner order reverses the face normal.
  const KvVector3 reversed[3] = {kCorners[0], kCorners[2], kCorners[1]};
  KvTriangle *back = Make(List({"points", KvArgType(3, reversed)}));
  ExpectNear({0, 0, -1}, back->FaceNormal());
  back->NParametrize(0.3, 0.3, n);
  ExpectNear({0, 0, -1}, n, 1e-9);
  // Normals given before the points are turned at once, after them only at
  // the next Init.
  const KvVector3 down[3] = {KvVector3(0, 0, -1), KvVector3(0, 0, -1), KvVector3(0, 0, -1)};
  KvTriangle *before =
      Make(List({"normals", KvArgType(3, down), "points", KvArgType(3, kCorners)}));
  before->NParametrize(0, 0, n);
  ExpectNear({0, 0, 1}, n, 1e-9);
  KvTriangle *after = Make(List({"points", KvArgType(3, kCorners), "normals", KvArgType(3, down)}));
  after->NParametrize(0, 0, n);
  ExpectNear({0, 0, -1}, n, 1e-9);
  after->Init();
  after->NParametrize(0, 0, n);
  ExpectNear({0, 0, 1}, n, 1e-9);
  // Interpolation is not normalised: halfway between normals 90 degrees apart.
  const KvVector3 apart[3] = {KvVector3(0, 0, 1), KvVector3(1, 0, 0), KvVector3(0, 0, 1)};
  KvTriangle *smooth =
      Make(List({"points", KvArgType(3, kCorners), "normals", KvArgType(3, apart)}));
  smooth->NParametrize(0.5, 0, n);
  EXPECT_NEAR(std::sqrt(2.0) / 2, n.Length(), 1e-4);
}

TEST(RVector, PacksPolesUnsetAndUnitVectors) {
  KvRVector r;
  r.Pack(KvVector3(0, 0, 3));
  EXPECT_EQ(0, r.a);
  EXPECT_EQ(65535, r.b);
  r.Pack(KvVector3(0, 0, -0.5));
  EXPECT_EQ(0, r.a);
  EXPECT_EQ(0, r.b);
  r.Pack(KvVector3());
  EXPECT_FALSE(r.set);
  ExpectNear({0, 0, 0}, r.Unpack());
  r.Pack(KvVector3(0, -2, 0));
  EXPECT_TRUE(r.set);
  ExpectNear({0, -1, 0}, r.Unpack(), 1e-4);
  // (0.5 + 0.5/65535) turns puts the azimuth index at 32768 less a fraction of
  // exactly one half, which stays truncated.
  double phi = 2 * M_PI * 32767.5 / 65535;
  r.Pack(KvVector3(std::cos(phi), std::sin(phi), 0));
  EXPECT_EQ(32767, r.a);
}

TEST_F(TriangleTest, BoundsAndOverlapTests) {
  const KvVector3 raised[3] = {KvVector3(0, 0, 5), KvVector3(1, 0, 5), KvVector3(0, 1, 5)};
  KvTriangle *tri = Make(List({"points", KvArgType(3, raised)}));
  KvVector3 lo, hi, c;
  double r;
  tri->BoundingBox(lo, hi);
  ExpectNear({0, 0, 5 - 1e-8}, lo, 1e-15);
  ExpectNear({1, 1, 5 + 1e-8}, hi, 1e-15);
  tri->BoundingSphere(c, r);
  ExpectNear({1.0 / 3, 1.0 / 3, 5}, c);
  EXPECT_NEAR(std::sqrt(5.0) / 3, r, 1e-12);
  // A corner near the box, the centroid inside, the plane through it.
  EXPECT_TRUE(tri->IntersectBox(KvVector3(0.95, -0.1, 4), KvVector3(2, 0.1, 6)));
  EXPECT_TRUE(tri->IntersectBox(KvVector3(0.3, 0.3, 4.9), KvVector3(0.35, 0.35, 5.1)));
  EXPECT_TRUE(tri->IntersectBox(KvVector3(0.2, 0.2, 4.99), KvVector3(0.25, 0.25, 5.01)));
  // Off the plane by more than half the diagonal, or beside the triangle.
  EXPECT_FALSE(tri->IntersectBox(KvVector3(0.2, 0.2, 5.2), KvVector3(0.25, 0.25, 5.21)));
  EXPECT_FALSE(tri->IntersectBox(KvVector3(3, 3, 4), KvVector3(4, 4, 6)));
  EXPECT_TRUE(tri->IntersectSphere(KvVector3(0.3, 0.3, 5.5), 0.6));
  EXPECT_FALSE(tri->IntersectSphere(KvVector3(0.3, 0.3, 5.5), 0.4));
  EXPECT_FALSE(tri->IntersectSphere(KvVector3(10, 0, 5), 1));
}

TEST_F(TriangleTest, ParametrisationAndTexture) {
  KvTriangle *tri = Unit();
  double s, t;
  tri->tUVParametrize(0.2, 0.7, s, t);
  EXPECT_DOUBLE_EQ(0.2, s);
  EXPECT_DOUBLE_EQ(0.7, t);
  tri->SetTexture(1, 1, 3, 1, 1, 5);
  tri->tUVParametrize(0.5, 0.5, s, t);
  EXPECT_DOUBLE_EQ(2, s);
  EXPECT_DOUBLE_EQ(3, t);
  KvNode node;
  tri->Parametrize(0.5, 0.25, node);
  ExpectNear({0.5, 0.25, 0}, node.point);
  ExpectNear(node.point, node.geometricPoint);
  ExpectNear(node.normal, node.geometricNormal);
  EXPECT_EQ(0.25, node.v);
  KvVector3 du, dv;
  tri->dUParametrize(0, 0, du);
  tri->dVParametrize(0, 0, dv);
  ExpectNear({1, 0, 0}, du);
  ExpectNear({0, 1, 0}, dv);
  EXPECT_TRUE(tri->IsContaining(0.5, 0.5));
  EXPECT_FALSE(tri->IsContaining(0.6, 0.5));
}

TEST_F(TriangleTest, TransformsMoveStoredGeometry) {
  KvTransform t;
  t.Translation(KvVector3(0, 0, 2));
  s.scene.TransformBegin(t);
  KvTriangle *tri = Unit();
  s.scene.TransformEnd();
  ExpectNear({0, 0, 2}, tri->Corner(0));
  KvTransform rot;
  rot.RotationAroundX(M_PI);
  tri->Xform(rot);
  ExpectNear({0, 0, -2}, tri->Corner(0), 1e-6);
  ExpectNear({0, 0, -1}, tri->FaceNormal(), 1e-6);
  KvVector3 n;
  tri->NParametrize(0.2, 0.2, n);
  ExpectNear({0, 0, -1}, n, 1e-4);
}

TEST_F(TriangleTest, ProjectHandsThreeVertexRecords) {
  const KvVector3 tilted[3] = {KvVector3(0, 0, 1), KvVector3(1, 0, 0), KvVector3(0, 0, 1)};
  KvTriangle *tri = Make(List({"points", KvArgType(3, kCorners), "normals", KvArgType(3, tilted)}));
  RecordingCamera camera;
  tri->Project(camera, nullptr);
  ASSERT_EQ(1u, camera.triangles.size());
  const auto &c = camera.triangles[0];
  ExpectNear({1, 0, 0}, c[1].point);
  EXPECT_EQ(1, c[1].u);
  EXPECT_EQ(0, c[1].v);
  EXPECT_EQ(1, c[2].v);
  ExpectNear({1, 0, 0}, c[1].normal, 1e-4);
  ExpectNear({0, 0, 1}, c[1].geometricNormal);
  EXPECT_EQ(tri, c[0].object);
  EXPECT_EQ(nullptr, camera.owners[0]);
}

TEST_F(TriangleTest, FactoryKeysByNameOrIdAndEveryForm) {
  double nine[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  KvVector2 uv[3] = {KvVector2(0, 0), KvVector2(2, 0), KvVector2(0, 2)};
  KvTriangle *byId = Make(List({0L, KvArgType(3, kCorners)}));
  KvTriangle *values = Make(List({"points", kCorners[0], kCorners[1], kCorners[2]}));
  KvTriangle *floats =
      Make(List({"points", KvArgType(9, nine), "texture", 0.0, 0.0, 2.0, 0.0, 0.0, 2.0}));
  KvTriangle *arrays =
      Make(List({3L, KvArgType(3, kCorners), KvArgType(3, kCorners), KvArgType(3, uv)}));
  KvTriangle *texById = Make(List({"points", KvArgType(3, kCorners), 2L, uv[0], uv[1], uv[2]}));
  EXPECT_TRUE(messages.empty());
  for (KvTriangle *t : {byId, values, floats, arrays, texById})
    for (int i = 0; i < 3; i++)
      ExpectNear(kCorners[i], t->Corner(i));
  for (KvTriangle *t : {floats, arrays, texById}) {
    double s, tt;
    t->tUVParametrize(0.5, 0.5, s, tt);
    EXPECT_DOUBLE_EQ(1, s);
    EXPECT_DOUBLE_EQ(1, tt);
  }
  // Normals by id 1.
  KvTriangle *normals =
      Make(List({"points", KvArgType(3, kCorners), 1L, kCorners[1], kCorners[1], kCorners[1]}));
  KvVector3 n;
  normals->NParametrize(0, 0, n);
  ExpectNear({1, 0, 0}, n, 1e-4);
}

TEST_F(TriangleTest, FactoryReports) {
  const char *where = "KvTriangleFactory::Create()";
  double eight[8] = {0, 0, 0, 1, 0, 0, 0, 1};
  Make(List({"points", KvArgType(8, eight)}));
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ("wrong array size for \"points\" parameter", messages[0]);
  EXPECT_EQ(where, locations[0]);
  messages.clear();
  Make(List({4L, "points", KvArgType(3, kCorners)}));
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ("unknown parameter 4\n", messages[0]);
  // "arrays" whose normals are missing: the texture step takes the vector2-array.
  messages.clear();
  KvVector2 uv[3] = {KvVector2(0, 0), KvVector2(2, 0), KvVector2(0, 2)};
  KvTriangle *t = Make(List({"arrays", KvArgType(3, kCorners), KvArgType(3, uv)}));
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ("wrong type for \"arrays\" parameter", messages[0]);
  double s, tt;
  t->tUVParametrize(0.5, 0, s, tt);
  EXPECT_DOUBLE_EQ(1, s);
  // Two vector3 values at the end, and five floats for "texture", fall to the
  // type report; the next entry is then read as a key.
  messages.clear();
  Make(List({"texture", 0.0, 0.0, 1.0, 0.0, 0.0}));
  ASSERT_GE(messages.size(), 1u);
  EXPECT_EQ("wrong type for \"texture\" parameter", messages[0]);
  EXPECT_EQ("wrong type for parameter id", messages[1]);
  messages.clear();
  Make(List({"points", "normals", kCorners[0], kCorners[1]}));
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ("wrong type for \"points\" parameter", messages[0]);
  EXPECT_EQ("wrong type for \"normals\" parameter", messages[1]);
}

TEST_F(TriangleTest, SmallTrianglesKeepTheirExtent) {
  // Twice the area is 1e-8: the rows must still be divided, or points of the
  // plane far outside would count as inside.
  const KvVector3 tiny[3] = {KvVector3(0, 0, 0), KvVector3(1e-4, 0, 0), KvVector3(0, 1e-4, 0)};
  KvTriangle *tri = Make(List({"points", KvArgType(3, tiny)}));
  KvNode node;
  ASSERT_TRUE(tri->Intersect(KvRay({2e-5, 3e-5, 1}, {0, 0, -1}), node, 0, 10));
  EXPECT_NEAR(0.2, node.u, 1e-5);
  EXPECT_NEAR(0.3, node.v, 1e-5);
  EXPECT_FALSE(tri->Intersect(KvRay({0.5, 0.5, 1}, {0, 0, -1}), node, 0, 10));
}

TEST(TriangleFactory, ListEndingInsideAParameterIsReportedUnderAReturningHandler) {
  // Each list ends where a value should follow; the handler returns, so the
  // factory must stop without reading past the list.
  KvVector3 two[2] = {kCorners[0], kCorners[1]};
  struct Case {
    KvArgList args;
    const char *message;
  } cases[] = {
      {List({"points"}), "wrong type for \"points\" parameter"},
      {List({"normals"}), "wrong type for \"normals\" parameter"},
      {List({1L}), "wrong type for \"normals\" parameter"},
      {List({"arrays"}), "wrong type for \"arrays\" parameter"},
      {List({"arrays", KvArgType(3, kCorners)}), "wrong type for \"arrays\" parameter"},
      {List({"arrays", KvArgType(2, two), KvArgType(3, kCorners)}),
       "wrong array size for \"points\" parameter"},
  };
  for (const Case &c : cases) {
    CollectingScene s;
    EXPECT_GE(s.scene.NewObject("triangle", c.args), 0);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(c.message, messages[0]);
    EXPECT_EQ(1u, messages.size() - (c.args.GetSize() == 3 ? 1 : 0)) << c.message;
  }
}
