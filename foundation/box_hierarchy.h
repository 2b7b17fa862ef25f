// A hierarchy of axis-aligned boxes over ray-traceable elements, written once
// for every element kind (scene objects, meta objects).  A node is either a
// leaf with a short list of elements or is cut by one plane perpendicular to
// an axis into two child nodes; the plane is the face of an element box with
// the lowest volume-weighted cost.  Rays descend near side first and a leaf
// keeps only hits inside its own box (grown by 1e-6); the stretches of a ray
// that the two sides answer for overlap by that margin around the plane.
//
// Traits supplies:
//   using Element = ...;                  // has BoundingBox(lo, hi) and
//                                         // Intersect(ray, node, t0, t1)
//   static const char *Location();        // where an allocation fault is reported
// and may supply
//   static constexpr bool upperFaceAfterLower = true;
//                                         // an element's upper face is a
//                                         // candidate plane only when its
//                                         // lower face lies strictly inside
//                                         // the node (default: both faces are
//                                         // tried independently)
//
// An element lying flat in a candidate plane (no extent on the axis) goes to
// both sides so that it stays findable from either one; the ray's own
// element (KvRay::lastHit) is never reported.
#ifndef VADODURIV_FOUNDATION_BOX_HIERARCHY_H
#define VADODURIV_FOUNDATION_BOX_HIERARCHY_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "foundation/bulk_memory.h"
#include "foundation/error.h"
#include "foundation/vector.h"
#include "scene/node.h"
#include "scene/ray.h"

template <class Traits, class = void>
struct KvUpperFaceAfterLower {
  static constexpr bool value = false;
};
template <class Traits>
struct KvUpperFaceAfterLower<Traits, std::void_t<decltype(Traits::upperFaceAfterLower)>> {
  static constexpr bool value = Traits::upperFaceAfterLower;
};

template <class Traits>
class KvBoxHierarchy {
 public:
  using Element = typename Traits::Element;

  unsigned char divided = 0;

 private:
  // The children (and below them every node with its element list) live in
  // the pool of the root they were built under, not in blocks of their own.
  unsigned char pooledChildren_ = 0;

 public:
  KvBoxHierarchy *child[2] = {nullptr, nullptr};
  Element **objects = nullptr;
  long count = 0;
  long threshold = 5;
  long axis = 0;
  double position = -1.0;
  KvVector3 min{-1e10, -1e10, -1e10};
  KvVector3 max{1e10, 1e10, 1e10};

 private:
  // The pool of the nodes built below this root (nullptr elsewhere).  A node
  // in a pool is never destroyed: the pool's release ends it.
  KvBulkPool *pool_ = nullptr;

 public:
  KvBoxHierarchy() = default;
  KvBoxHierarchy(const KvBoxHierarchy &) = delete;
  KvBoxHierarchy &operator=(const KvBoxHierarchy &) = delete;
  ~KvBoxHierarchy() {
    if (divided && !pooledChildren_) {
      delete child[0];
      delete child[1];
    }
    std::free(objects);
    delete pool_;
  }

  // A new array of n null entries (a negative n counts as 0).
  void SetObjectCount(long n) {
    std::free(objects);
    objects = nullptr;
    count = 0;
    if (n <= 0)
      return;
    objects = static_cast<Element **>(std::calloc(size_t(n), sizeof(Element *)));
    if (!objects) {
      KvReportError("out of memory", Traits::Location(), 1);
      return;
    }
    count = n;
  }

  // An index outside the array is ignored.
  void SetObject(long i, Element *object) {
    if (i >= 0 && i < count)
      objects[i] = object;
  }

  void SetObjectThreshold(long n) { threshold = n; }

  // Fits the box to the elements, clipped to the box it had before.
  void SetBoundingBox() {
    KvVector3 limMin = min, limMax = max;
    min = KvVector3(1e10, 1e10, 1e10);
    max = KvVector3(-1e10, -1e10, -1e10);
    for (long k = 0; k < count; k++) {
      if (!objects[k])
        continue;
      KvVector3 lo, hi;
      objects[k]->BoundingBox(lo, hi);
      for (int a = 0; a < 3; a++) {
        if (lo[a] < min[a])
          min[a] = lo[a];
        if (hi[a] > max[a])
          max[a] = hi[a];
      }
    }
    for (int a = 0; a < 3; a++) {
      if (limMin[a] > min[a])
        min[a] = limMin[a];
      if (limMax[a] < max[a])
        max[a] = limMax[a];
    }
  }

