// The triangle test with the ray's shear made once and shared (a mesh's
// triangles), made per call (the one-call form, single triangles) and the
// plain test written out step by step give the same bits of t, u and v and
// the same misses; a mesh triangle met with another ray after a mesh query
// makes that ray's own shear.
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "foundation/ray_triangle.h"
#include "objects/meshes/mesh.h"
#include "objects/meshes/mesh_triangle.h"
#include "objects/meshes/triangle.h"
#include "tests/objects/object_test_util.h"

using namespace kvobj;

namespace {

// The watertight test as a single function, step by step: the form the
// split test must match bit for bit.
bool PlainMeet(const KvVector3 &origin, const KvVector3 &direction, const KvVector3 &p0,
               const KvVector3 &p1, const KvVector3 &p2, double &t, double &u, double &v) {
  int kz = 0;
  for (int k = 1; k < 3; k++)
    if (std::fabs(direction[k]) > std::fabs(direction[kz]))
      kz = k;
  if (!(direction[kz] != 0.0))
    return false;
  int kx = (kz + 1) % 3, ky = (kx + 1) % 3;
  if (direction[kz] < 0.0)
    std::swap(kx, ky);
  double sx = direction[kx] / direction[kz], sy = direction[ky] / direction[kz];
  double sz = 1.0 / direction[kz];
  KvVector3 a = p0 - origin, b = p1 - origin, c = p2 - origin;
  double ax = a[kx] - sx * a[kz], ay = a[ky] - sy * a[kz];
  double bx = b[kx] - sx * b[kz], by = b[ky] - sy * b[kz];
  double cx = c[kx] - sx * c[kz], cy = c[ky] - sy * c[kz];
  double e0 = cx * by - cy * bx, e1 = ax * cy - ay * cx, e2 = bx * ay - by * ax;
  if ((e0 < 0.0 || e1 < 0.0 || e2 < 0.0) && (e0 > 0.0 || e1 > 0.0 || e2 > 0.0))
    return false;
  double det = e0 + e1 + e2;
  if (!(det != 0.0) || !std::isfinite(det))
    return false;
  double along = e0 * (sz * a[kz]) + e1 * (sz * b[kz]) + e2 * (sz * c[kz]);
  double inverse = 1.0 / det;
  t = along * inverse;
  u = e1 * inverse;
  v = e2 * inverse;
  return std::isfinite(t);
}

// A flat triangle's nearest hit in [tmin, tmax], step by step.
bool PlainHit(const KvFlatTriangle &tri, const KvRay &ray, double tmin, double tmax, double &t,
              double &u, double &v) {
  if (std::fabs(Dot(tri.PlaneNormal(), ray.direction)) < 1e-8)
    return false;
  return PlainMeet(ray.origin, ray.direction, tri.Corner(0), tri.Corner(1), tri.Corner(2), t, u,
                   v) &&
         !(t < tmin || t > tmax);
}

uint64_t Bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}
uint32_t Bits(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// A closed octahedron, stretched unevenly and moved off the origin, so its
// eight faces lean every way and its corners are rounded to floats.
const KvVector3 kCentre(0.3, -0.2, 0.45);
const KvVector3 kCorners[6] = {kCentre + KvVector3(1.3, 0, 0),  kCentre + KvVector3(-1.1, 0, 0),
                               kCentre + KvVector3(0, 0.7, 0),  kCentre + KvVector3(0, -0.9, 0),
                               kCentre + KvVector3(0, 0, 1.15), kCentre + KvVector3(0, 0, -0.8)};

// Rays at the corners, the midpoints of the edges and the face centres (as
// the floats the mesh keeps), along each axis both ways and slanted with
// each axis largest, positive and negative; then degenerate ones.
std::vector<KvRay> RayTable(const KvMesh &mesh) {
  std::vector<KvVector3> targets;
  for (long i = 0; i < mesh.GetPointCount(); i++) {
    KvVector3 p;
    mesh.GetPoint(i, p);
    targets.push_back(p);
  }
  for (long i = 0; i < mesh.GetTriangleCount(); i++) {
    auto *tri = static_cast<KvFlatTriangle *>(mesh.GetTriangle(i));
    KvVector3 a = tri->Corner(0), b = tri->Corner(1), c = tri->Corner(2);
    targets.push_back((a + b) * 0.5);
    targets.push_back((a + b + c) * (1.0 / 3.0));
  }
  const KvVector3 directions[] = {{1, 0, 0},        {-1, 0, 0},        {0, 1, 0},
                                  {0, -1, 0},       {0, 0, 1},         {0, 0, -1},
                                  {0.9, 0.3, -0.2}, {-0.7, 0.2, 0.35}, {0.1, 0.8, -0.45},
                                  {0.3, -1.2, 0.5}, {0.2, 0.25, 1.1},  {-0.4, 0.1, -0.9}};
  std::vector<KvRay> rays;
  for (const KvVector3 &d : directions)
    for (const KvVector3 &target : targets)
      rays.emplace_back(target - d * 3.25, d);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const KvVector3 o(kCentre.x, kCentre.y, 4.0);
  rays.emplace_back(o, KvVector3(0, 0, 0));
  rays.emplace_back(o, KvVector3(nan, 0.1, -1));
  rays.emplace_back(o, KvVector3(0.1, nan, -1));
  rays.emplace_back(o, KvVector3(0.1, 0.1, nan));
  rays.emplace_back(o, KvVector3(inf, 0, -1));
  rays.emplace_back(o, KvVector3(0, 0, -inf));
  rays.emplace_back(KvVector3(nan, 0, 4), KvVector3(0, 0, -1));
  rays.emplace_back(KvVector3(0, inf, 4), KvVector3(0, 0, -1));
  rays.emplace_back(o, KvVector3(-0.0, 0.0, -1));
  rays.emplace_back(o, KvVector3(0.0, -0.0, -1));
  return rays;
}

}  // namespace

