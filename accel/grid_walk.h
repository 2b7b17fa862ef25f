// The grid's entries of a ray's queries: the nearest hit (through the
// whole set, the flat table or the hierarchy), the candidates of the
// cells a ray crosses, and every hit along a line.  The walks they lead to
// are in accel/table_walk.h and accel/whole_set_impl.h.  Included through
// accel/accel_impl.h.
#pragma once

#include "accel/cluster_tree_impl.h"
#include "accel/grid_accel.h"
#include "accel/grid_cells.h"
#include "accel/ray_boxes.h"
#include "accel/table_walk.h"
#include "accel/whole_set_impl.h"
#include "foundation/arrays.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

template <class T>
long KvGridAccel<T>::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  KvVector3 inv;
  kv_accel::InverseDirection(ray.direction, inv);
  if constexpr (!T::isMeta) {
    if (!cells && leaf) {
      // The ray as the box test reads it; the walk's other values are not needed.
      kv_accel::BoxRay box;
      box.Set(ray, inv);
      return LeafNearest<T>(*leaf, ray, box, node, tmin, tmax);
    }
    const Grid &flat = static_cast<const Grid &>(*this);
    if (cells && flat.cellIndex) {
      if (flat.whole.count) {
        const long found = WholeNearest<T>(flat, ray, inv, node, tmin, tmax);
        if (found >= 0)
          return found;
      }
      return TableNearest<T>(flat, WalkRay(ray, inv), node, tmin, tmax);
    }
  }
  return GridNearest(*this, ray, node, tmin, tmax, inv);
}

template <class T>
long KvGridAccel<T>::IntersectFromPoint(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  if constexpr (!T::isMeta) {
    Grid &flat = static_cast<Grid &>(*this);
    if (cells && flat.cellIndex && flat.whole.count && WholeMissFromPoint<T>(flat, ray, tmin, tmax))
      return 0;
  }
  return Intersect(ray, node, tmin, tmax);
}

template <class T>
long KvGridAccel<T>::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax,
                               const KvVector3 &invDir) {
  return GridNearest(*this, ray, node, tmin, tmax, invDir);
}

template <class T>
void KvGridAccel<T>::Intersect(const KvRay &ray, KvPointerArray<Element *> &list,
                               const KvVector3 &invDir) {
  if (!cells) {
    if (leaf)
      leaf->Enqueue(list);
    return;
  }
  const double dir[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
  const int step[3] = {kv_accel::Step(dir[0]), kv_accel::Step(dir[1]), kv_accel::Step(dir[2])};
  double p[3], t;
  if (!EnterBox(*this, ray, dir, invDir, step, p, t))
    return;
  kv_accel::CellWalk walk(*this, ray.origin, p, t, step, invDir);
  for (;;) {
    int axis = walk.NextAxis();
    if (Grid *cell = cells[walk.slot])
      cell->Intersect(ray, list, invDir);
    if (!walk.Advance(axis))
      return;
  }
}

template <class T>
long KvGridAccel<T>::Intersect(const KvRay &ray, KvNodeStack &stack) {
  const KvVector3 &o = ray.origin, &d = ray.direction;
  bool usable = true;
  for (int a = 0; a < 3; ++a)
    if (!std::isfinite(o[a]) || !std::isfinite(d[a]))
      usable = false;
  if (usable && (cells || leaf)) {
    KvVector3 inv;
    kv_accel::InverseDirection(d, inv);
    // The whole line through the ray, clipped against the root box.
    double tEnter = -HUGE_VAL, tExit = HUGE_VAL;
    bool moving = false;
    for (int a = 0; a < 3; ++a) {
      if (d[a] == 0.0) {
        if (o[a] < boxMin[a] || o[a] > boxMax[a])
          tEnter = HUGE_VAL;
        continue;
      }
      moving = true;
      double t0 = (boxMin[a] - o[a]) * inv[a], t1 = (boxMax[a] - o[a]) * inv[a];
      if (t0 > t1)
        std::swap(t0, t1);
      if (t0 > tEnter)
        tEnter = t0;
      if (t1 < tExit)
        tExit = t1;
    }
    if (moving && tEnter <= tExit) {
      if (!cells) {
        leaf->Intersect(ray, stack);
      } else {
        // Walk from the line's entry point; elements are asked with the
        // caller's ray, once each however many cells list them.
        KvRay local = ray;
        for (int a = 0; a < 3; ++a) {
          double v = d[a] == 0.0 ? o[a] : o[a] + d[a] * tEnter;
          local.origin[a] = std::min(std::max(v, boxMin[a]), boxMax[a]);
        }
        KvPointerArray<Element *> candidates(100);
        Intersect(local, candidates, inv);
        long nc = candidates.GetSize();
        if (nc > 0) {
          Element **c = candidates.GetData();
          std::sort(c, c + nc, std::less<Element *>());
          for (long i = 0; i < nc; ++i)
            if (i == 0 || c[i] != c[i - 1])
              KvMeet(c[i], ray, stack);
        }
      }
    }
  }
  long n = stack.count;
  if (n > 0) {
    // Ascending distance; a distance that is not a number sorts last.
    std::sort(stack.nodes, stack.nodes + n, [](const KvNode &x, const KvNode &y) {
      if (std::isnan(y.distance))
        return !std::isnan(x.distance);
      return x.distance < y.distance;
    });
  }
  return n;
}
