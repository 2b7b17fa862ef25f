// The mesh's own walk (KvMesh::Intersect through KvMeshWalk) against its
// grid's own walk (the accelerator asked directly) on two meshes made from
// the same arrays: the same answers, hit records and miss caches for every
// ray of a sequence (random rays and ranges, rays repeated, rays whose
// rounding to single precision is an earlier ray's, rays at corners and
// edges, rays continued from their hit, rays along the axes and from far
// away), so answers that depend on the caches agree too.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "accel/cseads.h"
#include "foundation/shortcuts.h"
#include "objects/meshes/mesh.h"
#include "objects/meshes/mesh_triangle.h"
#include "scene/node.h"
#include "tests/objects/object_test_util.h"

using namespace kvobj;

namespace {

// A rippled sphere of across x down quadrilaterals split in two; made face
// by face, its triangles lie in several blocks instead of one.  With a
// soup, that many small triangles of three points of their own are added
// in a box of side 0.04 around kSoup (seed 3).
const double kSoup = 0.15;
KvMesh *Rippled(KvScene &scene, long across, long down, bool faceByFace = false, long soup = 0) {
  std::vector<KvVector3> points;
  for (long j = 0; j <= down; ++j) {
    double theta = 3.141592653589793 * (j + 0.5) / (down + 1);
    for (long i = 0; i < across; ++i) {
      double phi = 6.283185307179586 * i / across;
      double r = 3.0 + 0.3 * std::sin(6.0 * theta) * std::cos(5.0 * phi);
      points.emplace_back(r * std::sin(theta) * std::cos(phi), r * std::sin(theta) * std::sin(phi),
                          r * std::cos(theta));
    }
  }
  std::vector<long> sizes, idx;
  for (long j = 0; j < down; ++j)
    for (long i = 0; i < across; ++i) {
      long a = j * across + i, b = j * across + (i + 1) % across;
      sizes.insert(sizes.end(), {3, 3});
      idx.insert(idx.end(), {a, b, b + across, a, b + across, a + across});
    }
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> near(-0.02, 0.02);
  for (long f = 0; f < soup; ++f) {
    const long a = (long)points.size();
    for (int k = 0; k < 3; ++k)
      points.emplace_back(kSoup + near(rng), kSoup + near(rng), kSoup + near(rng));
    sizes.push_back(3);
    idx.insert(idx.end(), {a, a + 1, a + 2});
  }
  std::vector<long> zeros(idx.size(), 0);
  KvVector3 up(0, 0, 1);
  KvVector2 uv(0, 0);
  KvMesh *mesh = new KvMesh(&scene);
  mesh->SetPoints((long)points.size(), points.data());
  mesh->SetNormals(1, &up);
  mesh->SetTextures(1, &uv);
  if (faceByFace) {
    for (size_t f = 0; f < sizes.size(); ++f)
      mesh->AddFace(3, idx.data() + 3 * f, zeros.data(), zeros.data());
  } else {
    mesh->SetFaces((long)sizes.size(), sizes.data(), idx.data(), zeros.data(), zeros.data());
  }
  mesh->Init();
  return mesh;
}

struct Query {
  KvRay ray;
  double tmin, tmax;
};

// Run with the shortcuts on (the mesh's listings) and off (no listings
// made: the grid's own walk), against the grid's walk: the plain path.
class MeshWalk : public ::testing::TestWithParam<bool> {
 protected:
  CollectingScene s;
  // Owned by the scene.
  KvMesh *walked = nullptr, *gridded = nullptr;
  long count = 0;
  long hits = 0;

  void SetUp() override {
    KvSetShortcutsEnabled(GetParam());
    walked = Rippled(s.scene, 64, 48);
    gridded = Rippled(s.scene, 64, 48);
    count = walked->GetTriangleCount();
    ASSERT_EQ(count, gridded->GetTriangleCount());
    ASSERT_TRUE(walked->accel && walked->accel->cellTable);
  }
  void TearDown() override { KvSetShortcutsEnabled(true); }

  long IndexOf(const KvMesh *mesh, const void *p) const {
    for (long i = 0; i < count; ++i)
      if (static_cast<const void *>(mesh->GetTriangle(i)) == p)
        return i;
    return -1;
  }