TEST(RayShear, PickedWithoutJumpsAsSetPicksIt) {
  // Every order of |x|, |y| and |z| with ties, each sign, zeros of either
  // sign, infinities and values that are not numbers: the same axes and the
  // same bits of the shear, and the same miss where the direction meets
  // nothing.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double values[] = {0.0, -0.0, 0.25, -0.25, 1.0, -1.0, 3.0, -3.0, inf, -inf, nan};
  long meeting = 0;
  for (double x : values)
    for (double y : values)
      for (double z : values) {
        SCOPED_TRACE(testing::Message() << x << " " << y << " " << z);
        const KvVector3 d(x, y, z);
        KvRayShear set, anyWay;
        set.Set(d);
        anyWay.SetAnyWay(d);
        ASSERT_EQ(set.meets, anyWay.meets);
        EXPECT_EQ(set.kx, anyWay.kx);
        EXPECT_EQ(set.ky, anyWay.ky);
        EXPECT_EQ(set.kz, anyWay.kz);
        EXPECT_EQ(Bits(set.sx), Bits(anyWay.sx));
        EXPECT_EQ(Bits(set.sy), Bits(anyWay.sy));
        EXPECT_EQ(Bits(set.dz), Bits(anyWay.dz));
        meeting += set.meets;
      }
  EXPECT_GT(meeting, 1000);
}

namespace {

struct SharedShearTest : ::testing::Test {
  CollectingScene s;
  KvMesh *mesh = nullptr;
  void SetUp() override {
    const KvVector3 normals[1] = {KvVector3(0, 0, 1)};
    const KvVector2 uv[1] = {KvVector2(0, 0)};
    // Faces (+x or -x) x (+y or -y) x (+z or -z), wound outwards.
    long sizes[8] = {3, 3, 3, 3, 3, 3, 3, 3};
    long p[24] = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
    long zero[24] = {0};
    mesh = s.New<KvMesh>("mesh",
                         List({"points", KvArgType(6, kCorners), "normals", KvArgType(1, normals),
                               "textures", KvArgType(1, uv), "faces", 8L, KvArgType(8, sizes),
                               KvArgType(24, p), KvArgType(24, zero), KvArgType(24, zero)}));
    ASSERT_TRUE(mesh);
    mesh->Init();
  }
  KvMeshTriangle *Tri(long i) { return static_cast<KvMeshTriangle *>(mesh->GetTriangle(i)); }
};

}  // namespace

TEST_F(SharedShearTest, SplitTestGivesThePlainTestsBits) {
  std::vector<KvRay> rays = RayTable(*mesh);
  long hits = 0;
  for (long i = 0; i < mesh->GetTriangleCount(); i++) {
    KvFlatTriangle *tri = Tri(i);
    KvVector3 a = tri->Corner(0), b = tri->Corner(1), c = tri->Corner(2);
    // A single "triangle" with the same corners.
    const KvVector3 corners[3] = {a, b, c};
    auto *single = s.New<KvTriangle>("triangle", List({"points", KvArgType(3, corners)}));
    ASSERT_TRUE(single);
    single->Init();
    for (size_t r = 0; r < rays.size(); r++) {
      SCOPED_TRACE(testing::Message() << "triangle " << i << " ray " << r);
      const KvRay &ray = rays[r];
      double t0 = 0, u0 = 0, v0 = 0, t1 = 0, u1 = 0, v1 = 0;
      bool plain = PlainMeet(ray.origin, ray.direction, a, b, c, t0, u0, v0);
      ASSERT_EQ(plain, KvRayTriangle(ray.origin, ray.direction, a, b, c, t1, u1, v1));
      if (plain) {
        hits++;
        EXPECT_EQ(Bits(t0), Bits(t1));
        EXPECT_EQ(Bits(u0), Bits(u1));
        EXPECT_EQ(Bits(v0), Bits(v1));
      }
      KvNode node;
      bool plainHit = PlainHit(*single, ray, 1e-6, 1e10, t0, u0, v0);
      ASSERT_EQ(plainHit, single->Intersect(ray, node, 1e-6, 1e10) != 0);
      if (plainHit) {
        EXPECT_EQ(Bits(t0), Bits(node.distance));
        EXPECT_EQ(Bits(u0), Bits(node.u));
        EXPECT_EQ(Bits(v0), Bits(node.v));
      }
    }
  }
  // The table does reach the triangles: corners, edges and centres.
  EXPECT_GT(hits, 200);
}

