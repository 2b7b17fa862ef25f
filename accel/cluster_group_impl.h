// Definitions of the cluster objects, included by the sources that make the
// four concrete classes.
#pragma once

#include "accel/accel_impl.h"
#include "accel/cluster_group.h"
#include "scene/node.h"
#include "scene/ray.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

template <class D, class B, bool S>
KvClusterGroup<D, B, S>::~KvClusterGroup() {
  if (deleteObjects)
    for (long i = 0; i < count; ++i)
      delete objects[i];
  std::free(objects);
}

template <class D, class B, bool S>
void KvClusterGroup<D, B, S>::SetObjectCount(long n) {
  std::free(objects);
  objects = nullptr;
  count = 0;
  if (n <= 0)
    return;
  objects = static_cast<B **>(std::calloc((size_t)n, sizeof(B *)));
  if (!objects) {
    kv_accel::OutOfMemory(D::kWhere);
    return;
  }
  count = n;
}

template <class D, class B, bool S>
KvVector3 KvClusterGroup<D, B, S>::Reference(B *member) const {
  KvVector3 a, b;
  if constexpr (S) {
    double r;
    member->BoundingSphere(a, r);
    return a;
  } else {
    member->BoundingBox(a, b);
    return (a + b) * 0.5;
  }
}

template <class D, class B, bool S>
void KvClusterGroup<D, B, S>::MemberBox(KvVector3 &lo, KvVector3 &hi) const {
  lo = KvVector3(1e10, 1e10, 1e10);
  hi = KvVector3(-1e10, -1e10, -1e10);
  for (long i = 0; i < count; ++i) {
    if (!objects[i])
      continue;
    KvVector3 a, b;
    objects[i]->BoundingBox(a, b);
    for (int k = 0; k < 3; ++k) {
      if (a[k] < lo[k])
        lo[k] = a[k];
      if (b[k] > hi[k])
        hi[k] = b[k];
    }
  }
}

template <class D, class B, bool S>
void KvClusterGroup<D, B, S>::SetVolume() {
  if constexpr (!S) {
    MemberBox(this->boxMin, this->boxMax);
  } else {
    std::vector<KvVector3> c;
    std::vector<double> r;
    for (long i = 0; i < count; ++i) {
      if (!objects[i])
        continue;
      KvVector3 m;
      double mr;
      objects[i]->BoundingSphere(m, mr);
      c.push_back(m);
      r.push_back(mr);
    }
    this->center = KvVector3();
    this->radius = 0.0;
    if (c.empty())
      return;
    if constexpr (KvClusterGroup::isObject) {
      // Mean of the member centres.
      KvVector3 sum;
      for (const KvVector3 &m : c)
        sum = sum + m;
      this->center = sum * (1.0 / (double)c.size());
    } else {
      // Centre of the box around the member spheres.
      KvVector3 lo(1e10, 1e10, 1e10), hi(-1e10, -1e10, -1e10);
      for (size_t i = 0; i < c.size(); ++i)
        for (int k = 0; k < 3; ++k) {
          lo[k] = std::min(lo[k], c[i][k] - r[i]);
          hi[k] = std::max(hi[k], c[i][k] + r[i]);
        }
      this->center = (lo + hi) * 0.5;
    }
    for (size_t i = 0; i < c.size(); ++i)
      this->radius = std::max(this->radius, (c[i] - this->center).Length() + r[i]);
  }
}

template <class D, class B, bool S>
void KvClusterGroup<D, B, S>::InitClusters() {
  // Groups of one would never shrink the level.
  while (count > clusterCount && clusterCount >= 2) {
    const long k = clusterCount;
    // The members leave the cluster; empty slots are dropped.
    kv_accel::BulkVector<B *> pool;
    pool.reserve((size_t)count);
    for (long i = 0; i < count; ++i)
      if (objects[i])
        pool.push_back(objects[i]);
    std::free(objects);
    objects = nullptr;
    count = 0;
    unsigned char d = deleteObjects;
    deleteObjects = 1;  // the sub-clusters made here are owned
    std::vector<KvVector3> centre;
    centre.reserve(pool.size());
    for (B *m : pool)
      centre.push_back(Reference(m));
    std::vector<long> order, sizes;
    kv_accel::GroupNearest(centre, k, order, sizes);
    SetObjectCount((long)sizes.size());
    long pos = 0;
    for (size_t g = 0; g < sizes.size() && objects; ++g) {
      D *sub = D::MakeSub(d);
      if (!sub) {
        kv_accel::OutOfMemory(D::kWhere);
        kv_accel::ReleaseGroupNearest();
        return;
      }
      // Members keep their list order inside the sub-cluster.
      std::sort(order.begin() + pos, order.begin() + pos + sizes[g]);
      sub->SetObjectCount(sizes[g]);
      for (long j = 0; j < sizes[g] && sub->objects; ++j)
        sub->objects[j] = pool[order[pos + j]];
      pos += sizes[g];
      sub->SetVolume();
      objects[g] = sub;
    }
  }
  kv_accel::ReleaseGroupNearest();
  SetVolume();
}