  // Asks both meshes; the walked mesh's ray continues from its own
  // triangle where the gridded one's continues from the same-numbered one.
  void Ask(const Query &q, long lastHit, KvNode *record = nullptr) {
    KvRay a = q.ray, b = q.ray;
    a.lastHit = lastHit >= 0 ? static_cast<void *>(walked->GetTriangle(lastHit)) : nullptr;
    b.lastHit = lastHit >= 0 ? static_cast<void *>(gridded->GetTriangle(lastHit)) : nullptr;
    KvNode na, nb;
    unsigned char ha = walked->Intersect(a, na, q.tmin, q.tmax);
    long hb = gridded->accel->Intersect(b, nb, q.tmin, q.tmax);
    ASSERT_EQ(walked->walk.IsFor(*walked->accel), GetParam());
    ASSERT_EQ(ha != 0, hb != 0);
    if (!ha)
      return;
    if (record)
      *record = na;
    ++hits;
    long ia = IndexOf(walked, na.object);
    ASSERT_GE(ia, 0);
    ASSERT_EQ(ia, IndexOf(gridded, nb.object));
    ASSERT_EQ(ia, IndexOf(gridded, nb.primitive));
    // Every other byte of the records.
    nb.object = na.object;
    nb.primitive = na.primitive;
    ASSERT_EQ(na.material, nb.material);
    ASSERT_EQ(0, std::memcmp(&na, &nb, sizeof na));
  }

  // The caches compare equal where they are read: the flag, and the values
  // as == sees them.
  void ExpectSameCaches() {
    for (long i = 0; i < count; ++i) {
      auto *ta = static_cast<KvMeshTriangle *>(walked->GetTriangle(i));
      auto *tb = static_cast<KvMeshTriangle *>(gridded->GetTriangle(i));
      ASSERT_EQ(ta->IsCacheEmpty(), tb->IsCacheEmpty()) << i;
      if (ta->IsCacheEmpty())
        continue;
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(ta->cacheOrigin[k], tb->cacheOrigin[k]) << i;
        ASSERT_EQ(ta->cacheDirection[k], tb->cacheDirection[k]) << i;
      }
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Shortcuts, MeshWalk, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "On" : "Off");
                         });

KvVector3 RandomUnit(std::mt19937 &rng) {
  std::normal_distribution<double> g(0.0, 1.0);
  return KvVector3(g(rng), g(rng), g(rng)).Normalize();
}

// Moves a double by a few steps, mostly keeping its rounding to float.
double Nudge(double x, std::mt19937 &rng) {
  int steps = (int)(rng() % 5) - 2;
  for (; steps > 0; --steps)
    x = std::nextafter(x, HUGE_VAL);
  for (; steps < 0; ++steps)
    x = std::nextafter(x, -HUGE_VAL);
  return x;
}

TEST_P(MeshWalk, AnswersAndCachesAsTheGrid) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> pos(-4.0, 4.0), unit(0.0, 1.0);
  std::vector<Query> asked;
  long nudged = 0;
  for (int i = 0; i < 6000; ++i) {
    Query q{KvRay(KvVector3(pos(rng), pos(rng), pos(rng)), RandomUnit(rng)), 1e-6, 1e10};
    long lastHit = -1;
    switch (rng() % 8) {
      case 0:  // an earlier query again
        if (!asked.empty())
          q = asked[rng() % asked.size()];
        break;
      case 1:  // a recent query moved below single precision
      case 2:
        if (!asked.empty()) {
          q = asked[asked.size() - 1 - rng() % std::min<size_t>(asked.size(), 40)];
          KvVector3 o = q.ray.origin, d = q.ray.direction;
          for (int a = 0; a < 3; ++a) {
            o[a] = Nudge(o[a], rng);
            d[a] = Nudge(d[a], rng);
          }
          nudged += (float)o.x == (float)q.ray.origin.x && o.x != q.ray.origin.x;
          q.ray = KvRay(o, d);
        }
        break;
      case 3: {  // at a corner or an edge's middle of some triangle
        auto *t = static_cast<KvMeshTriangle *>(walked->GetTriangle((long)(rng() % count)));
        KvVector3 p0 = t->Corner(0), p1 = t->Corner(1);
        KvVector3 target = (rng() & 1) ? p0 : (p0 + p1) * 0.5;
        q.ray = KvRay(q.ray.origin, (target - q.ray.origin).Normalize());
        break;
      }
      case 4:  // a short range
        q.tmin = unit(rng) * 3.0;
        q.tmax = q.tmin + unit(rng) * 2.0;
        break;
      case 5: {  // continued from the hit of a random ray
        KvNode node;
        ASSERT_NO_FATAL_FAILURE(Ask(q, -1, &node));
        if (node.object) {
          lastHit = IndexOf(walked, node.object);
          q.ray = KvRay(node.point, RandomUnit(rng));
          q.tmin = 0.0;
        }
        break;
      }
      case 6: {  // along an axis, or far away looking in
        KvVector3 d(0, 0, 0);
        d[rng() % 3] = (rng() & 1) ? 1.0 : -1.0;
        if (rng() & 1)
          q.ray = KvRay(q.ray.origin, d);
        else
          q.ray = KvRay(RandomUnit(rng) * 1e4, (KvVector3(pos(rng), pos(rng), 0) - q.ray.origin));
        break;
      }
      default:
        break;
    }
    ASSERT_NO_FATAL_FAILURE(Ask(q, lastHit));
    asked.push_back(q);
  }
  EXPECT_GT(hits, 1000);
  EXPECT_GT(nudged, 100);
  ExpectSameCaches();
}

