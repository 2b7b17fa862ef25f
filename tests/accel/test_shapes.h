// Stand-in elements for the accelerator tests: spheres and boxes over either
// element base (scene objects or meta objects), with exact box overlap, and
// brute force scans to compare the accelerators against.
#pragma once

#include "accel/meta_object.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

template <class Base>
class TestSphere : public Base {
 public:
  KvVector3 c;
  double r;
  mutable long calls = 0;  // nearest-hit calls

  TestSphere(const KvVector3 &centre, double radius);

  // Both roots of the line, in ascending order; false when it misses.
  bool Roots(const KvRay &ray, double &t0, double &t1) const {
    KvVector3 oc = ray.origin - c;
    const KvVector3 &d = ray.direction;
    double a = d.x * d.x + d.y * d.y + d.z * d.z;
    double b = oc.x * d.x + oc.y * d.y + oc.z * d.z;
    double q = oc.x * oc.x + oc.y * oc.y + oc.z * oc.z - r * r;
    double disc = b * b - a * q;
    if (disc < 0.0 || a == 0.0)
      return false;
    double s = std::sqrt(disc);
    t0 = (-b - s) / a;
    t1 = (-b + s) / a;
    return true;
  }
  void Fill(const KvRay &ray, KvNode &node, double t) {
    node.distance = t;
    node.point = ray.origin + ray.direction * t;
    node.primitive = this;
    if constexpr (std::is_same<Base, KvObject>::value)
      node.object = this;
  }
  // Nearest root inside [tmin, tmax].
  static bool Pick(double t0, double t1, double tmin, double tmax, double &t) {
    if (t0 >= tmin && t0 <= tmax) {
      t = t0;
      return true;
    }
    if (t1 >= tmin && t1 <= tmax) {
      t = t1;
      return true;
    }
    return false;
  }
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override {
    ++calls;
    double t0, t1, t;
    if (!Roots(ray, t0, t1) || !Pick(t0, t1, tmin, tmax, t))
      return 0;
    Fill(ray, node, t);
    return 1;
  }
  unsigned char IntersectBox(KvVector3 lo, KvVector3 hi) override { return Overlaps(lo, hi); }
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override { Bounds(lo, hi); }
  bool Overlaps(const KvVector3 &lo, const KvVector3 &hi) const;
  void Bounds(KvVector3 &lo, KvVector3 &hi) const {
    lo = c - KvVector3(r, r, r);
    hi = c + KvVector3(r, r, r);
  }
};

template <class Base>
class TestSphereOf;

template <>
class TestSphereOf<KvObject> : public TestSphere<KvObject> {
 public:
  using TestSphere<KvObject>::TestSphere;
  using TestSphere<KvObject>::Intersect;
  unsigned char Intersect(const KvRay &ray, KvNodeStack &stack) override {
    double t0, t1;
    if (!Roots(ray, t0, t1))
      return 0;
    for (double t : {t0, t1}) {
      stack.SetSize(stack.count + 1);
      Fill(ray, stack.nodes[stack.count - 1], t);
    }
    return 1;
  }
};

template <>
class TestSphereOf<KvMetaObject> : public TestSphere<KvMetaObject> {
 public:
  using TestSphere<KvMetaObject>::TestSphere;
  using TestSphere<KvMetaObject>::Intersect;
  long Intersect(const KvRay &ray, KvNodeStack &stack) override {
    double t0, t1;
    if (!Roots(ray, t0, t1))
      return 0;
    for (double t : {t0, t1}) {
      stack.SetSize(stack.count + 1);
      Fill(ray, stack.nodes[stack.count - 1], t);
    }
    return 2;
  }
};

template <>
inline TestSphere<KvObject>::TestSphere(const KvVector3 &centre, double radius)
    : KvObject(nullptr), c(centre), r(radius) {}
template <>
inline TestSphere<KvMetaObject>::TestSphere(const KvVector3 &centre, double radius)
    : c(centre), r(radius) {}

// Sphere against box: squared distance from the centre to the box.
inline bool SphereOverlapsBox(const KvVector3 &c, double r, const KvVector3 &lo,
                              const KvVector3 &hi) {
  double d2 = 0.0;
  for (int a = 0; a < 3; ++a) {
    double e = c[a] < lo[a] ? lo[a] - c[a] : (c[a] > hi[a] ? c[a] - hi[a] : 0.0);
    d2 += e * e;
  }
  return d2 <= r * r * (1.0 + 1e-12) + 1e-18;
}
template <class Base>
inline bool TestSphere<Base>::Overlaps(const KvVector3 &lo, const KvVector3 &hi) const {
  return SphereOverlapsBox(c, r, lo, hi);
}

// Nearest hit among all elements, skipping the ray's own element.
template <class S>
bool BruteNearest(std::vector<S *> &all, const KvRay &ray, double tmin, double tmax, KvNode &out) {
  bool hit = false;
  double best = tmax;
  for (S *s : all) {
    if (static_cast<void *>(s) == ray.lastHit)
      continue;
    double t0, t1, t;
    if (s->Roots(ray, t0, t1) && S::Pick(t0, t1, tmin, best, t)) {
      s->Fill(ray, out, t);
      best = t;
      hit = true;
    }
  }
  return hit;
}

// (distance, element) of every hit of every element, sorted.
template <class S>
std::vector<std::pair<double, void *>> BruteAll(std::vector<S *> &all, const KvRay &ray) {
  std::vector<std::pair<double, void *>> hits;
  for (S *s : all) {
    double t0, t1;
    // An element without a usable shape is not expected to be found.
    if (s->Roots(ray, t0, t1) && !std::isnan(t0)) {
      hits.push_back({t0, s});
      hits.push_back({t1, s});
    }
  }
  std::sort(hits.begin(), hits.end());
  return hits;
}