namespace kv_cluster {

// Quadrant test of the ray against the box (the distances play no part).
inline bool BoxPreTest(const KvClusterBox &box, const KvRay &ray) {
  const KvClusterBox *self = &box;
  enum { kBetween, kBelow, kAbove };
  const KvVector3 &o = ray.origin, &d = ray.direction;
  int side[3];
  double cand[3];
  bool inside = true;
  for (int i = 0; i < 3; ++i) {
    side[i] = kBetween;
    if (o[i] < self->boxMin[i]) {
      if (d[i] < 0.0)
        return false;
      side[i] = kBelow;
      cand[i] = self->boxMin[i];
      inside = false;
    } else if (o[i] > self->boxMax[i]) {
      if (d[i] > 0.0)
        return false;
      side[i] = kAbove;
      cand[i] = self->boxMax[i];
      inside = false;
    }
  }
  if (inside)
    return true;
  double t[3];
  for (int i = 0; i < 3; ++i)
    t[i] = side[i] != kBetween && std::fabs(d[i]) > 1e-8 ? (cand[i] - o[i]) / d[i] : -1.0;
  int w = 0;
  if (t[0] < t[1])
    w = 1;
  if (t[w] < t[2])
    w = 2;
  if (t[w] < 0.0)
    return false;
  for (int i = 0; i < 3; ++i) {
    if (i == w)
      continue;
    double c = o[i] + t[w] * d[i];
    if ((side[i] == kAbove && c < self->boxMin[i]) || (side[i] == kBelow && c > self->boxMax[i]))
      return false;
  }
  return true;
}

// Face by face: the first face the ray crosses ahead, no nearer than tmin.
inline bool MetaBoxPreTest(const KvClusterBox &box, const KvRay &ray, double tmin) {
  const KvClusterBox *self = &box;
  const KvVector3 &o = ray.origin, &d = ray.direction;
  bool inside = true;
  for (int a = 0; a < 3; ++a)
    inside = inside && self->boxMin[a] <= o[a] && o[a] <= self->boxMax[a];
  if (inside)
    return true;
  for (int a = 0; a < 3; ++a) {
    if (std::fabs(d[a]) <= 1e-8)
      continue;
    for (int high = 0; high < 2; ++high) {
      double f = high ? self->boxMax[a] : self->boxMin[a];
      double s = f - o[a];
      if (s * d[a] > 0.0) {
        // The ray crosses the face's plane ahead: inside the face?
        bool within = true;
        KvVector3 p;
        p[a] = f;
        for (int b = 0; b < 3; ++b) {
          if (b == a)
            continue;
          p[b] = o[b] + s * d[b] / d[a];
          within = within && self->boxMin[b] <= p[b] && p[b] <= self->boxMax[b];
        }
        if (within && tmin * tmin <= (p - o).SqLength())
          return true;
      } else if (high ? s < 0.0 : s > 0.0) {
        return false;  // outside this slab and moving away from it
      }
    }
  }
  return false;
}

// The line of the ray against the sphere (strict).
inline bool SpherePreTest(const KvClusterSphere &sphere, const KvRay &ray) {
  KvVector3 v = sphere.center - ray.origin;
  double vv = v.SqLength(), vd = Dot(v, ray.direction), r2 = sphere.radius * sphere.radius;
  return vv < r2 || vv - vd * vd < r2;
}

}  // namespace kv_cluster

template <class D, class B, bool S>
bool KvClusterGroup<D, B, S>::PreTest(const KvRay &ray, double tmin) const {
  if constexpr (S)
    return kv_cluster::SpherePreTest(*this, ray);
  else if constexpr (isObject)
    return kv_cluster::BoxPreTest(*this, ray);
  else
    return kv_cluster::MetaBoxPreTest(*this, ray, tmin);
}