// The meshes made face by face (the listings name a triangle by its
// distance from the grid's lowest one, here across blocks): the same
// answers, records and caches for random rays and rays continued from
// their hits, each of those asked twice.
TEST_P(MeshWalk, TrianglesInSeveralBlocks) {
  walked = Rippled(s.scene, 64, 48, true);
  gridded = Rippled(s.scene, 64, 48, true);
  ASSERT_TRUE(walked->accel && walked->accel->cellTable);
  // Not one evenly spaced run.
  auto at = [&](long i) { return reinterpret_cast<uintptr_t>(walked->GetTriangle(i)); };
  ASSERT_NE(at(count - 1) - at(0), (uintptr_t)(count - 1) * (at(1) - at(0)));
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> pos(-4.0, 4.0);
  for (int i = 0; i < 3000; ++i) {
    Query q{KvRay(KvVector3(pos(rng), pos(rng), pos(rng)), RandomUnit(rng)), 1e-6, 1e10};
    KvNode node;
    ASSERT_NO_FATAL_FAILURE(Ask(q, -1, &node));
    if (!node.object)
      continue;
    const long from = IndexOf(walked, node.object);
    Query next{KvRay(node.point, RandomUnit(rng)), 0.0, 1e10};
    ASSERT_NO_FATAL_FAILURE(Ask(next, from));
    ASSERT_NO_FATAL_FAILURE(Ask(next, from));
  }
  EXPECT_GT(hits, 1000);
  ExpectSameCaches();
  // The records were asked through their listings.
  const KvCSEADS &g = *walked->accel;
  long listed = 0;
  for (long slot = 0; slot < g.resolution * g.planeSize; ++slot)
    listed += walked->walk.Listed(slot);
  EXPECT_EQ(listed > 100, GetParam());
}

// Rays at a corner shared by several triangles, each asked twice, then
// moved below single precision: the rays that graze a triangle's edge
// meet it or not by a hair, so the cached misses decide answers alike.
TEST_P(MeshWalk, CachedMissesDecideAlike) {
  std::mt19937 rng(5);
  for (int i = 0; i < 400; ++i) {
    auto *t = static_cast<KvMeshTriangle *>(walked->GetTriangle((long)(rng() % count)));
    KvVector3 target = t->Corner((int)(rng() % 3));
    KvVector3 origin = RandomUnit(rng) * 6.0;
    KvVector3 d = (target - origin).Normalize();
    for (int k = 0; k < 6; ++k) {
      KvVector3 o = origin, dk = d;
      for (int a = 0; a < 3; ++a) {
        o[a] = Nudge(o[a], rng);
        dk[a] = Nudge(dk[a], rng);
      }
      KvRay plain(o, dk);
      ASSERT_NO_FATAL_FAILURE(Ask(Query{plain, 1e-6, 1e10}, -1));
      // The same ray once more: a triangle that missed answers from its
      // cache.
      ASSERT_NO_FATAL_FAILURE(Ask(Query{plain, 1e-6, 1e10}, -1));
    }
  }
  EXPECT_GT(hits, 1000);
  ExpectSameCaches();
}

