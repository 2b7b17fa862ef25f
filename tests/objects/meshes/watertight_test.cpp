// Rays through an edge or vertex shared by two triangles (or by the
// triangles of a closed mesh) meet at least one of them.
#include <cmath>
#include <vector>

#include "objects/meshes/mesh.h"
#include "objects/meshes/triangle.h"
#include "tests/objects/object_test_util.h"

using namespace kvobj;

namespace {

// Two triangles on either side of the edge a b, which lies in x = 0 and is
// not parallel to an axis, so its points are rounded in every frame.
const KvVector3 kA(0, -0.7, 0.3), kB(0, 0.9, -0.2);
const KvVector3 kLeft(-1.1, 0.13, 0.41), kRight(1.3, 0.21, -0.17);

// Rays in the plane x = 0 through points of the edge (short of its ends,
// which are corners of the pair's outline), from above and below and at
// slants.
std::vector<KvRay> RaysThroughTheEdge() {
  std::vector<KvRay> rays;
  for (int i = 1; i < 64; i++) {
    double s = i / 64.0;
    KvVector3 on = kA + (kB - kA) * s;
    for (double dy : {0.0, 0.37, -1.3, 2.9})
      for (double dz : {-1.0, 1.0})
        rays.emplace_back(on - KvVector3(0, dy, dz) * 3.7, KvVector3(0, dy, dz));
  }
  return rays;
}

}  // namespace

TEST(Watertight, SharedEdgeOfTwoTrianglesAndOfAMesh) {
  CollectingScene s;
  const KvVector3 one[3] = {kA, kB, kLeft}, two[3] = {kB, kA, kRight};
  auto *left = s.New<KvTriangle>("triangle", List({"points", KvArgType(3, one)}));
  auto *right = s.New<KvTriangle>("triangle", List({"points", KvArgType(3, two)}));
  const KvVector3 points[4] = {kA, kB, kLeft, kRight};
  const KvVector3 normals[1] = {KvVector3(0, 0, 1)};
  const KvVector2 uv[1] = {KvVector2(0, 0)};
  long sizes[2] = {3, 3}, p[6] = {0, 1, 2, 1, 0, 3}, n[6] = {0}, t[6] = {0};
  auto *mesh =
      s.New<KvMesh>("mesh", List({"points", KvArgType(4, points), "normals", KvArgType(1, normals),
                                  "textures", KvArgType(1, uv), "faces", 2L, KvArgType(2, sizes),
                                  KvArgType(6, p), KvArgType(6, n), KvArgType(6, t)}));
  ASSERT_TRUE(left && right && mesh);
  mesh->Init();
  long missed = 0, meshMissed = 0, rays = 0;
  for (const KvRay &ray : RaysThroughTheEdge()) {
    KvNode node;
    bool hit = left->Intersect(ray, node, 0, 1e10) || right->Intersect(ray, node, 0, 1e10);
    missed += hit ? 0 : 1;
    if (hit)
      EXPECT_NEAR(3.7, node.distance, 1e-6);
    KvNode meshNode;
    meshMissed += mesh->Intersect(ray, meshNode, 0, 1e10) ? 0 : 1;
    KvNodeStack stack;
    EXPECT_GE(left->Intersect(ray, stack) + right->Intersect(ray, stack), 1);
    rays++;
  }
  EXPECT_EQ(0, missed) << "of " << rays;
  EXPECT_EQ(0, meshMissed) << "of " << rays;
}