  void InitBBoxes(KvVector3 lower, KvVector3 upper) {
    min = lower;
    max = upper;
    InitBBoxes(0);
  }

  // Builds the hierarchy below this node; depth is 0 at the root.
  void InitBBoxes(long depth) {
    if (depth == 0)
      SetBoundingBox();
    if (count <= threshold)
      return;
    // Element ids of 32 bits while they fit (less memory to fill and read).
    if (count < (1L << 31) - 1)
      BuildBelow<uint32_t>();
    else
      BuildBelow<size_t>();
  }

  // Nearest hit between t0 and t1: fills the record and returns 1, else 0.
  unsigned char Intersect(const KvRay &ray, KvNode &node, double t0, double t1) {
    if (!divided)
      return IntersectLeaf(ray, node, t0, t1);
    KvVector3 r;
    for (int a = 0; a < 3; a++)
      r[a] = std::fabs(ray.direction[a]) > 1e-8 ? 1.0 / ray.direction[a] : 0.0;
    return Intersect(ray, node, t0, t1, r);
  }

  // The same below the entry, with the direction's reciprocals in r.
  //
  // A leaf keeps hits up to 1e-6 outside its box, so each child answers for
  // the stretch of the ray within 1e-6 of its side of the plane: with
  // h = 1e-6 |r|, the child the ray moves out of (chosen by the direction,
  // which also holds for an origin on the plane) up to ts + h, the child it
  // moves into from ts - h.  A hit on the plane, rounded to either side of
  // ts, is then found in whichever child lists its element.
  unsigned char Intersect(const KvRay &ray, KvNode &node, double t0, double t1,
                          const KvVector3 &r) {
    if (!divided)
      return IntersectLeaf(ray, node, t0, t1);
    const double o = ray.origin[axis], d = ray.direction[axis];
    if (std::fabs(d) < 1e-8) {
      // Parallel to the plane: the side of the origin, or both sides when
      // it lies on the plane (the low side wins a tie).
      if (o < position - 1e-6)
        return child[0]->Intersect(ray, node, t0, t1, r);
      if (o > position + 1e-6)
        return child[1]->Intersect(ray, node, t0, t1, r);
      unsigned char hit = child[0]->Intersect(ray, node, t0, t1, r);
      if (child[1]->Intersect(ray, node, t0, hit ? Before(node.distance) : t1, r))
        hit = 1;
      return hit;
    }
    const double ts = (position - o) * r[axis], hair = 1e-6 * std::fabs(r[axis]);
    const int fromSide = d > 0.0 ? 0 : 1;
    KvBoxHierarchy *fromChild = child[fromSide], *intoChild = child[1 - fromSide];
    if (ts + hair < t0) {
      // Already past the plane: a ray that has left the node's box on this
      // axis meets nothing.
      if (fromSide == 0 ? o > max[axis] + 1e-6 : o < min[axis] - 1e-6)
        return 0;
      return intoChild->Intersect(ray, node, t0, t1, r);
    }
    if (ts - hair > t1)
      return fromChild->Intersect(ray, node, t0, t1, r);
    const double into = std::max(t0, ts - hair);
    if (fromChild->Intersect(ray, node, t0, std::min(ts + hair, t1), r)) {
      // A hit on the plane may have a nearer one just across it.
      if (node.distance >= into)
        intoChild->Intersect(ray, node, into, Before(node.distance), r);
      return 1;
    }
    return intoChild->Intersect(ray, node, into, t1, r);
  }

  // 1 when the closed box (lower, upper) overlaps the node's box.
  unsigned char IntersectBox(const KvVector3 &lower, const KvVector3 &upper) const {
    for (int a = 0; a < 3; a++)
      if (std::max(lower[a], min[a]) > std::min(upper[a], max[a]))
        return 0;
    return 1;
  }

