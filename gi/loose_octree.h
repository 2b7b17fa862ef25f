// Octree cell geometry shared by the cache octrees (child index and child
// cell of a point), and the loose octree written once for the irradiance
// cache and the beam cache.  A loose-octree sample is a cube (position plus
// and minus its validity radius) kept in the deepest node whose cell, grown by
// a quarter of its edge, holds it strictly; a node's list is ordered by depth
// ascending and weight descending so that a search can stop early.
//
// A loose node has the fields capacity, sampleCount, keptCount, samples,
// children (an array of eight nodes or null), boxMin, boxMax and optionally
// lock; a sample has next, position, radius, depth and weight.
// KvLoosePosition gives a sample's position in double precision;
// single-precision positions widen exactly, so the tests are the same for
// both records.  A sample kind whose lists keep no order (newest first)
// specialises KvLooseOrder and gives its radius through KvLooseRadius.
#ifndef VADODURIV_GI_LOOSE_OCTREE_H
#define VADODURIV_GI_LOOSE_OCTREE_H

#include <cmath>
#include <type_traits>

#include "foundation/arrays.h"
#include "foundation/vector.h"
#include "gi/min_max.h"

// Child of the cell (lo, hi) that holds p: bit 4 the upper x half, bit 2 the
// upper y half, bit 1 the upper z half; a coordinate on the centre goes up.
inline long KvOctreeChildIndex(const KvVector3 &lo, const KvVector3 &hi, const KvVector3 &p) {
  KvVector3 c = (lo + hi) * 0.5;
  return 4 * (p.x >= c.x) + 2 * (p.y >= c.y) + (p.z >= c.z);
}

// Cell of child i of the cell (lo, hi).
inline void KvOctreeChildCell(const KvVector3 &lo, const KvVector3 &hi, long i, KvVector3 &clo,
                              KvVector3 &chi) {
  KvVector3 c = (lo + hi) * 0.5;
  clo.x = (i & 4) ? c.x : lo.x;
  chi.x = (i & 4) ? hi.x : c.x;
  clo.y = (i & 2) ? c.y : lo.y;
  chi.y = (i & 2) ? hi.y : c.y;
  clo.z = (i & 1) ? c.z : lo.z;
  chi.z = (i & 1) ? hi.z : c.z;
}

// Two closed boxes overlap when they share a point; touching boxes overlap.
// (The axes are written out: indexing a vector by a variable costs a branch.)
inline bool KvBoxesOverlap(const KvVector3 &aMin, const KvVector3 &aMax, const KvVector3 &bMin,
                           const KvVector3 &bMax) {
  return !(KvFMax(aMin.x, bMin.x) > KvFMin(aMax.x, bMax.x)) &&
         !(KvFMax(aMin.y, bMin.y) > KvFMin(aMax.y, bMax.y)) &&
         !(KvFMax(aMin.z, bMin.z) > KvFMin(aMax.z, bMax.z));
}

// Whether a node's lists are ordered by depth ascending and weight
// descending (true) or keep the newest sample first (false).
template <class Sample>
struct KvLooseOrder {
  static constexpr bool sorted = true;
};

template <class Sample>
double KvLooseRadius(const Sample *s) {
  return (double)s->radius;
}

namespace kv_loose_octree {

template <class Node, class = void>
struct HasLock : std::false_type {};
template <class Node>
struct HasLock<Node, std::void_t<decltype(std::declval<Node &>().lock)>> : std::true_type {};

inline double Volume(const KvVector3 &lo, const KvVector3 &hi) {
  return (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z);
}

template <class Sample>
double CubeVolume(const Sample *s) {
  double e = 2.0 * KvLooseRadius(s);
  return e * e * e;
}

// The sample cube lies strictly inside child k's cell grown by a quarter of
// its edge on every side.
template <class Node, class Sample>
bool FitsChild(const Node &node, const Sample *s, long k) {
  KvVector3 lo, hi;
  KvOctreeChildCell(node.boxMin, node.boxMax, k, lo, hi);
  KvVector3 p = KvLoosePosition(s);
  double r = KvLooseRadius(s);
  for (int a = 0; a < 3; a++) {
    double quarter = (hi[a] - lo[a]) * 0.25;
    if (!(lo[a] - (p[a] - r) < quarter))
      return false;
    if (!((p[a] + r) - hi[a] < quarter))
      return false;
  }
  return true;
}

// Whether the cell's centre lies strictly inside it on every axis, so that
// each child is smaller than the cell (false for a cell of no extent, one
// ulp wide, or not finite).
inline bool Divisible(const KvVector3 &lo, const KvVector3 &hi) {
  KvVector3 c = (lo + hi) * 0.5;
  return lo.x < c.x && c.x < hi.x && lo.y < c.y && c.y < hi.y && lo.z < c.z && c.z < hi.z;
}

// A sample that may move from the node into the child its position picks.
template <class Node, class Sample>
bool Mover(const Node &node, const Sample *s, double eighth, long &k) {
  k = KvOctreeChildIndex(node.boxMin, node.boxMax, KvLoosePosition(s));
  return !(CubeVolume(s) > eighth) && FitsChild(node, s, k);
}

// Links s before the first element of no smaller depth and no larger weight.
template <class Node, class Sample>
void Link(Node &node, Sample *s) {
  if constexpr (!KvLooseOrder<Sample>::sorted) {
    s->next = node.samples;
    node.samples = s;
  } else {
    Sample **at = &node.samples;
    while (*at && !((*at)->depth >= s->depth && (*at)->weight <= s->weight))
      at = &(*at)->next;
    s->next = *at;
    *at = s;
  }
}

}  // namespace kv_loose_octree

