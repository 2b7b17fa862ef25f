// The "mesh": fan splitting, arrays in world space, bounds and overlap
// tests, hits through its own accelerator, the mesh triangles' miss cache,
// the factory's checks, and a large mesh against brute force.
#include <climits>
#include <cstdlib>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "objects/meshes/mesh.h"
#include "objects/meshes/mesh_triangle.h"
#include "objects/meshes/triangle.h"
#include "tests/objects/object_test_util.h"

using namespace kvobj;

namespace {

// A unit square at z = 0 as one quadrilateral face.
KvArgList Square(std::initializer_list<KvArgType> extra = {}) {
  KvVector3 points[4] = {KvVector3(0, 0, 0), KvVector3(1, 0, 0), KvVector3(1, 1, 0),
                         KvVector3(0, 1, 0)};
  KvVector3 normals[1] = {KvVector3(0, 0, 1)};
  KvVector2 uv[4] = {KvVector2(0, 0), KvVector2(1, 0), KvVector2(1, 1), KvVector2(0, 1)};
  long sizes[1] = {4}, p[4] = {0, 1, 2, 3}, n[4] = {0, 0, 0, 0}, t[4] = {0, 1, 2, 3};
  KvArgList list = List({"points", KvArgType(4, points), "normals", KvArgType(1, normals),
                         "textures", KvArgType(4, uv), "faces", 1L, KvArgType(1, sizes),
                         KvArgType(4, p), KvArgType(4, n), KvArgType(4, t)});
  for (const KvArgType &e : extra)
    list.Add(e);
  return list;
}

KvMeshTriangle *Tri(KvMesh *mesh, long i) {
  return static_cast<KvMeshTriangle *>(mesh->GetTriangle(i));
}

struct MeshTest : ::testing::Test {
  CollectingScene s;
  KvMesh *Make(const KvArgList &args) { return s.New<KvMesh>("mesh", args); }
};

}  // namespace