  void BoundingBox(KvVector3 &lower, KvVector3 &upper) const {
    lower = min;
    upper = max;
  }

  // Calls f on every element, leaves in order (child 0 before child 1),
  // until f returns true; returns whether one did.
  template <class F>
  bool AnyElement(F &&f) const {
    if (divided)
      return child[0]->AnyElement(f) || child[1]->AnyElement(f);
    for (long k = 0; k < count; k++)
      if (objects[k] && f(objects[k]))
        return true;
    return false;
  }

 private:
  // The largest distance below t: a second search up to it keeps a first
  // hit at an equal distance.
  static double Before(double t) { return std::nextafter(t, -HUGE_VAL); }

  // A build's elements (their boxes read once, in element order; an
  // element's place in this order is its id), and per node its elements'
  // ids in that order and per axis their lower and upper faces that are
  // numbers, sorted, each with the element's id and whether it lies flat on
  // the axis (bit kFlat).  An upper face also carries its element's lower
  // face, which decides whether it is a candidate plane.
  // (Packed: a face of a 32-bit id takes 12 or 20 bytes, not 16 or 24.)
  template <class Id>
  struct __attribute__((packed)) LoFaceOf {
    double c;
    Id id;
  };
  template <class Id>
  struct __attribute__((packed)) HiFaceOf {
    double c, lo;
    Id id;
  };
  template <class Id>
  static constexpr Id FlatBit() {
    return Id(~(~Id(0) >> 1));
  }
  // Storage that only grows and is not initialised: its contents are
  // dead whenever it has to grow.
  template <class T>
  struct Buffer {
    static_assert(std::is_trivial<T>::value, "the storage is not initialised");
    struct Free {
      void operator()(T *q) const { KvBulkFree(q); }
    };
    std::unique_ptr<T, Free> p;
    size_t capacity = 0;
    // Room for n, or for hint when it has to grow.
    void Reserve(size_t n, size_t hint) {
      if (n <= capacity)
        return;
      const size_t c = std::max({n, hint, 2 * capacity});
      p.reset();
      capacity = 0;
      if (c > ~size_t(0) / sizeof(T))
        throw std::bad_alloc();
      T *q = static_cast<T *>(KvBulkAllocate(c * sizeof(T)));
      if (!q)
        throw std::bad_alloc();
      p.reset(q);
      capacity = c;
    }
    T &operator[](size_t k) { return p.get()[k]; }
    const T &operator[](size_t k) const { return p.get()[k]; }
    T *data() { return p.get(); }
    const T *data() const { return p.get(); }
  };
  // A node's lists; their storage is kept from one node of a level to the
  // next, and the counts say how much is in use.
  template <class Id>
  struct Lists {
    Buffer<Id> ids;
    Buffer<LoFaceOf<Id>> byLo[3];
    Buffer<HiFaceOf<Id>> byHi[3];
    size_t nIds = 0, nLo[3] = {0, 0, 0}, nHi[3] = {0, 0, 0};
    void Resize(size_t n, size_t hint) {
      ids.Reserve(n, hint);
      for (int a = 0; a < 3; a++) {
        byLo[a].Reserve(n, hint);
        byHi[a].Reserve(n, hint);
      }
    }
  };
  // The chosen plane: its cost, the place of the face that offered it in
  // the order the candidates are tried (axis, element id, lower face before
  // upper), and the elements on each side.
  struct Plane {
    double cost;
    int axis;
    int rank;  // the axis, or -1 for the first choice
    size_t key;
    double position;
    long left, right;
    bool strict;  // the sides are found by the strict tests
  };
  template <class Id>
  struct Scratch {
    Element **elements;            // the root's array
    KvBulkPool *pool;              // where the nodes below the root go
    std::deque<Lists<Id>> levels;  // a deque keeps its slots in place
    // Per element id, the sides of the plane being split that take it
    // (bit 0 the low side, bit 1 the high side).
    std::vector<unsigned char> sides;
    Lists<Id> &Level(size_t level) {
      while (levels.size() <= level)
        levels.emplace_back();
      return levels[level];
    }
  };