TEST(Watertight, ClosedMeshWithAMeridianOfVertices) {
  // A latitude-longitude sphere whose vertices at longitude 90 degrees lie
  // exactly in x = 0; rays in that plane aim at its centre from all round.
  const int rings = 40, segments = 64;
  std::vector<KvVector3> points;
  points.emplace_back(0, 0, 1);
  for (int r = 1; r < rings; r++) {
    double theta = M_PI * r / rings;
    for (int k = 0; k < segments; k++) {
      double phi = 2 * M_PI * k / segments;
      double x = k == segments / 4 || k == 3 * segments / 4 ? 0.0 : std::sin(theta) * std::cos(phi);
      points.emplace_back(x, std::sin(theta) * std::sin(phi), std::cos(theta));
    }
  }
  points.emplace_back(0, 0, -1);
  long last = static_cast<long>(points.size()) - 1;
  auto at = [&](int r, int k) { return 1L + (r - 1) * segments + (k % segments); };
  std::vector<long> sizes, p;
  for (int k = 0; k < segments; k++) {
    sizes.push_back(3);
    p.insert(p.end(), {0L, at(1, k), at(1, k + 1)});
    sizes.push_back(3);
    p.insert(p.end(), {last, at(rings - 1, k + 1), at(rings - 1, k)});
    for (int r = 1; r + 1 < rings; r++) {
      sizes.push_back(4);
      p.insert(p.end(), {at(r, k), at(r + 1, k), at(r + 1, k + 1), at(r, k + 1)});
    }
  }
  std::vector<long> zero(p.size(), 0);
  const KvVector3 normals[1] = {KvVector3(0, 0, 1)};
  const KvVector2 uv[1] = {KvVector2(0, 0)};
  CollectingScene s;
  auto *mesh = s.New<KvMesh>(
      "mesh", List({"points", KvArgType(static_cast<long>(points.size()), points.data()), "normals",
                    KvArgType(1, normals), "textures", KvArgType(1, uv), "faces",
                    static_cast<long>(sizes.size()),
                    KvArgType(static_cast<long>(sizes.size()), sizes.data()),
                    KvArgType(static_cast<long>(p.size()), p.data()),
                    KvArgType(static_cast<long>(p.size()), zero.data()),
                    KvArgType(static_cast<long>(p.size()), zero.data())}));
  ASSERT_NE(nullptr, mesh);
  mesh->Init();
  long missed = 0, rays = 0;
  for (int i = 0; i < 2000; i++) {
    double a = 2 * M_PI * (i + 0.5) / 2000;
    KvVector3 from(0, 3 * std::sin(a), 3 * std::cos(a));
    KvNode node;
    if (!mesh->Intersect(KvRay(from, from * -1.0), node, 1e-9, 1e10))
      missed++;
    rays++;
  }
  EXPECT_EQ(0, missed) << "of " << rays;
}

TEST(Watertight, AllHitsCountALineThroughASharedEdgeOrCornerOnce) {
  // The unit square in z = 0 cut into four triangles round its centre; the
  // lines pass through the centre (a corner of all four) and through points
  // of the shared edges, all exactly representable, so the side values
  // there are exactly 0.
  const KvVector3 centre(0.5, 0.5, 0),
      square[4] = {KvVector3(0, 0, 0), KvVector3(1, 0, 0), KvVector3(1, 1, 0), KvVector3(0, 1, 0)};
  CollectingScene s;
  std::vector<KvTriangle *> fan;
  for (int k = 0; k < 4; k++) {
    // Every other triangle wound the other way: the rule must not depend on it.
    const KvVector3 corners[3] = {centre, square[k], square[(k + 1) % 4]};
    const KvVector3 turned[3] = {centre, square[(k + 1) % 4], square[k]};
    fan.push_back(
        s.New<KvTriangle>("triangle", List({"points", KvArgType(3, k % 2 ? turned : corners)})));
    ASSERT_NE(nullptr, fan.back());
  }
  const KvVector3 through[] = {centre, KvVector3(0.25, 0.25, 0), KvVector3(0.75, 0.25, 0),
                               KvVector3(0.5, 0.125, 0), KvVector3(0.875, 0.5, 0)};
  const KvVector3 directions[] = {KvVector3(0, 0, 1),       KvVector3(0, 0, -1),
                                  KvVector3(0.5, -0.25, 1), KvVector3(-1, 0.5, 0.25),
                                  KvVector3(1, 1, -0.5),    KvVector3(-0.25, 0, 1)};
  for (const KvVector3 &p : through)
    for (const KvVector3 &d : directions) {
      KvNodeStack stack;
      long n = 0;
      for (KvTriangle *t : fan)
        n += t->Intersect(KvRay(p - d * 2.0, d), stack);
      EXPECT_EQ(1, n) << p.x << " " << p.y << " along " << d.x << " " << d.y << " " << d.z;
      if (n == 1) {
        EXPECT_DOUBLE_EQ(2.0, stack[0].distance);
      }
    }
}