TEST_F(MeshTest, FacesSplitIntoFans) {
  KvMesh *mesh = Make(KvArgList());
  long p[] = {4, 5, 6, 7, 0, 1, 2, 3, 4, 9, 8};
  long q[11] = {0}, r[11] = {0};
  long sizes[] = {4, 5, 2};
  mesh->SetFaces(3, sizes, p, q, r);
  ASSERT_EQ(5, mesh->GetTriangleCount());
  const long expected[5][3] = {{4, 5, 6}, {4, 6, 7}, {0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
  for (int i = 0; i < 5; i++)
    for (int k = 0; k < 3; k++)
      EXPECT_EQ(expected[i][k], Tri(mesh, i)->pointIndex[k]);
  // Corners pair points, normals and texture vertices independently.
  long pp[3] = {5, 1, 2}, nn[3] = {0, 3, 1}, tt[3] = {7, 0, 4};
  mesh->AddFace(3, pp, nn, tt);
  KvMeshTriangle *last = Tri(mesh, 5);
  EXPECT_EQ(5, last->pointIndex[0]);
  EXPECT_EQ(0, last->normalIndex[0]);
  EXPECT_EQ(7, last->textureIndex[0]);
  EXPECT_EQ(4, last->textureIndex[2]);
  EXPECT_EQ(mesh->GetMaterial(), last->GetMaterial());
  EXPECT_EQ(nullptr, last->GetLCS());
}

// Triangles made by the face list and then one face at a time, past the
// size of a block of their storage: each keeps its place while more come,
// and a cleared mesh takes new faces.
TEST_F(MeshTest, TrianglesStayPutAsFacesAreAdded) {
  KvMesh *mesh = Make(KvArgList());
  long sizes[] = {3, 4}, p[] = {0, 1, 2, 3, 4, 5, 6}, zero[7] = {0};
  mesh->SetFaces(2, sizes, p, zero, zero);
  std::vector<KvObject *> seen;
  for (long i = 0; i < mesh->GetTriangleCount(); i++)
    seen.push_back(mesh->GetTriangle(i));
  for (long f = 0; f < 2500; f++) {
    long q[3] = {f, f + 1, f + 2};
    mesh->AddFace(3, q, zero, zero);
  }
  ASSERT_EQ(2503, mesh->GetTriangleCount());
  for (size_t i = 0; i < seen.size(); i++)
    EXPECT_EQ(seen[i], mesh->GetTriangle((long)i));
  std::set<KvObject *> distinct;
  for (long i = 0; i < mesh->GetTriangleCount(); i++)
    distinct.insert(mesh->GetTriangle(i));
  EXPECT_EQ(2503u, distinct.size());
  for (long f = 0; f < 2500; f++)
    ASSERT_EQ(f + 1, Tri(mesh, 3 + f)->pointIndex[1]) << f;
  mesh->Clear();
  EXPECT_EQ(0, mesh->GetTriangleCount());
  mesh->SetFaces(2, sizes, p, zero, zero);
  ASSERT_EQ(3, mesh->GetTriangleCount());
  EXPECT_EQ(6, Tri(mesh, 2)->pointIndex[2]);
  EXPECT_EQ(mesh, Tri(mesh, 2)->mesh);
}

TEST_F(MeshTest, HitsNameTheTriangleAndInterpolate) {
  KvMesh *mesh = Make(Square());
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(mesh->IsSurface());
  mesh->Init();
  KvNode node;
  ASSERT_TRUE(mesh->Intersect(KvRay({0.75, 0.5, 2}, {0, 0, -1}), node, 1e-6, 1e10));
  EXPECT_DOUBLE_EQ(2, node.distance);
  ExpectNear({0.75, 0.5, 0}, node.point);
  EXPECT_EQ(Tri(mesh, 0), node.object);
  EXPECT_EQ(static_cast<KvObject *>(Tri(mesh, 0)), node.primitive);
  EXPECT_EQ(mesh->GetMaterial(), node.material);
  double s, t;
  node.object->tUVParametrize(node.u, node.v, s, t);
  EXPECT_NEAR(0.75, s, 1e-6);
  EXPECT_NEAR(0.5, t, 1e-6);
  KvVector3 n;
  node.object->NParametrize(node.u, node.v, n);
  ExpectNear({0, 0, 1}, n);
  EXPECT_FALSE(mesh->Intersect(KvRay({1.5, 0.5, 2}, {0, 0, -1}), node, 1e-6, 1e10));
  KvNodeStack stack;
  EXPECT_EQ(1, mesh->Intersect(KvRay({0.25, 0.5, 2}, {0, 0, 1}), stack));
  EXPECT_DOUBLE_EQ(-2, stack[0].distance);
  // Each triangle hands its own vertex records to the camera.
  RecordingCamera camera;
  mesh->Project(camera, mesh);
  ASSERT_EQ(2u, camera.triangles.size());
  EXPECT_EQ(1, camera.triangles[0][1].u);
  ExpectNear({1, 0, 0}, camera.triangles[0][1].point);
  EXPECT_EQ(mesh, camera.owners[1]);
}

TEST_F(MeshTest, ProjectHandsEveryTriangleWithTheMeshNormals) {
  KvVector3 points[4] = {KvVector3(0, 0, 0), KvVector3(1, 0, 0), KvVector3(1, 1, 0),
                         KvVector3(0, 1, 0)};
  KvVector3 normals[2] = {KvVector3(0, 0, 1), KvVector3(1, 0, 0)};
  KvVector2 uv[1] = {KvVector2(0, 0)};
  long sizes[1] = {4}, p[4] = {0, 1, 2, 3}, n[4] = {0, 1, 0, 0}, t[4] = {0, 0, 0, 0};
  KvMesh *mesh = Make(List({"points", KvArgType(4, points), "normals", KvArgType(2, normals),
                            "textures", KvArgType(1, uv), "faces", 1L, KvArgType(1, sizes),
                            KvArgType(4, p), KvArgType(4, n), KvArgType(4, t)}));
  mesh->Init();
  RecordingCamera camera;
  mesh->Project(camera, mesh);
  ASSERT_EQ(2u, camera.triangles.size());
  const auto &c = camera.triangles[0];
  ExpectNear({1, 0, 0}, c[1].point);
  EXPECT_EQ(1, c[1].u);
  EXPECT_EQ(0, c[1].v);
  ExpectNear({1, 0, 0}, c[1].normal);
  ExpectNear({0, 0, 1}, c[1].geometricNormal);
  EXPECT_EQ(Tri(mesh, 0), c[0].object);
  EXPECT_EQ(mesh, camera.owners[0]);
  ExpectNear({0, 0, 1}, camera.triangles[1][2].normal);
}

TEST_F(MeshTest, BoundsAndOverlapTests) {
  KvMesh *mesh = Make(Square());
  mesh->Init();
  KvVector3 lo, hi, c;
  double r;
  mesh->BoundingBox(lo, hi);
  EXPECT_LE(lo.x, 0);
  EXPECT_GE(hi.y, 1);
  mesh->BoundingSphere(c, r);
  for (long i = 0; i < mesh->GetPointCount(); i++) {
    KvVector3 p;
    mesh->GetPoint(i, p);
    EXPECT_LE((p - c).Length(), r + 1e-12);
  }
  // Touching the mesh box in one face passes the box step.
  EXPECT_TRUE(mesh->IntersectBox(KvVector3(hi.x, 0, -1), KvVector3(hi.x + 1, 1, 1)));
  EXPECT_FALSE(mesh->IntersectBox(KvVector3(hi.x + 0.1, 0, -1), KvVector3(hi.x + 1, 1, 1)));
  EXPECT_TRUE(mesh->IntersectSphere(KvVector3(0.5, 0.5, 0.5), 0.6));
  EXPECT_FALSE(mesh->IntersectSphere(KvVector3(0.5, 0.5, 3), 1));
}

// A mesh triangle's box test answers as the flat triangle's on its corners,
// whether a corner lies in the box or not, and on boxes with infinite,
// inverted or not-a-number sides.
TEST_F(MeshTest, TriangleBoxTestAnswersAsTheFlatTriangles) {
  KvMesh *mesh = Make(Square());
  mesh->Init();
  KvMeshTriangle *t = Tri(mesh, 0);
  const KvVector3 p[3] = {t->Corner(0), t->Corner(1), t->Corner(2)};
  const double inf = HUGE_VAL, nan = std::nan("");
  const KvVector3 boxes[][2] = {
      {{-1, -1, -1}, {2, 2, 1}},             // all corners in
      {{0.9, -0.1, -0.1}, {1.1, 0.1, 0.1}},  // one corner in
      {{1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}},    // a corner as the whole box
      {{0.4, 0.1, -1}, {0.6, 0.2, 1}},       // through the face, no corner in
      {{1.05, 0.2, -1}, {1.2, 0.3, 1}},      // no corner in, within the widening
      {{3, 3, 3}, {4, 4, 4}},                // far off
      {{-inf, -inf, -inf}, {inf, inf, inf}},
      {{-inf, -1, -1}, {inf, 2, 2}},
      {{1.0, 0.0, 0.0}, {inf, 1, 1}},
      {{inf, 0, 0}, {inf, 1, 1}},
      {{2, 2, 1}, {-1, -1, -1}},  // inverted
      {{nan, -1, -1}, {2, 2, 2}},
      {{-1, -1, -1}, {2, nan, 2}},
      {{-1e300, -1e300, -1}, {1e300, 1e300, 1}},  // the diagonal's square overflows
  };
  for (const auto &b : boxes)
    EXPECT_EQ(KvTriangleIntersectBox(p, t->PlaneNormal(), t->PlaneOffset(), b[0], b[1]),
              t->IntersectBox(b[0], b[1]))
        << b[0].x << " " << b[0].y << " " << b[0].z << " / " << b[1].x << " " << b[1].y << " "
        << b[1].z;
}

TEST_F(MeshTest, TransformsCarryPointsAndNormals) {
  KvVector3 points[1] = {KvVector3(1, 1, 1)};
  KvVector3 normals[1] = {KvVector3(1, 0, 0)};
  struct Case {
    KvVector3 scale, point, normal;
  } cases[] = {
      {{2, 1, 1}, {2, 1, 1}, {0.5, 0, 0}},
      {{0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, {2, 0, 0}},
      // Small but regular: the true inverse, not a shrunken adjugate.
      {{0.001, 0.001, 0.001}, {0.001, 0.001, 0.001}, {1000, 0, 0}},
  };
  for (const Case &c : cases) {
    KvTransform t;
    t.Scaling(c.scale);
    s.scene.TransformBegin(t);
    KvMesh *mesh = Make(List({"points", KvArgType(1, points), "normals", KvArgType(1, normals)}));
    s.scene.TransformEnd();
    KvVector3 p, n;
    mesh->GetPoint(0, p);
    mesh->GetNormal(0, n);
    ExpectNear(c.point, p, 1e-7);
    ExpectNear(c.normal, n, 1e-3);
  }
}

TEST_F(MeshTest, XformMovesTheArraysAndRebuilds) {
  KvMesh *mesh = Make(Square());
  mesh->Init();
  KvTransform id;
  id.Identity();
  mesh->Xform(id);
  KvVector3 p;
  mesh->GetPoint(2, p);
  ExpectNear({1, 1, 0}, p);
  ASSERT_NE(nullptr, mesh->accel);
  KvNode node;
  const KvRay ray({0.5, 0.9, 3}, {0, 0, -1});
  // Beside the square before the move: a geometric miss, cached by the
  // triangles; moving the mesh under the ray must bring the hit.
  const KvRay aside({1.5, 0.5, 3}, {0, 0, -1});
  EXPECT_FALSE(mesh->Intersect(aside, node, 1e-6, 1e10));
  for (long i = 0; i < 2; i++)
    Tri(mesh, i)->Intersect(aside, node, 1e-6, 1e10);
  EXPECT_FALSE(Tri(mesh, 0)->IsCacheEmpty());
  KvTransform move;
  move.Translation(KvVector3(1, 0, 0));
  mesh->Xform(move);
  EXPECT_TRUE(Tri(mesh, 0)->IsCacheEmpty());
  EXPECT_TRUE(mesh->Intersect(aside, node, 1e-6, 1e10));
  EXPECT_FALSE(mesh->Intersect(ray, node, 1e-6, 1e10));
}

TEST_F(MeshTest, MissCacheHoldsOnlyGeometricMisses) {
  KvMesh *mesh = Make(Square());
  mesh->Init();
  KvMeshTriangle *tri = Tri(mesh, 0);
  KvNode node;
  // Parallel to the plane: missed and cached.
  const KvRay parallel({0.5, 0.2, 0}, {1, 0, 0});
  EXPECT_FALSE(tri->Intersect(parallel, node, 0, 10));
  EXPECT_FALSE(tri->IsCacheEmpty());
  EXPECT_EQ(parallel.origin.x, tri->cacheOrigin[0]);
  // Out of range only: not cached, and a wider range finds the hit.
  const KvRay down({0.8, 0.2, 2}, {0, 0, -1});
  EXPECT_FALSE(tri->Intersect(down, node, 0, 1));
  EXPECT_TRUE(tri->IsCacheEmpty());
  EXPECT_TRUE(tri->Intersect(down, node, 0, 3));
  // A ray equal in single precision to a cached one is answered from the
  // cache, even when the cache is planted on a ray that would hit.
  const KvRay outside({2, 2, 2}, {0, 0, -1});
  EXPECT_FALSE(tri->Intersect(outside, node, 0, 10));
  tri->cacheOrigin[0] = 0.8f;
  tri->cacheOrigin[1] = 0.2f;
  EXPECT_FALSE(tri->Intersect(KvRay({0.8 + 1e-12, 0.2, 2}, {0, 0, -1}), node, 0, 10));
  // Edges count; a box far smaller than the triangle on its plane overlaps.
  EXPECT_TRUE(tri->Intersect(KvRay({0.5, 0.5, 1}, {0, 0, -1}), node, 0, 10));
  EXPECT_TRUE(tri->IntersectBox(KvVector3(0.6, 0.3, -0.001), KvVector3(0.601, 0.301, 0.001)));
  EXPECT_FALSE(tri->IntersectBox(KvVector3(0.6, 0.3, 0.01), KvVector3(0.601, 0.301, 0.011)));
  KvVector3 lo, hi;
  tri->BoundingBox(lo, hi);
  EXPECT_DOUBLE_EQ(-1e-8, lo.z);
  // A square of side 1e-4 keeps its extent although its frame's determinant is tiny.
  KvTransform small;
  small.Scaling(KvVector3(1e-4, 1e-4, 1e-4));
  mesh->Xform(small);
  EXPECT_TRUE(tri->Intersect(KvRay({0.8e-4, 0.2e-4, 1}, {0, 0, -1}), node, 0, 10));
  EXPECT_NEAR(0.6, node.u, 1e-5);
  EXPECT_FALSE(tri->Intersect(KvRay({0.5, 0.2, 1}, {0, 0, -1}), node, 0, 10));
  EXPECT_DOUBLE_EQ(1e-8, hi.z);
}

TEST_F(MeshTest, FactoryFormsAndReports) {
  double ten[10] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 9};
  KvMesh *mesh = Make(List({"points", KvArgType(10, ten), "textures", KvArgType(4, ten)}));
  EXPECT_EQ(3, mesh->GetPointCount());
  EXPECT_EQ(2, mesh->GetTextureCount());
  EXPECT_TRUE(messages.empty());
  const char *where = "KvMeshFactory::Create()";
  struct Case {
    KvArgList list;
    const char *message;
  } cases[] = {
      {List({"points", "textures", KvArgType(4, ten)}), "wrong types for \"points\" parameter"},
      {List({"normals", "textures", KvArgType(4, ten)}), "wrong types for \"normals\" parameter"},
      {List({"textures", "points", KvArgType(10, ten)}), "wrong types for \"textures\" parameter"},
      {List({"file", "points", KvArgType(10, ten)}), "wrong types for \"file\" parameter"},
      {List({"shape", "points", KvArgType(10, ten)}), "unknown parameter shape\n"},
  };
  for (const Case &c : cases) {
    messages.clear();
    Make(c.list);
    ASSERT_EQ(1u, messages.size()) << c.message;
    EXPECT_EQ(c.message, messages[0]);
    EXPECT_EQ(where, locations[0]);
  }
}

TEST(MeshDeath, FacesThatDoNotFitTheirArraysAreRefused) {
  long sizes[2] = {3, 3}, negative[1] = {-3}, idx[6] = {0, 1, 2, 0, 2, 3}, three[3] = {0, 1, 2};
  long wraps[2] = {1, LONG_MAX}, wraps3[3] = {3, LONG_MAX, LONG_MAX};
  struct Case {
    long nf;
    KvArgType sizes, p, n, t;
  } cases[] = {
      {3, KvArgType(2, sizes), KvArgType(6, idx), KvArgType(6, idx), KvArgType(6, idx)},
      {-1, KvArgType(2, sizes), KvArgType(6, idx), KvArgType(6, idx), KvArgType(6, idx)},
      {1, KvArgType(1, negative), KvArgType(6, idx), KvArgType(6, idx), KvArgType(6, idx)},
      {2, KvArgType(2, sizes), KvArgType(3, three), KvArgType(6, idx), KvArgType(6, idx)},
      {2, KvArgType(2, sizes), KvArgType(6, idx), KvArgType(6, idx), KvArgType(3, three)},
      // Sizes whose sum wraps around below zero.
      {2, KvArgType(2, wraps), KvArgType(6, idx), KvArgType(6, idx), KvArgType(6, idx)},
      {3, KvArgType(3, wraps3), KvArgType(6, idx), KvArgType(6, idx), KvArgType(6, idx)},
  };
  for (const Case &c : cases) {
    KvArgList list = List({"faces", c.nf, c.sizes, c.p, c.n, c.t});
    auto create = [&list] {
      KvScene scene(1024);
      scene.NewObject("mesh", list);
      std::exit(0);
    };
    EXPECT_EXIT(create(), ::testing::ExitedWithCode(1),
                Literal("wrong types for \"faces\" parameter"));
  }
}

// Faces of fewer than three corners make no triangle.
void InitWithoutTriangles() {
  KvScene scene(1024);
  KvMesh *mesh = static_cast<KvMesh *>(scene.GetObject(scene.NewObject("mesh", KvArgList())));
  float xyz[3] = {0, 0, 0};
  mesh->SetPoints(1, xyz);
  mesh->SetNormals(1, xyz);
  mesh->SetTextures(1, xyz);
  long two[1] = {2}, idx[2] = {0, 0};
  mesh->SetFaces(1, two, idx, idx, idx);
  mesh->Init();
}

// A point index beyond the points.
void InitWithIndexOutside() {
  KvScene scene(1024);
  KvMesh *mesh = static_cast<KvMesh *>(scene.GetObject(scene.NewObject("mesh", Square())));
  mesh->Init();
  long three[1] = {3}, bad[3] = {0, 1, 4}, ok[3] = {0, 0, 0};
  mesh->SetFaces(1, three, bad, ok, ok);
  mesh->Init();
}

// The square's list without the parameters named in `drop`, initialised.
void InitWithout(std::initializer_list<const char *> drop) {
  KvArgList all = Square(), kept;
  for (long i = 0; i < all.GetSize();) {
    // "faces" takes five values, the arrays one.
    const char *name = all.Get(i).GetString();
    const long span = std::string(name) == "faces" ? 6 : 2;
    bool skip = false;
    for (const char *d : drop)
      skip = skip || std::string(d) == name;
    for (long k = 0; k < span; k++)
      if (!skip)
        kept.Add(all.Get(i + k));
    i += span;
  }
  KvScene scene(1024);
  static_cast<KvMesh *>(scene.GetObject(scene.NewObject("mesh", kept)))->Init();
  std::exit(0);
}

TEST(MeshDeath, InitRefusesEmptyArraysAndIndicesOutsideThem) {
  EXPECT_EXIT(InitWithoutTriangles(), ::testing::ExitedWithCode(1),
              Literal("KvMesh::Init()\ninvalid mesh description: no face of three or more "
                      "corners\n"));
  EXPECT_EXIT(InitWithIndexOutside(), ::testing::ExitedWithCode(1),
              "invalid mesh description: index outside its array");
  // Every array is required, and the report names each one missing.
  const struct {
    std::initializer_list<const char *> drop;
    const char *text;
  } cases[] = {
      {{"normals"}, "invalid mesh description: no \"normals\"\n"},
      {{"textures"}, "invalid mesh description: no \"textures\"\n"},
      {{"normals", "textures"}, "invalid mesh description: no \"normals\", no \"textures\"\n"},
      {{"points", "faces"},
       "invalid mesh description: no \"points\", no face of three or more corners\n"},
  };
  for (const auto &c : cases)
    EXPECT_EXIT(InitWithout(c.drop), ::testing::ExitedWithCode(1), Literal(c.text));
  EXPECT_EXIT(InitWithout({}), ::testing::ExitedWithCode(0), "");
}

// The indices' range the mesh keeps as it splits faces decides as a pass over
// every triangle would: entries of faces that make no triangle do not count,
// arrays set again later do, and Clear() starts the range afresh.
void InitAfter(int which) {
  KvScene scene(1024);
  KvMesh *mesh = static_cast<KvMesh *>(scene.GetObject(scene.NewObject("mesh", Square())));
  long two3[2] = {2, 3}, three3[2] = {3, 3}, p5[5] = {99, -1, 0, 1, 2}, p6[6] = {0, 1, 2, 0, 2, 3};
  long zero6[6] = {0, 0, 0, 0, 0, 0}, minus[3] = {0, -1, 0}, t6[6] = {0, 1, 2, 0, 2, 4};
  KvVector3 two[2] = {KvVector3(0, 0, 0), KvVector3(1, 0, 0)};
  switch (which) {
    case 0:  // a two-corner face naming indices out of range, then a triangle
      mesh->Clear();
      mesh->SetPoints(3, Square().Get(1).GetVector3Array());
      mesh->SetNormals(1, Square().Get(3).GetVector3Array());
      mesh->SetTextures(3, Square().Get(5).GetVector2Array());
      {
        long n5[5] = {99, -1, 0, 0, 0};
        mesh->SetFaces(2, two3, p5, n5, p5);
      }
      break;
    case 1:  // a negative normal index
      mesh->AddFace(3, p6, minus, zero6);
      break;
    case 2:  // points set again, fewer than the faces name
      mesh->SetPoints(2, two);
      break;
    case 3:  // a texture index beyond the array in the second face
      mesh->Clear();
      mesh->SetPoints(4, Square().Get(1).GetVector3Array());
      mesh->SetNormals(1, Square().Get(3).GetVector3Array());
      mesh->SetTextures(4, Square().Get(5).GetVector2Array());
      mesh->SetFaces(2, three3, p6, zero6, t6);
      break;
    case 4:  // cleared and made again within smaller arrays
      mesh->Clear();
      mesh->SetPoints(2, two);
      mesh->SetNormals(1, two);
      mesh->SetTextures(1, Square().Get(5).GetVector2Array());
      {
        long q[3] = {0, 1, 1};
        long one[1] = {3};
        mesh->SetFaces(1, one, q, zero6, zero6);
      }
      break;
  }
  mesh->Init();
  std::exit(mesh->accel ? 0 : 3);
}

TEST(MeshDeath, KeptIndexRangeDecidesAsAPassOverTheTriangles) {
  const char *outside = "invalid mesh description: index outside its array";
  EXPECT_EXIT(InitAfter(0), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(InitAfter(1), ::testing::ExitedWithCode(1), outside);
  EXPECT_EXIT(InitAfter(2), ::testing::ExitedWithCode(1), outside);
  EXPECT_EXIT(InitAfter(3), ::testing::ExitedWithCode(1), outside);
  EXPECT_EXIT(InitAfter(4), ::testing::ExitedWithCode(0), "");
}

TEST(MeshLarge, HundredThousandTrianglesAgreeWithBruteForce) {
  // A wavy 224 x 224 grid of quadrilaterals over [0, 10]^2: 100352 triangles.
  const long cells = 224, side = cells + 1;
  std::vector<KvVector3> points;
  for (long j = 0; j < side; j++)
    for (long i = 0; i < side; i++) {
      double x = 10.0 * i / cells, y = 10.0 * j / cells;
      points.emplace_back(x, y, 0.3 * std::sin(1.7 * x) * std::cos(1.3 * y));
    }
  std::vector<long> sizes(cells * cells, 4), idx;
  for (long j = 0; j < cells; j++)
    for (long i = 0; i < cells; i++) {
      long a = j * side + i;
      idx.insert(idx.end(), {a, a + 1, a + side + 1, a + side});
    }
  std::vector<long> zeros(idx.size(), 0);
  KvVector3 up[1] = {KvVector3(0, 0, 1)};
  KvVector2 uv[1] = {KvVector2(0, 0)};
  CollectingScene s;
  KvMesh *mesh = s.New<KvMesh>(
      "mesh",
      List({"points", KvArgType(long(points.size()), points.data()), "normals", KvArgType(1, up),
            "textures", KvArgType(1, uv), "faces", long(sizes.size()),
            KvArgType(long(sizes.size()), sizes.data()), KvArgType(long(idx.size()), idx.data()),
            KvArgType(long(zeros.size()), zeros.data()),
            KvArgType(long(zeros.size()), zeros.data())}));
  ASSERT_EQ(100352, mesh->GetTriangleCount());
  mesh->Init();
  long state = 7, hits = 0;
  auto rnd = [&state] {
    return (state = (state * 1103515245 + 12345) & 0x7fffffff) / 2147483648.0;
  };
  for (int k = 0; k < 40; k++) {
    KvVector3 o(rnd() * 12 - 1, rnd() * 12 - 1, 3);
    KvVector3 d(rnd() - 0.5, rnd() - 0.5, -1);
    KvRay ray(o, d * (1.0 / d.Length()));
    KvNode fast, slow;
    bool found = false;
    double best = 1e10;
    for (long i = 0; i < mesh->GetTriangleCount(); i++) {
      KvNode n;
      if (static_cast<KvMeshTriangle *>(mesh->GetTriangle(i))->Intersect(ray, n, 1e-6, best)) {
        slow = n;
        best = n.distance;
        found = true;
      }
    }
    ASSERT_EQ(found, mesh->Intersect(ray, fast, 1e-6, 1e10) != 0) << k;
    if (found) {
      hits++;
      EXPECT_NEAR(slow.distance, fast.distance, 1e-9);
    }
  }
  EXPECT_GT(hits, 20);
}

TEST(SceneTrace, SphereTriangleAndMeshThroughTheSceneAccelerator) {
  CollectingScene s;
  long sphere = s.scene.NewObject("sphere", List({"radius", 0.5}));
  KvTransform up;
  up.Translation(KvVector3(0, 0, 2));
  s.scene.TransformBegin(up);
  long mesh = s.scene.NewObject("mesh", Square());
  s.scene.TransformEnd();
  KvVector3 corners[3] = {KvVector3(3, 0, 0), KvVector3(4, 0, 0), KvVector3(3, 1, 0)};
  long triangle = s.scene.NewObject("triangle", List({"points", KvArgType(3, corners)}));
  for (long h : {sphere, mesh, triangle})
    s.scene.AddObject(h);
  ASSERT_TRUE(messages.empty());
  KvNode node;
  // From above: the mesh square at z = 2 first, then the sphere below it.
  KvRay down({0.3, 0.1, 5}, {0, 0, -2});
  ASSERT_TRUE(s.scene.Trace(down, node, 1e-6, 1e10));
  EXPECT_DOUBLE_EQ(3, node.distance);
  EXPECT_EQ(static_cast<KvMesh *>(s.scene.GetObject(mesh))->GetTriangle(0), node.object);
  // Continuing from that hit skips the triangle it leaves.
  KvRay on(node.point, {0, 0, -1}, node.primitive);
  ASSERT_TRUE(s.scene.Trace(on, node, 0, 1e10));
  EXPECT_EQ(s.scene.GetObject(sphere), node.object);
  KvRay side({3.2, 0.2, 1}, {0, 0, -1});
  ASSERT_TRUE(s.scene.Trace(side, node, 1e-6, 1e10));
  EXPECT_EQ(s.scene.GetObject(triangle), node.object);
  KvRay away({10, 10, 10}, {0, 0, 1});
  EXPECT_FALSE(s.scene.Trace(away, node, 1e-6, 1e10));
}