// Points moved and the mesh made again: the walk is made anew for the new
// table, with the new corners (a listing of the old ones would answer for
// the old surface).
TEST_P(MeshWalk, MadeAgainAfterTheMeshIsMadeAgain) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> pos(-4.0, 4.0);
  // Rays from around the surface towards points near the moved centre.
  auto askSome = [&](int n) {
    for (int i = 0; i < n; ++i) {
      KvVector3 from(pos(rng), pos(rng), pos(rng)),
          to(0.75 + 0.1 * pos(rng), 0.1 * pos(rng), 0.1 * pos(rng));
      Query q{KvRay(from, (to - from).Normalize()), 1e-6, 1e10};
      ASSERT_NO_FATAL_FAILURE(Ask(q, -1));
    }
  };
  ASSERT_NO_FATAL_FAILURE(askSome(300));
  const void *before = walked->walk.table;
  // Every point moved along x and scaled, in both meshes alike.
  for (KvMesh *mesh : {walked, gridded}) {
    std::vector<KvVector3> moved;
    for (long i = 0; i < mesh->GetPointCount(); ++i) {
      KvVector3 p;
      mesh->GetPoint(i, p);
      moved.emplace_back(p.x * 0.5 + 0.75, p.y * 0.5, p.z * 0.5);
    }
    mesh->SetPoints((long)moved.size(), moved.data());
    mesh->Init();
  }
  const long hitsBefore = hits;
  ASSERT_NO_FATAL_FAILURE(askSome(600));
  EXPECT_EQ(before != nullptr, GetParam());
  EXPECT_GT(hits - hitsBefore, 400);
  // The listing holds the new corners.
  auto *t = static_cast<KvMeshTriangle *>(walked->GetTriangle(0));
  KvVector3 p0;
  walked->GetPoint(t->pointIndex[0], p0);
  EXPECT_EQ((float)p0.x, t->corners[0]);
  ExpectSameCaches();
}

// A cell whose triangles have more points than a listing can name (a
// soup of triangles with points of their own inside) is asked as the grid
// asks it, beside the listed cells: the same answers, records and caches
// for rays through the soup, each asked twice.
TEST_P(MeshWalk, CellOfTooManyPointsAskedAsTheGrid) {
  walked = Rippled(s.scene, 64, 48, false, 120);
  gridded = Rippled(s.scene, 64, 48, false, 120);
  count = walked->GetTriangleCount();
  ASSERT_TRUE(walked->accel && walked->accel->cellTable);
  std::mt19937 rng(31);
  std::uniform_real_distribution<double> pos(-4.0, 4.0), near(kSoup - 0.025, kSoup + 0.025);
  for (int i = 0; i < 2000; ++i) {
    KvVector3 from(pos(rng), pos(rng), pos(rng)), to(near(rng), near(rng), near(rng));
    Query q{KvRay(from, (to - from).Normalize()), 1e-6, 1e10};
    if (i % 4 == 0) {
      // From a soup triangle's corner on, past its own triangle.
      const long own = count - 1 - (long)(rng() % 120);
      q = Query{KvRay(static_cast<KvMeshTriangle *>(walked->GetTriangle(own))->Corner(0),
                      RandomUnit(rng)),
                0.0, 1e10};
      ASSERT_NO_FATAL_FAILURE(Ask(q, own));
    }
    ASSERT_NO_FATAL_FAILURE(Ask(q, -1));
    ASSERT_NO_FATAL_FAILURE(Ask(q, -1));
  }
  EXPECT_GT(hits, 1000);
  ExpectSameCaches();
  // The soup's cell holds a tree or element node but has no listing; the
  // sphere's cells have theirs.
  const KvCSEADS &g = *walked->accel;
  long soupSlot = 0;
  for (int a = 2; a >= 0; --a)
    soupSlot = soupSlot * g.resolution + (long)((kSoup - g.boxMin[a]) * g.invCellSize[a]);
  EXPECT_TRUE(g.cellKind[soupSlot] == KvCSEADS::kCellTree ||
              g.cellKind[soupSlot] == KvCSEADS::kCellElements);
  EXPECT_FALSE(walked->walk.Listed(soupSlot));
  long listed = 0;
  for (long slot = 0; slot < g.resolution * g.planeSize; ++slot)
    listed += walked->walk.Listed(slot);
  EXPECT_EQ(listed > 100, GetParam());
}

}  // namespace
