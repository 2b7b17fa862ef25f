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
#include <utility>
#include <vector>

namespace {

// The walk's inverse direction (1e300 in size for components at or below 1e-300).
KvVector3 Inverse(const KvVector3 &d) {
  KvVector3 inv;
  for (int a = 0; a < 3; ++a)
    inv[a] = std::fabs(d[a]) > 1e-300 ? 1.0 / d[a] : (d[a] >= 0.0 ? 1e300 : -1e300);
  return inv;
}

// The pre-test lane of an element box worked out one axis at a time, as
// the reference of the builds' two-axes-at-a-time form.
void ScalarPreTestStore(float *block, int lane, const KvVector3 &lo, const KvVector3 &hi,
                        const double c[3], double gridHalfExtent, double centreSize) {
  double l[3], h[3], extent = 0.0, offset = 0.0;
  bool usable = true;
  for (int a = 0; a < 3; ++a) {
    l[a] = lo[a] - c[a];
    h[a] = hi[a] - c[a];
    // Fails for values that are not numbers, inverted boxes and boxes
    // reaching beyond 1e30.
    usable &= (l[a] <= h[a]) & (l[a] >= -1e30) & (h[a] <= 1e30);
    const double e = h[a] - l[a], m = -l[a] > h[a] ? -l[a] : h[a];
    extent = e > extent ? e : extent;
    offset = m > offset ? m : offset;
  }
  if (!usable) {
    for (int a = 0; a < 3; ++a) {
      block[8 * a + lane] = -HUGE_VALF;
      block[8 * a + 4 + lane] = HUGE_VALF;
    }
    return;
  }
  const double pad = kv_accel::PreTestPad(gridHalfExtent, extent, offset, centreSize);
  const double rel = 1.0 / 1048576.0;
  for (int a = 0; a < 3; ++a) {
    const double vl = l[a] - pad, vh = h[a] + pad;
    block[8 * a + lane] = (float)(vl - std::fabs(vl) * rel - 1e-38);
    block[8 * a + 4 + lane] = (float)(vh + std::fabs(vh) * rel + 1e-38);
  }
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
  const double special[] = {0.0,    -0.0,    1e-9, -1e-9, 1e-8, -1e-8,   1.5e-8,
                            1e-300, -1e-310, 0.25, -3.0,  nan,  HUGE_VAL};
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

// The builds' packed form of an element box's pre-test lane writes the bits
// the scalar form writes: flat, point and signed-zero boxes, boxes past the
// range, inverted ones and bounds that are not numbers, around centres near
// and far from the origin.
TEST(PackedPreTestStore, WritesWhatTheScalarFormWritesBitForBit) {
  const double nan = std::nan("");
  const KvVector3 fixed[][2] = {
      {{-1, -2, -3}, {1, 2, 3}},
      {{0, -1, -1}, {-0.0, 1, 1}},
      {{-0.0, 0, -0.0}, {0, -0.0, 0}},
      {{2, 2, 2}, {2, 2, 2}},
      {{1, 0, 0}, {0, 1, 1}},
      {{-2e30, 0, 0}, {1, 1, 1}},
      {{0, 0, 0}, {1, 1, 2e30}},
      {{nan, 0, 0}, {1, 1, 1}},
      {{0, 0, 0}, {1, 1, nan}},
      {{-HUGE_VAL, 0, 0}, {HUGE_VAL, 1, 1}},
      {{1e-300, -1e-300, 0}, {2e-300, 1e-300, 1e-310}},
  };
  const double centres[][3] = {{0, 0, 0}, {0.5, -0.25, 3}, {1e6, -2e6, 7e5}, {-0.0, 0, 0}};
  const double extents[] = {1.0, 1e-3, 5e5};
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-4.0, 4.0);
  std::vector<std::pair<KvVector3, KvVector3>> boxes;
  for (const auto &b : fixed)
    boxes.emplace_back(b[0], b[1]);
  for (int i = 0; i < 2000; ++i) {
    KvVector3 lo(u(rng), u(rng), u(rng)), hi = lo;
    for (int a = 0; a < 3; ++a)
      hi[a] += std::fabs(u(rng)) * std::pow(10.0, (int)(u(rng) * 2));
    boxes.emplace_back(lo, hi);
  }
  for (const auto &c : centres)
    for (double e : extents)
      for (const auto &b : boxes)
        for (int lane = 0; lane < 4; ++lane) {
          alignas(16) float scalar[24], packed[24];
          for (int k = 0; k < 24; ++k)
            scalar[k] = packed[k] = (float)k;
          ScalarPreTestStore(scalar, lane, b.first, b.second, c, e, 10.0 * e);
          kv_accel::PreTestStore(packed, lane, b.first, b.second, c, e, 10.0 * e);
          ASSERT_EQ(0, std::memcmp(scalar, packed, sizeof scalar))
              << b.first.x << " " << b.first.y << " " << b.first.z << " / " << b.second.x << " "
              << b.second.y << " " << b.second.z << " lane " << lane;
        }
}