TEST_F(SharedShearTest, SingleTrianglesAskedInTurnByEachRay) {
  // Every ray asks the eight single triangles one after another, twice, as
  // a ray meets the triangles of a scene: each answer is the plain test's,
  // whether the triangle before it was asked with the same direction (the
  // shear is kept from it) or with the ray before (it is made anew).
  std::vector<KvTriangle *> singles;
  for (long i = 0; i < mesh->GetTriangleCount(); i++) {
    KvFlatTriangle *tri = Tri(i);
    const KvVector3 corners[3] = {tri->Corner(0), tri->Corner(1), tri->Corner(2)};
    auto *single = s.New<KvTriangle>("triangle", List({"points", KvArgType(3, corners)}));
    ASSERT_TRUE(single);
    single->Init();
    singles.push_back(single);
  }
  std::vector<KvRay> rays = RayTable(*mesh);
  long hits = 0;
  for (size_t r = 0; r < rays.size(); r++)
    for (int pass = 0; pass < 2; pass++)
      for (size_t i = 0; i < singles.size(); i++) {
        SCOPED_TRACE(testing::Message() << "ray " << r << " pass " << pass << " triangle " << i);
        const KvRay &ray = rays[r];
        double t, u, v;
        const bool plain = PlainHit(*singles[i], ray, 1e-6, 1e10, t, u, v);
        KvNode node;
        ASSERT_EQ(plain, singles[i]->Intersect(ray, node, 1e-6, 1e10) != 0);
        if (plain) {
          hits++;
          EXPECT_EQ(Bits(t), Bits(node.distance));
          EXPECT_EQ(Bits(u), Bits(node.u));
          EXPECT_EQ(Bits(v), Bits(node.v));
        }
      }
  EXPECT_GT(hits, 200);
}

TEST_F(SharedShearTest, MeshTrianglesUseTheQuerysShearOrTheirOwn) {
  std::vector<KvRay> rays = RayTable(*mesh);
  // Each ray after the one before: a mesh query leaves the previous ray's
  // shear behind, and the triangles are then met directly with this ray,
  // once after the query (the shear is this ray's) and once right after a
  // query with the previous ray (the shear is another ray's).
  for (size_t r = 0; r < rays.size(); r++) {
    const KvRay &ray = rays[r], &other = rays[r == 0 ? rays.size() - 1 : r - 1];
    for (int pass = 0; pass < 2; pass++)
      for (long i = 0; i < mesh->GetTriangleCount(); i++) {
        SCOPED_TRACE(testing::Message() << "ray " << r << " pass " << pass << " triangle " << i);
        KvNode scratch;
        mesh->Intersect(pass == 0 ? ray : other, scratch, 1e-6, 1e10);
        KvMeshTriangle *tri = Tri(i);
        // Start from an empty cache, so the answer is the test's own.
        tri->cacheEmpty = 1;
        double t, u, v;
        bool plain = PlainHit(*tri, ray, 1e-6, 1e10, t, u, v);
        KvNode node;
        ASSERT_EQ(plain, tri->Intersect(ray, node, 1e-6, 1e10) != 0);
        if (plain) {
          EXPECT_EQ(Bits(t), Bits(node.distance));
          EXPECT_EQ(Bits(u), Bits(node.u));
          EXPECT_EQ(Bits(v), Bits(node.v));
        }
        // The miss cache holds the ray, rounded, exactly when the line
        // missed the triangle.
        double tl, ul, vl;
        bool line = PlainHit(*tri, ray, -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::infinity(), tl, ul, vl);
        EXPECT_EQ(line, tri->IsCacheEmpty());
        if (!line) {
          for (int k = 0; k < 3; k++) {
            EXPECT_EQ(Bits(static_cast<float>(ray.origin[k])), Bits(tri->cacheOrigin[k]));
            EXPECT_EQ(Bits(static_cast<float>(ray.direction[k])), Bits(tri->cacheDirection[k]));
          }
        }
      }
  }
}