  // Builds the hierarchy below this node, its elements named by ids of
  // type Id (with room for the flat bit).
  template <class Id>
  void BuildBelow() {
    // Every element's box is read once; each axis's faces are sorted once
    // here and the sorted lists are filtered into the children, so a node's
    // plane search and split are linear in its elements.
    // An element's id is its place in this node's array, which the build
    // keeps until the end.
    using LoFace = LoFaceOf<Id>;
    using HiFace = HiFaceOf<Id>;
    constexpr Id kFlat = FlatBit<Id>();
    Scratch<Id> b;
    b.elements = objects;
    // The nodes' pool, first sized for about a node per two elements.
    std::unique_ptr<KvBulkPool> pool(new KvBulkPool(size_t(count) / 2 * sizeof(KvBoxHierarchy)));
    b.pool = pool.get();
    Lists<Id> &l = b.Level(0);
    const size_t n = size_t(count);
    l.Resize(n, n);
    size_t nIds = 0, nLo[3] = {0, 0, 0}, nHi[3] = {0, 0, 0};
    for (size_t k = 0; k < n; k++) {
      if (!objects[k])
        continue;
      l.ids[nIds++] = Id(k);
      KvVector3 lo, hi;
      objects[k]->BoundingBox(lo, hi);
      // A NaN face takes part in no test, so it is left out of the lists.
      for (int a = 0; a < 3; a++) {
        const Id id = Id(k) | (lo[a] == hi[a] ? kFlat : Id(0));
        if (!std::isnan(lo[a]))
          l.byLo[a][nLo[a]++] = LoFace{lo[a], id};
        if (!std::isnan(hi[a]))
          l.byHi[a][nHi[a]++] = HiFace{hi[a], lo[a], id};
      }
    }
    l.nIds = nIds;
    // The sorts' second buffer is a list of the level below, not yet in
    // use (storage the level's lists take later anyway).
    Lists<Id> &below = b.Level(1);
    below.Resize(n, n);
    void *spare = below.byHi[2].data();
    for (int a = 0; a < 3; a++) {
      l.nLo[a] = nLo[a];
      l.nHi[a] = nHi[a];
      SortFaces(l.byLo[a].data(), static_cast<LoFace *>(spare), nLo[a]);
      SortFaces(l.byHi[a].data(), static_cast<HiFace *>(spare), nHi[a]);
    }
    b.sides.assign(n, 0);
    Build(b, l, 0, count, true);
    if (b.elements != objects) {
      // The root was divided: its children are in the new pool.
      std::free(b.elements);
      delete pool_;
      pool_ = pool.release();
    }
  }

  // The ordered bits of a face that is a number: a smaller face has a
  // smaller key (-0 just below +0, which compare equal as faces).
  static uint64_t FaceKey(double c) {
    uint64_t bits;
    std::memcpy(&bits, &c, sizeof bits);
    return bits >> 63 ? ~bits : bits | (uint64_t(1) << 63);
  }

  // Sorts the first n faces of list by their value, using spare (room for
  // n) as second buffer.  Faces of equal value
  // (-0 and +0 among them) end up next to each other in an order of no
  // consequence: every step that reads the sorted lists takes a run of
  // equal faces as a whole.
  template <class Face>
  static void SortFaces(Face *list, Face *spare, size_t n) {
    if (n < 512) {
      std::sort(list, list + n, [](const Face &x, const Face &y) { return x.c < y.c; });
      return;
    }
    // Least significant digit first, 11 bits a pass; a pass in which every
    // key has the same digit is left out.
    constexpr int kBits = 11, kPasses = 6;
    constexpr size_t kBuckets = size_t(1) << kBits;
    std::vector<size_t> counts(kPasses * kBuckets, 0);
    const Face *in = list;
    for (size_t k = 0; k < n; k++) {
      const uint64_t key = FaceKey(in[k].c);
      for (int d = 0; d < kPasses; d++)
        counts[size_t(d) * kBuckets + ((key >> (d * kBits)) & (kBuckets - 1))]++;
    }
    Face *from = list, *to = spare;
    for (int d = 0; d < kPasses; d++) {
      size_t *c = counts.data() + size_t(d) * kBuckets;
      if (c[(FaceKey(from[0].c) >> (d * kBits)) & (kBuckets - 1)] == n)
        continue;
      for (size_t i = 0, sum = 0; i < kBuckets; i++) {
        const size_t k = c[i];
        c[i] = sum;
        sum += k;
      }
      for (size_t k = 0; k < n; k++) {
        const Face f = from[k];
        to[c[(FaceKey(f.c) >> (d * kBits)) & (kBuckets - 1)]++] = f;
      }
      std::swap(from, to);
    }
    if (from != list)
      std::copy(from, from + n, list);
  }

