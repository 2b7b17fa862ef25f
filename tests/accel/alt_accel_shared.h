// Shared pieces of the tests of the alternative meta-object accelerators:
// an axis-aligned cube element and a random scene whose nearest hits are
// compared with a brute-force scan and with KvMetaCSEADS.
#pragma once

#include "accel/meta_cseads.h"
#include "test_shapes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Axis-aligned box element [lo, hi] with a slab ray test.
class TestCube : public KvMetaObject {
 public:
  KvVector3 lo, hi;
  TestCube(const KvVector3 &l, const KvVector3 &h) : lo(l), hi(h) {}
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override {
    double t0 = -HUGE_VAL, t1 = HUGE_VAL;
    for (int a = 0; a < 3; ++a) {
      double d = ray.direction[a], o = ray.origin[a];
      if (d == 0.0) {
        if (o < lo[a] || o > hi[a])
          return 0;
        continue;
      }
      double u = (lo[a] - o) / d, v = (hi[a] - o) / d;
      if (u > v)
        std::swap(u, v);
      t0 = std::max(t0, u);
      t1 = std::min(t1, v);
    }
    if (t0 > t1)
      return 0;
    double t = t0 >= tmin ? t0 : t1;
    if (t < tmin || t > tmax)
      return 0;
    node.distance = t;
    node.point = ray.origin + ray.direction * t;
    node.primitive = this;
    return 1;
  }
  unsigned char IntersectBox(KvVector3 l, KvVector3 h) override {
    for (int a = 0; a < 3; ++a)
      if (std::max(lo[a], l[a]) > std::min(hi[a], h[a]))
        return 0;
    return 1;
  }
  void BoundingBox(KvVector3 &l, KvVector3 &h) override {
    l = lo;
    h = hi;
  }
};

using MetaSphere = TestSphereOf<KvMetaObject>;
using NearestQuery = std::function<long(const KvRay &, KvNode &, double, double)>;

// Random meta spheres: many small, a few large.  far adds members a long way
// off (1e6 and 1e12), wide a member whose reported box is 1e39 wide.
struct MetaScene {
  std::vector<std::unique_ptr<MetaSphere>> owned;
  std::vector<MetaSphere *> all;
  KvPointerArray<KvMetaObject *> list{10};
  KvMetaCSEADS grid;
  // The grid is compared only without the wide member: its walk loses hits
  // once a member's box stretches its root box to the float range.
  bool withGrid = true;

  struct Wide : MetaSphere {
    using MetaSphere::MetaSphere;
    void BoundingBox(KvVector3 &lo, KvVector3 &hi) override {
      lo = KvVector3(-1e39, -1e39, -1e39);
      hi = KvVector3(1e39, 1e39, 1e39);
    }
  };

  MetaScene(std::mt19937 &rng, int n, bool far = false, bool wide = false) {
    std::uniform_real_distribution<double> pos(-10.0, 10.0), small(0.02, 0.6), big(2.0, 6.0);
    std::uniform_int_distribution<int> pick(0, 19);
    for (int i = 0; i < n; ++i) {
      double r = pick(rng) == 0 ? big(rng) : small(rng);
      Add(new MetaSphere(KvVector3(pos(rng), pos(rng), pos(rng) * 0.3), r));
    }
    if (far) {
      Add(new MetaSphere(KvVector3(1e6, 0, 0), 1.0));
      Add(new MetaSphere(KvVector3(0, -1e12, 0), 5.0));
    }
    if (wide)
      Add(new Wide(KvVector3(3, 2, 0.5), 1.5));
    withGrid = !wide;
    grid.Build(nullptr, list, 3, 8, 3, 0);
  }
  void Add(MetaSphere *s) {
    owned.emplace_back(s);
    all.push_back(s);
    list.Add(s);
  }

  // Rays from inside, from outside aimed at the scene, leaving a member
  // (which must not be hit again), and axis-aligned ones.
  KvRay MakeRay(std::mt19937 &rng, int kind) {
    std::uniform_real_distribution<double> u(-14.0, 14.0);
    KvRay ray;
    ray.direction = RandomUnit(rng);
    ray.origin = KvVector3(u(rng), u(rng), u(rng) * 0.4);
    switch (kind % 4) {
      case 1:
        ray.origin = ray.origin * 3.0;
        ray.direction = (KvVector3(u(rng), u(rng), 0.0) * 0.5 - ray.origin).Normalize();
        break;
      case 2: {
        MetaSphere *s = all[rng() % all.size()];
        ray.origin = s->c + RandomUnit(rng) * s->r;
        ray.lastHit = s;
        break;
      }
      case 3: {
        ray.direction = KvVector3();
        ray.direction[rng() % 3] = rng() % 2 ? 1.0 : -1.0;
        break;
      }
    }
    return ray;
  }

  // Every query against brute force and the grid accelerator.
  // untouched: a miss must leave the caller's record as it was (the cluster
  // objects write the upper distance into it once their pre-test passes).
  void Compare(const NearestQuery &query, std::mt19937 &rng, bool untouched = true,
               int rays = 2000) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    int hits = 0;
    for (int i = 0; i < rays; ++i) {
      KvRay ray = MakeRay(rng, i);
      double tmin = 1e-9, tmax = 1e10;
      if (i % 7 == 0) {
        tmin = u(rng) * 15.0;
        tmax = tmin + u(rng) * 15.0;
      }
      KvNode got, want, byGrid;
      got.distance = -5.0;
      bool g = query(ray, got, tmin, tmax) != 0;
      bool w = BruteNearest(all, ray, tmin, tmax, want);
      bool c = withGrid ? grid.Intersect(ray, byGrid, tmin, tmax) != 0 : w;
      if (!withGrid)
        byGrid = want;
      ASSERT_EQ(g, w) << "ray " << i;
      ASSERT_EQ(g, c) << "ray " << i;
      if (g) {
        ++hits;
        EXPECT_EQ(got.distance, want.distance) << "ray " << i;
        EXPECT_EQ(got.primitive, want.primitive) << "ray " << i;
        EXPECT_NE(got.primitive, ray.lastHit) << "ray " << i;
        EXPECT_EQ(got.primitive, byGrid.primitive) << "ray " << i;
      } else if (untouched) {
        EXPECT_EQ(got.distance, -5.0) << "ray " << i;
      }
    }
    EXPECT_GT(hits, rays / 5);
  }
};
