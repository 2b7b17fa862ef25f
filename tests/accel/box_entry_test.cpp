// The packed cluster box test against the scalar one, on the inputs where
// they could part: faces, flat and empty boxes, zero, tiny and non-numeric
// components, origins that are not numbers.
#include "accel/cseads.h"
#include "accel/ray_boxes.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>

namespace {

// The walk's inverse direction (1e8 in size for components at or below 1e-8).
KvVector3 Inverse(const KvVector3 &d) {
  KvVector3 inv;
  for (int a = 0; a < 3; ++a)
    inv[a] = std::fabs(d[a]) > 1e-8 ? 1.0 / d[a] : (d[a] >= 0.0 ? 1e8 : -1e8);
  return inv;
}

}  // namespace

TEST(PackedBoxEntry, GivesWhatTheScalarTestGivesBitForBit) {
  const double nan = std::nan("");
  struct Box {
    float lo[3], hi[3];
  } boxes[] = {
      {{-1, -2, -3}, {1, 2, 3}},
      {{0, -1, -1}, {0, 1, 1}},                           // flat on x
      {{-1, 5, -1}, {1, 5, 1}},                           // flat on y
      {{2, 2, 2}, {2, 2, 2}},                             // a point
      {{1e10f, 1e10f, 1e10f}, {-1e10f, -1e10f, -1e10f}},  // empty
      {{-FLT_MAX, -1, -1}, {FLT_MAX, 1, 1}},
  };
  const double special[] = {0.0, -0.0, 1e-9, -1e-9, 1e-8, -1e-8, 1.5e-8, 0.25, -3.0, nan, HUGE_VAL};
  const double tmaxes[] = {0.5, 7.0, 1e10, HUGE_VAL};
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-6.0, 6.0);
  KvCSEADSLeaf leaf;
  long accepted = 0, rejected = 0;
  for (int i = 0; i < 60000; ++i) {
    const Box &box = boxes[i % 6];
    for (int a = 0; a < 3; ++a) {
      leaf.boxMin[a] = box.lo[a];
      leaf.boxMax[a] = box.hi[a];
    }
    KvRay ray;
    for (int a = 0; a < 3; ++a) {
      const unsigned pick = rng() % 16;
      // Origins on the faces, inside, outside or not a number.
      ray.origin[a] = pick < 3 ? box.lo[a] : pick < 6 ? box.hi[a] : pick == 6 ? nan : u(rng);
      const unsigned dir = rng() % 24;
      ray.direction[a] = dir < 11 ? special[dir] : u(rng);
    }
    const KvVector3 inv = Inverse(ray.direction);
    kv_accel::BoxRay packed;
    packed.Set(ray, inv);
    const double tmax = tmaxes[(i / 6) % 4];
    const double got = kv_accel::BoxEntry(box.lo, box.hi, packed, tmax);
    const double want = leaf.BoxEntry(ray, tmax, inv);
    ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
        << "case " << i << ": " << got << " instead of " << want;
    (want < 0.0 ? rejected : accepted) += 1;
  }
  EXPECT_GT(accepted, 5000);
  EXPECT_GT(rejected, 5000);
}