  // Makes this node (its elements' lists l, nodeCount its element count)
  // a leaf or divides it and builds the children.  The first child's lists
  // go to the slot of the level below, whose storage is kept from one node
  // to the next; the second child's lists take the place of this node's
  // own (which are not needed after the split) and wait there while the
  // first child's subtree is built.  The slot of the level below is free
  // when a node is split: every list waiting lies in the slot of an
  // ancestor's level or in this node's own, both above it.
  template <class Id>
  void Build(Scratch<Id> &b, Lists<Id> &l, size_t level, long nodeCount, bool root) {
    Plane p;
    if (nodeCount <= threshold || !Choose(l, nodeCount, p)) {
      if (!root)
        MakeLeaf(b, l);
      return;
    }
    // (A node below the root is in the pool and has no element array.)
    KvBoxHierarchy *made[2];
    for (int side = 0; side < 2; side++) {
      void *at = b.pool->Take(sizeof(KvBoxHierarchy), alignof(KvBoxHierarchy));
      if (!at)
        throw std::bad_alloc();
      made[side] = new (at) KvBoxHierarchy;
    }
    divided = 1;
    pooledChildren_ = 1;
    axis = p.axis;
    position = p.position;
    objects = nullptr;
    count = 0;
    Lists<Id> &low = b.Level(level + 1);
    Split(b, l, low, p);
    for (int side = 0; side < 2; side++) {
      KvBoxHierarchy *c = made[side];
      child[side] = c;
      c->min = min;
      c->max = max;
      if (side == 0)
        c->max[axis] = position;
      else
        c->min[axis] = position;
    }
    child[0]->Build(b, low, level + 1, long(low.nIds), false);
    child[1]->Build(b, l, level + 1, long(l.nIds), false);
  }

  // A node that stays a leaf (below the root, in the pool) takes its
  // elements in element order, its array in the pool.
  template <class Id>
  void MakeLeaf(Scratch<Id> &b, const Lists<Id> &l) {
    objects = nullptr;
    count = 0;
    if (l.nIds == 0)
      return;
    objects = static_cast<Element **>(b.pool->Take(l.nIds * sizeof(Element *), alignof(Element *)));
    if (!objects) {
      KvReportError("out of memory", Traits::Location(), 1);
      return;
    }
    count = long(l.nIds);
    for (long m = 0; m < count; m++)
      objects[m] = b.elements[l.ids[size_t(m)]];
  }