template <class D, class B, bool S>
unsigned char KvClusterGroup<D, B, S>::Intersect(const KvRay &ray, KvNode &node, double tmin,
                                                 double tmax) {
  if (!PreTest(ray, tmin))
    return 0;
  node.distance = tmax;
  KvNode record;
  unsigned char result = 0;
  const void *skip = ray.lastHit;
  for (long i = 0; i < count; ++i) {
    B *m = objects[i];
    // The element the ray leaves from is never its own hit.
    if (!m || kv_accel::SameElement(m, skip))
      continue;
    if (m->Intersect(ray, record, tmin, node.distance)) {
      node = record;
      result = 1;
    }
  }
  return result;
}

template <class D, class B, bool S>
typename KvClusterGroup<D, B, S>::StackCount KvClusterGroup<D, B, S>::Intersect(
    const KvRay &ray, KvNodeStack &stack) {
  if constexpr (S) {
    if (!kv_cluster::SpherePreTest(*this, ray))
      return 0;
  } else {
    // The line against the sphere around the box.
    KvVector3 c = (this->boxMin + this->boxMax) * 0.5;
    double r2 = (this->boxMax - c).SqLength();
    KvVector3 v = c - ray.origin;
    double vd = Dot(v, ray.direction);
    if (r2 < v.SqLength() - vd * vd)
      return 0;
  }
  long sum = 0;
  for (long i = 0; i < count; ++i)
    if (objects[i])
      sum += objects[i]->Intersect(ray, stack);
  return (StackCount)sum;
}

template <class D, class B, bool S>
unsigned char KvClusterGroup<D, B, S>::IntersectBox(KvVector3 lo, KvVector3 hi) {
  KvVector3 bmin, bmax;
  if constexpr (S)
    MemberBox(bmin, bmax);
  else
    bmin = this->boxMin, bmax = this->boxMax;
  for (int a = 0; a < 3; ++a)
    if (!(std::max(bmin[a], lo[a]) <= std::min(bmax[a], hi[a])))
      return 0;
  if constexpr (S) {
    double d2 = 0.0;
    for (int a = 0; a < 3; ++a) {
      double c = this->center[a];
      double e = c < lo[a] ? c - lo[a] : (c > hi[a] ? c - hi[a] : 0.0);
      d2 += e * e;
    }
    if (this->radius * this->radius < d2)
      return 0;
  }
  return 1;
}

template <class D, class B, bool S>
unsigned char KvClusterGroup<D, B, S>::IntersectSphere(KvVector3 p, double r) {
  if constexpr (!S) {
    return B::IntersectSphere(p, r);
  } else {
    KvVector3 lo, hi;
    MemberBox(lo, hi);
    double d2 = 0.0;
    for (int a = 0; a < 3; ++a) {
      double e = p[a] < lo[a] ? p[a] - lo[a] : (p[a] > hi[a] ? p[a] - hi[a] : 0.0);
      d2 += e * e;
    }
    if (r * r < d2)
      return 0;
    double rr = r + this->radius;
    if (rr * rr < (this->center - p).SqLength())
      return 0;
    return 1;
  }
}

template <class D, class B, bool S>
void KvClusterGroup<D, B, S>::BoundingBox(KvVector3 &lo, KvVector3 &hi) {
  if constexpr (S) {
    MemberBox(lo, hi);
  } else {
    lo = this->boxMin;
    hi = this->boxMax;
  }
}

template <class D, class B, bool S>
void KvClusterGroup<D, B, S>::BoundingSphere(KvVector3 &centre, double &r) {
  if constexpr (S) {
    centre = this->center;
    r = this->radius;
  } else {
    B::BoundingSphere(centre, r);
  }
}

template <class D, bool S>
void KvObjectClusterGroup<D, S>::Init() {
  for (long i = 0; i < this->count; ++i)
    if (this->objects[i])
      this->objects[i]->Init();
  this->InitClusters();
}

template <class D, bool S>
unsigned char KvObjectClusterGroup<D, S>::IsContaining(const KvVector3 &point) const {
  for (long i = 0; i < this->count; ++i)
    if (this->objects[i] && this->objects[i]->IsContaining(point))
      return 1;
  return 0;
}

template <class D, bool S>
void KvObjectClusterGroup<D, S>::Project(KvCamera &camera, KvObject *owner) const {
  for (long i = 0; i < this->count; ++i)
    if (this->objects[i])
      this->objects[i]->Project(camera, owner);
}