inline std::vector<std::pair<double, void *>> StackHits(const KvNodeStack &stack) {
  std::vector<std::pair<double, void *>> hits;
  for (long i = 0; i < stack.count; ++i)
    if (!std::isnan(stack.nodes[i].distance))
      hits.push_back({stack.nodes[i].distance, stack.nodes[i].primitive});
  std::sort(hits.begin(), hits.end());
  return hits;
}

inline KvVector3 RandomUnit(std::mt19937 &rng) {
  std::normal_distribution<double> g(0.0, 1.0);
  KvVector3 v(g(rng), g(rng), g(rng));
  return v.Normalize();
}

// An axis-aligned box element, met by the slab test.
template <class Base>
struct TestCubeBase : Base {};
template <>
struct TestCubeBase<KvObject> : KvObject {
  TestCubeBase() : KvObject(nullptr) {}
};

template <class Base>
class TestCubeOf : public TestCubeBase<Base> {
 public:
  KvVector3 lo, hi;
  TestCubeOf(const KvVector3 &l, const KvVector3 &h) : lo(l), hi(h) {}
  // Entry and exit of the line; false when it misses.
  bool Span(const KvRay &ray, double &t0, double &t1) const {
    t0 = -HUGE_VAL;
    t1 = HUGE_VAL;
    for (int a = 0; a < 3; ++a) {
      double d = ray.direction[a], o = ray.origin[a];
      if (d == 0.0) {
        if (o < lo[a] || o > hi[a])
          return false;
        continue;
      }
      double u = (lo[a] - o) / d, v = (hi[a] - o) / d;
      if (u > v)
        std::swap(u, v);
      t0 = std::max(t0, u);
      t1 = std::min(t1, v);
    }
    return t0 <= t1;
  }
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override {
    double t0, t1;
    if (!Span(ray, t0, t1))
      return 0;
    double t = t0 >= tmin ? t0 : t1;
    if (t < tmin || t > tmax)
      return 0;
    node.distance = t;
    node.point = ray.origin + ray.direction * t;
    node.primitive = this;
    return 1;
  }
  using TestCubeBase<Base>::Intersect;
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
  using TestCubeBase<Base>::BoundingBox;
};

// A staircase of cubes on a grid of cells 0.5 wide: neighbours share faces,
// so faces lie in the hierarchy's split planes.  Each cell of a 6 x 6 x 6
// block is taken with probability one half, then runs of up to three cells
// along x are merged into one longer box.
template <class Base>
std::vector<std::unique_ptr<TestCubeOf<Base>>> GridCubes(std::mt19937 &rng) {
  std::vector<std::unique_ptr<TestCubeOf<Base>>> cubes;
  std::uniform_int_distribution<int> coin(0, 1), run(1, 3);
  for (int z = 0; z < 6; ++z)
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6;) {
        int n = std::min(run(rng), 6 - x);
        if (coin(rng))
          cubes.emplace_back(
              new TestCubeOf<Base>(KvVector3(x, y, z) * 0.5, KvVector3(x + n, y + 1, z + 1) * 0.5));
        x += n;
      }
  return cubes;
}

// Rays from inside the cubes, from points of their faces (on grid points
// and off them) in both directions, and from outside toward the block;
// returns how many of them the query answers otherwise than a linear scan
// (a hit against a miss, or another distance).
template <class Base, class Query>
int SharedFaceDisagreements(const std::vector<std::unique_ptr<TestCubeOf<Base>>> &cubes,
                            Query &&query, std::mt19937 &rng, int rays) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::uniform_int_distribution<size_t> pick(0, cubes.size() - 1);
  std::uniform_int_distribution<int> eighth(0, 8), face(0, 5);
  int wrong = 0;
  for (int i = 0; i < rays; ++i) {
    const TestCubeOf<Base> &c = *cubes[pick(rng)];
    KvRay ray;
    ray.direction = RandomUnit(rng);
    KvVector3 p;
    for (int a = 0; a < 3; ++a)
      p[a] = c.lo[a] + (c.hi[a] - c.lo[a]) * (i % 2 ? u(rng) : eighth(rng) / 8.0);
    switch (i % 4) {
      case 0:  // inside
        ray.origin = p;
        break;
      case 1:
      case 2: {  // on a face, leaving it to either side
        int f = face(rng);
        p[f / 2] = f % 2 ? c.hi[f / 2] : c.lo[f / 2];
        ray.origin = p;
        break;
      }
      default:  // outside, toward the cube
        ray.origin = p - ray.direction * (6.0 + 4.0 * u(rng));
    }
    if (i % 5 == 2) {  // along an axis
      ray.direction = KvVector3();
      ray.direction[i % 3] = i % 10 < 5 ? 1.0 : -1.0;
    }
    double tmin = i % 3 ? 1e-6 : 0.0, tmax = 1e10;
    KvNode got, want;
    bool hit = query(ray, got, tmin, tmax) != 0;
    bool expected = false;
    for (const auto &e : cubes) {
      KvNode rec;
      if (e->Intersect(ray, rec, tmin, tmax)) {
        want = rec;
        tmax = rec.distance;
        expected = true;
      }
    }
    if (hit != expected || (hit && std::fabs(got.distance - want.distance) > 1e-12))
      ++wrong;
  }
  return wrong;
}