  // Chooses the plane of a node, false when it stays a leaf.  The first
  // choice is the middle of the x extent, touching elements on both sides;
  // then every element face strictly inside the node is a candidate, and
  // the one of least cost is taken, of equal costs the last in the order
  // axis, element, lower face before upper.  Left of a plane c are the
  // elements whose lower face is below c, right those whose upper face is
  // above c, and both sides take the elements lying flat in c; the faces of
  // one plane share their counts and cost, so each run of equal faces in
  // the sorted lists is weighed once.
  template <class Id>
  bool Choose(const Lists<Id> &l, long nodeCount, Plane &best) const {
    using LoFace = LoFaceOf<Id>;
    using HiFace = HiFaceOf<Id>;
    constexpr Id kFlat = FlatBit<Id>();
    const double volume = (max.x - min.x) * (max.y - min.y) * (max.z - min.z);
    const double mid = (min.x + max.x) * 0.5;
    long nLeft = 0, nRight = 0;
    if (!std::isnan(mid)) {
      const LoFace *los = l.byLo[0].data();
      const HiFace *his = l.byHi[0].data();
      nLeft = std::upper_bound(los, los + l.nLo[0], mid,
                               [](double c, const LoFace &f) { return c < f.c; }) -
              los;
      nRight = his + l.nHi[0] -
               std::lower_bound(his, his + l.nHi[0], mid,
                                [](const HiFace &f, double c) { return f.c < c; });
    }
    best = Plane{0.5 * volume * nLeft + 0.5 * volume * nRight, 0, -1, 0, mid, nLeft, nRight, false};
    // The faces are weighed in blocks: a block whose planes all cost more
    // than the best so far, by a bound with ample room for rounding, is
    // passed over (its planes could not have been taken).
    const size_t kBlock = 16;
    const long listed = long(l.nLo[0] + l.nHi[0] + l.nLo[1] + l.nHi[1] + l.nLo[2] + l.nHi[2]);
    const double slack = 1e-12 * volume * double(listed + 2) + 1e-300;
    for (int a = 0; a < 3; a++) {
      const LoFace *los = l.byLo[a].data();
      const HiFace *his = l.byHi[a].data();
      const size_t nLo = l.nLo[a], nHi = l.nHi[a];
      const double lower = min[a], upper = max[a], extent = upper - lower;
      auto offer = [&](double c, size_t key, long left, long right) {
        double f = (c - lower) / extent;
        double cost = f * volume * left + (1.0 - f) * volume * right;
        if (cost < best.cost ||
            (cost == best.cost && (a > best.rank || (a == best.rank && key > best.key))))
          best = Plane{cost, a, a, key, c, left, right, true};
      };
      // Whether every plane between c0 and c1 with at least left elements
      // on the low side and right on the high side costs more than the best.
      auto beyond = [&](double c0, double c1, long left, long right) {
        double f0 = std::max((c0 - lower) / extent, 0.0);
        double g1 = std::max(1.0 - (c1 - lower) / extent, 0.0);
        return f0 * volume * left + g1 * volume * right > best.cost + slack;
      };
      // Lower faces; q counts the upper faces at or below the run's plane.
      for (size_t p = 0, q = 0, end = 0; p < nLo;) {
        if (p >= end) {
          // A block ends with a whole run.
          end = std::min(p + kBlock, nLo);
          const double cLast = los[end - 1].c;
          while (end < nLo && los[end].c == cLast)
            end++;
          size_t qLast = q;
          while (qLast < nHi && his[qLast].c <= cLast)
            qLast++;
          if (beyond(los[p].c, cLast, long(p), long(nHi - qLast))) {
            p = end;
            q = qLast;
            continue;
          }
        }
        const double c = los[p].c;
        size_t e = p, last = p;
        long flat = 0;
        for (; e < nLo && los[e].c == c; e++) {
          flat += (los[e].id & kFlat) != 0;
          if ((los[e].id & ~kFlat) > (los[last].id & ~kFlat))
            last = e;
        }
        if (lower < c && c < upper) {
          while (q < nHi && his[q].c <= c)
            q++;
          offer(los[last].c, 2 * size_t(los[last].id & ~kFlat), long(p) + flat,
                long(nHi - q) + flat);
        }
        p = e;
      }
      // Upper faces likewise; q counts the lower faces below the run's plane.
      for (size_t p = 0, q = 0, end = 0; p < nHi;) {
        if (p >= end) {
          end = std::min(p + kBlock, nHi);
          const double cLast = his[end - 1].c;
          while (end < nHi && his[end].c == cLast)
            end++;
          while (q < nLo && los[q].c < his[p].c)
            q++;
          if (beyond(his[p].c, cLast, long(q), long(nHi - end))) {
            p = end;
            continue;
          }
        }
        const double c = his[p].c;
        size_t e = p, last = kNone;
        long flat = 0;
        for (; e < nHi && his[e].c == c; e++) {
          flat += (his[e].id & kFlat) != 0;
          if (KvUpperFaceAfterLower<Traits>::value && !(lower < his[e].lo && his[e].lo < upper))
            continue;
          if (last == kNone || (his[e].id & ~kFlat) > (his[last].id & ~kFlat))
            last = e;
        }
        if (last != kNone && lower < c && c < upper) {
          while (q < nLo && los[q].c < c)
            q++;
          offer(his[last].c, 2 * size_t(his[last].id & ~kFlat) + 1, long(q) + flat,
                long(nHi - e) + flat);
        }
        p = e;
      }
    }
    return best.left + best.right <= nodeCount || (best.left < nodeCount && best.right < nodeCount);
  }

