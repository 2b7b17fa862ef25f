// The mesh's store of miss caches against a plain model of per-triangle
// fields (six floats and a mark), through enough rays that the list of
// roundings is compacted several times.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "objects/meshes/mesh.h"
#include "objects/meshes/mesh_misses.h"
#include "scene/ray.h"

namespace {

struct Fields {
  float r[6] = {0, 0, 0, 0, 0, 0};
  bool empty = true;
  bool Holds(const KvMeshRay &ray) const {
    if (empty)
      return false;
    for (int k = 0; k < 6; ++k)
      if (!(r[k] == ray.rounded[k]))
        return false;
    return true;
  }
};

KvMeshRay RayOf(const KvVector3 &o, const KvVector3 &d) {
  KvMeshRay ray;
  ray.Set(KvRay(o, d));
  return ray;
}

TEST(MeshMisses, AnswersAsFieldsThroughCompactions) {
  KvMeshMisses misses;
  const int kSlots = 257;
  std::vector<Fields> model(kSlots);
  for (int s = 0; s < kSlots; ++s)
    ASSERT_EQ((uint32_t)s, misses.NewSlot());
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> slot(0, kSlots - 1), pick(0, 15);
  std::uniform_real_distribution<double> coord(-2.0, 2.0);
  // A few rays come back (the same bits, or only the same rounding, or a
  // zero of the other sign) among many new ones.
  std::vector<KvRay> seen;
  const long kRays = 300000;
  const uint32_t epoch = misses.epoch, room = misses.room;
  for (long n = 0; n < kRays; ++n) {
    KvVector3 o(coord(rng), coord(rng), coord(rng)), d(coord(rng), coord(rng), 0.0);
    const int kind = pick(rng);
    if (kind == 0 && !seen.empty()) {
      const KvRay &back = seen[(size_t)n % seen.size()];
      o = back.origin;
      d = back.direction;
      o.x += 1e-12 * (n % 3);  // the same rounding, other bits
      d.z = n % 2 ? -0.0 : 0.0;
    }
    const KvMeshRay ray = RayOf(o, d);
    if (n % 512 == 0)
      seen.push_back(KvRay(o, d));
    for (int k = 0; k < 3; ++k) {
      const int s = slot(rng);
      ASSERT_EQ(model[(size_t)s].Holds(ray), misses.Holds((uint32_t)s, ray)) << n;
      switch (pick(rng) % 4) {
        case 0:
          misses.Clear((uint32_t)s);
          model[(size_t)s].empty = true;
          break;
        case 1:
          misses.SetEmpty((uint32_t)s, false);
          model[(size_t)s].empty = false;
          break;
        default:
          misses.Miss((uint32_t)s, ray);
          for (int c = 0; c < 6; ++c)
            model[(size_t)s].r[c] = ray.rounded[c];
          model[(size_t)s].empty = false;
          break;
      }
      ASSERT_TRUE(misses.Holds((uint32_t)s, ray) == model[(size_t)s].Holds(ray)) << n;
    }
  }
  // Compacted many times, never grown while rays came.
  EXPECT_GE(misses.epoch - epoch, 100u);
  EXPECT_EQ(room, misses.room);
  for (int s = 0; s < kSlots; ++s) {
    EXPECT_EQ(model[(size_t)s].empty, misses.IsEmpty((uint32_t)s));
    for (int c = 0; c < 6; ++c)
      EXPECT_EQ(model[(size_t)s].r[c], misses.Component((uint32_t)s, c)) << s;
  }
}

TEST(MeshMisses, FieldsWrittenOneByOne) {
  KvMeshMisses misses;
  const uint32_t s = misses.NewSlot(), other = misses.NewSlot();
  // A new cache: empty, zeros; marked full, it holds the zero ray.
  const KvMeshRay zero = RayOf(KvVector3(0, 0, 0), KvVector3(0, 0, 0));
  EXPECT_TRUE(misses.IsEmpty(s));
  EXPECT_FALSE(misses.Holds(s, zero));
  misses.SetEmpty(s, false);
  EXPECT_TRUE(misses.Holds(s, zero));
  // A component set by hand makes a rounding of the slot's own; a ray
  // equal to it only in single precision is held, with -0 for +0.
  const KvMeshRay ray = RayOf(KvVector3(0.5, 0.25, 2), KvVector3(0, 0, -1));
  misses.Miss(s, ray);
  misses.Miss(other, ray);
  misses.SetComponent(s, 0, 0.75f);
  EXPECT_EQ(0.75f, misses.Component(s, 0));
  EXPECT_EQ(0.5f, misses.Component(other, 0));
  EXPECT_TRUE(misses.Holds(other, ray));
  EXPECT_FALSE(misses.Holds(s, ray));
  EXPECT_TRUE(misses.Holds(s, RayOf(KvVector3(0.75 + 1e-12, 0.25, 2), KvVector3(-0.0, 0, -1))));
  // A NaN component is never held, as == never holds for it.
  const KvMeshRay nan = RayOf(KvVector3(NAN, 0, 0), KvVector3(0, 0, 1));
  misses.Miss(s, nan);
  EXPECT_FALSE(misses.Holds(s, nan));
  EXPECT_FALSE(misses.IsEmpty(s));
}

}  // namespace