// The deepest level a loose octree is cut to (the root is level 0).
// Coincident samples of no extent fit every child down to any depth, so the
// cutting has to end somewhere; real sample sets end far above it.
constexpr long KvLooseOctreeMaxDepth = 64;

// Places s (owned from now on) in the node or below it; locked takes each
// child's lock on the way down (the caller holds the node's own); depth is
// the node's level.  A leaf splits once at least capacity of its own samples
// can move to a child, unless it lies at the deepest level or its children
// would not be smaller than itself in floating point: then it keeps them all.
template <class Node, class Sample>
void KvLooseOctreeInsert(Node &node, Sample *s, bool locked, long depth = 0) {
  using namespace kv_loose_octree;
  s->next = nullptr;
  double eighth = Volume(node.boxMin, node.boxMax) * 0.125;
  if (node.children) {
    long k;
    if (Mover(node, s, eighth, k)) {
      Node &child = node.children[k];
      if constexpr (HasLock<Node>::value) {
        if (locked) {
          child.lock.Lock();
          KvLooseOctreeInsert(child, s, true, depth + 1);
          child.lock.UnLock();
          return;
        }
      }
      KvLooseOctreeInsert(child, s, false, depth + 1);
      return;
    }
    Link(node, s);
    node.sampleCount++;
    node.keptCount++;
    return;
  }
  Link(node, s);
  node.sampleCount++;
  if (node.capacity > node.sampleCount - node.keptCount)
    return;
  // Classify the own samples: movers fit the child they would go to.
  long movers = 0, k;
  for (Sample *t = node.samples; t; t = t->next)
    if (Mover(node, t, eighth, k))
      movers++;
  node.keptCount = node.sampleCount - movers;
  if (movers < node.capacity)
    return;
  if (movers > 0 && (depth >= KvLooseOctreeMaxDepth || !Divisible(node.boxMin, node.boxMax))) {
    // Every sample stays here for good: counted as kept, none is classified
    // again when the next ones arrive.  (A split that moves nothing, as a
    // tree of capacity 0 makes, is harmless and stays as it was.)
    node.keptCount = node.sampleCount;
    return;
  }
  node.children = new Node[8];
  for (long i = 0; i < 8; i++) {
    node.children[i].capacity = node.capacity;
    KvOctreeChildCell(node.boxMin, node.boxMax, i, node.children[i].boxMin,
                      node.children[i].boxMax);
  }
  // Hand every mover to its child; the staying samples keep their order.
  Sample **at = &node.samples;
  while (*at) {
    Sample *t = *at;
    if (Mover(node, t, eighth, k)) {
      *at = t->next;
      t->next = nullptr;
      node.sampleCount--;
      KvLooseOctreeInsert(node.children[k], t, false, depth + 1);
    } else {
      at = &t->next;
    }
  }
}

// Appends the samples within r of p computed at a bounce up to depth with
// weight at least weight - 1e-8; unless all is set, only those whose own
// radius covers p, and only from children whose grown cell holds p.  box is
// the query box (minimum, maximum).
template <class Node, class Sample>
void KvLooseOctreeSearch(const Node &node, const KvVector3 &p, double r, long depth, double weight,
                         const KvVector3 *box, KvPointerArray<Sample *> &out, unsigned char all) {
  double r2 = r * r;
  for (Sample *s = node.samples; s; s = s->next) {
    if (s->depth > depth || (double)s->weight < weight - 1e-8)
      break;
    double d2 = (p - KvLoosePosition(s)).SqLength();
    if (!(d2 < r2))
      continue;
    if (!all && !(d2 < (double)s->radius * (double)s->radius))
      continue;
    out.Add(s);
  }
  if (!node.children)
    return;
  // The child's cell grown by a quarter of its edge on every side, axis by
  // axis (written out: indexing a vector by a variable costs a branch).
  auto grow = [](double cellMin, double cellMax, double &lo, double &hi) {
    double quarter = (cellMax - cellMin) * 0.25;
    lo = cellMin - quarter;
    hi = cellMax + quarter;
  };
  for (long i = 0; i < 8; i++) {
    const Node &c = node.children[i];
    KvVector3 lo, hi;
    grow(c.boxMin.x, c.boxMax.x, lo.x, hi.x);
    grow(c.boxMin.y, c.boxMax.y, lo.y, hi.y);
    grow(c.boxMin.z, c.boxMax.z, lo.z, hi.z);
    bool inside =
        !(p.x < lo.x || p.x > hi.x) && !(p.y < lo.y || p.y > hi.y) && !(p.z < lo.z || p.z > hi.z);
    if ((!all && !inside) || !KvBoxesOverlap(box[0], box[1], lo, hi))
      continue;
    KvLooseOctreeSearch(c, p, r, depth, weight, box, out, all);
  }
}

#endif