  // The lists of both sides of the plane p, filtered from the node's lists
  // l (their order kept): the low side's into low, the high side's into l
  // itself (an entry is never written past the place it is read from).
  template <class Id>
  static void Split(Scratch<Id> &b, Lists<Id> &l, Lists<Id> &low, const Plane &p) {
    using LoFace = LoFaceOf<Id>;
    using HiFace = HiFaceOf<Id>;
    constexpr Id kFlat = FlatBit<Id>();
    unsigned char *sides = b.sides.data();
    for (size_t k = 0; k < l.nIds; k++)
      sides[l.ids[k]] = 0;
    // Each side's elements: a run at the start of the sorted lower faces or
    // at the end of the sorted upper faces (strict tests: below or above
    // the plane, or lying flat in it; else at or below, at or above).
    const int a = p.axis;
    const double pos = p.position;
    size_t n[2] = {0, 0};
    const LoFace *los = l.byLo[a].data();
    for (size_t k = 0; k < l.nLo[a] && los[k].c <= pos; k++)
      if (!p.strict || los[k].c < pos || (los[k].id & kFlat)) {
        sides[los[k].id & ~kFlat] |= 1;
        n[0]++;
      }
    const HiFace *his = l.byHi[a].data();
    for (size_t k = l.nHi[a]; k-- > 0 && his[k].c >= pos;)
      if (!p.strict || his[k].c > pos || (his[k].id & kFlat)) {
        sides[his[k].id & ~kFlat] |= 2;
        n[1]++;
      }
    // Every entry is written to both sides (one place past the kept ones
    // at most) and kept where it belongs.
    // (Storage that has to grow takes room for the node's elements, which
    // later nodes of the level seldom exceed; untouched room costs nothing.)
    // (The high side stays within the node's own storage: n[1] entries
    // at most of each list, written over the node's.)
    low.Resize(n[0] + 1, l.nIds + 1);
    auto filter = [sides](auto *from, size_t &count, auto *to0, size_t &n0, auto id) {
      size_t m0 = 0, m1 = 0;
      const size_t c = count;
      for (size_t k = 0; k < c; k++) {
        const auto e = from[k];
        const unsigned s = sides[id(e)];
        to0[m0] = e;
        from[m1] = e;
        m0 += s & 1;
        m1 += s >> 1;
      }
      n0 = m0;
      count = m1;
    };
    filter(l.ids.data(), l.nIds, low.ids.data(), low.nIds, [](Id id) { return id; });
    for (int x = 0; x < 3; x++) {
      filter(l.byLo[x].data(), l.nLo[x], low.byLo[x].data(), low.nLo[x],
             [](const LoFace &f) { return f.id & ~kFlat; });
      filter(l.byHi[x].data(), l.nHi[x], low.byHi[x].data(), low.nHi[x],
             [](const HiFace &f) { return f.id & ~kFlat; });
    }
  }

  static constexpr size_t kNone = ~size_t(0);

  unsigned char IntersectLeaf(const KvRay &ray, KvNode &node, double t0, double t1) {
    KvNode record;
    unsigned char result = 0;
    for (long k = 0; k < count; k++) {
      Element *e = objects[k];
      if (!e || static_cast<const void *>(e) == ray.lastHit)
        continue;
      if (!e->Intersect(ray, record, t0, t1))
        continue;
      const KvVector3 &p = record.point;
      bool inside = true;
      for (int a = 0; a < 3; a++)
        if (!(p[a] >= min[a] - 1e-6 && p[a] <= max[a] + 1e-6))
          inside = false;
      if (!inside)
        continue;
      node = record;
      t1 = record.distance;
      result = 1;
    }
    return result;
  }
};

#endif
