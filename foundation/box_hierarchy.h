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
#include <array>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <type_traits>
#include <vector>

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
  KvBoxHierarchy *child[2] = {nullptr, nullptr};
  Element **objects = nullptr;
  long count = 0;
  long threshold = 5;
  long axis = 0;
  double position = -1.0;
  KvVector3 min{-1e10, -1e10, -1e10};
  KvVector3 max{1e10, 1e10, 1e10};

  KvBoxHierarchy() = default;
  KvBoxHierarchy(const KvBoxHierarchy &) = delete;
  KvBoxHierarchy &operator=(const KvBoxHierarchy &) = delete;
  ~KvBoxHierarchy() {
    if (divided) {
      delete child[0];
      delete child[1];
    }
    std::free(objects);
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
    // Every element's box is read once; each axis's faces are sorted once
    // here and the sorted lists are split along with the elements, so a
    // node's plane search is linear in its elements.
    Lists l;
    l.items.reserve(size_t(count));
    for (long k = 0; k < count; k++) {
      if (!objects[k])
        continue;
      l.items.emplace_back();
      objects[k]->BoundingBox(l.items.back().lo, l.items.back().hi);
      l.items.back().e = objects[k];
    }
    const size_t n = l.items.size();
    for (int a = 0; a < 3; a++) {
      // A NaN face takes part in no test, so it is left out of the lists.
      for (size_t k = 0; k < n; k++) {
        const Item &it = l.items[k];
        const bool flat = it.lo[a] == it.hi[a];
        if (!std::isnan(it.lo[a]))
          l.byLo[a].push_back(Face{it.lo[a], k, flat});
        if (!std::isnan(it.hi[a]))
          l.byHi[a].push_back(Face{it.hi[a], k, flat});
      }
      auto less = [](const Face &x, const Face &y) { return x.c < y.c; };
      std::sort(l.byLo[a].begin(), l.byLo[a].end(), less);
      std::sort(l.byHi[a].begin(), l.byHi[a].end(), less);
    }
    Scratch scratch;
    scratch.counts.resize(n);
    scratch.map.resize(n);
    Build(scratch, l, 0);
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

  // A node's elements during a build (their boxes read once, in element
  // order), and per axis their lower and upper faces that are numbers,
  // sorted, each with the element's place and whether it lies flat.
  struct Item {
    KvVector3 lo, hi;
    Element *e;
  };
  struct Face {
    double c;
    size_t k;
    bool flat;
  };
  struct Lists {
    std::vector<Item> items;
    std::vector<Face> byLo[3], byHi[3];
  };
  // Per element of the node being divided: the elements left and right of
  // the planes of its lower and upper face on one axis.
  struct Counts {
    long leftLo, rightLo, leftHi, rightHi;
  };
  struct Scratch {
    std::vector<Counts> counts;
    std::vector<std::array<size_t, 2>> map;   // per element, its place in each child (or kNone)
    std::deque<std::array<Lists, 2>> levels;  // a deque keeps its slots in place
  };
  static constexpr size_t kNone = ~size_t(0);

  // Divides this node (its elements are l) and builds the children.  The
  // children's lists go to the next level's two slots, whose storage is
  // kept from one node to the next.
  void Build(Scratch &b, Lists &l, size_t level) {
    if (count <= threshold)
      return;
    while (b.levels.size() <= level + 1)
      b.levels.emplace_back();
    Lists *sides = b.levels[level + 1].data();
    if (!Divide(b, l, sides))
      return;
    for (int side = 0; side < 2; side++)
      child[side]->Build(b, sides[side], level + 1);
  }

  // For every element, the elements on each side of the planes of its two
  // faces on axis a: left of a plane c are those whose lower face is below
  // c, right those whose upper face is above c, and both take the elements
  // lying flat in c.  Worked out by sweeping the sorted faces.
  static void SideCounts(Scratch &b, const Lists &l, int a) {
    const std::vector<Face> &los = l.byLo[a], &his = l.byHi[a];
    const size_t nLo = los.size(), nHi = his.size();
    // Lower faces, a run of equal ones at a time; q counts the upper faces
    // at or below the run's plane.
    for (size_t p = 0, q = 0; p < nLo;) {
      const double c = los[p].c;
      size_t e = p;
      long flat = 0;
      for (; e < nLo && los[e].c == c; e++)
        flat += los[e].flat;
      while (q < nHi && his[q].c <= c)
        q++;
      const long left = long(p) + flat, right = long(nHi - q) + flat;
      for (; p < e; p++) {
        b.counts[los[p].k].leftLo = left;
        b.counts[los[p].k].rightLo = right;
      }
    }
    // Upper faces likewise; q counts the lower faces below the run's plane.
    for (size_t p = 0, q = 0; p < nHi;) {
      const double c = his[p].c;
      size_t e = p;
      long flat = 0;
      for (; e < nHi && his[e].c == c; e++)
        flat += his[e].flat;
      while (q < nLo && los[q].c < c)
        q++;
      const long left = long(q) + flat, right = long(nHi - e) + flat;
      for (; p < e; p++) {
        b.counts[his[p].k].leftHi = left;
        b.counts[his[p].k].rightHi = right;
      }
    }
  }

  // Chooses the plane and makes the two children (not yet built), their
  // element lists in sides; false when the node stays a leaf.
  bool Divide(Scratch &b, const Lists &l, Lists sides[2]) {
    const std::vector<Item> &items = l.items;
    const size_t n = items.size();
    double volume = (max.x - min.x) * (max.y - min.y) * (max.z - min.z);

    // First choice: the middle of the x extent, touching elements on both sides.
    long bestAxis = 0;
    double bestPos = (min.x + max.x) * 0.5;
    long nLeft = 0, nRight = 0;
    for (const Item &it : items) {
      nLeft += it.lo.x <= bestPos;
      nRight += it.hi.x >= bestPos;
    }
    double best = 0.5 * volume * nLeft + 0.5 * volume * nRight;
    bool strict = false;  // the lists of a candidate plane use strict tests

    // Every element face strictly inside the node, in element order, lower
    // face first.
    for (int a = 0; a < 3; a++) {
      SideCounts(b, l, a);
      double extent = max[a] - min[a];
      for (size_t j = 0; j < n; j++) {
        bool lowerInside = false;
        for (int face = 0; face < 2; face++) {
          double c = face == 0 ? items[j].lo[a] : items[j].hi[a];
          bool inside = min[a] < c && c < max[a];
          if (face == 0)
            lowerInside = inside;
          else if (KvUpperFaceAfterLower<Traits>::value && !lowerInside)
            continue;
          if (!inside)
            continue;
          const Counts &side = b.counts[j];
          long left = face == 0 ? side.leftLo : side.leftHi;
          long right = face == 0 ? side.rightLo : side.rightHi;
          double f = (c - min[a]) / extent;
          double cost = f * volume * left + (1.0 - f) * volume * right;
          if (cost <= best) {
            best = cost;
            bestAxis = a;
            bestPos = c;
            nLeft = left;
            nRight = right;
            strict = true;
          }
        }
      }
    }

    if (!(nLeft + nRight <= count || (nLeft < count && nRight < count)))
      return false;

    divided = 1;
    axis = bestAxis;
    position = bestPos;
    std::free(objects);
    objects = nullptr;
    count = 0;
    for (int side = 0; side < 2; side++) {
      sides[side].items.clear();
      for (int a = 0; a < 3; a++) {
        sides[side].byLo[a].clear();
        sides[side].byHi[a].clear();
      }
      KvBoxHierarchy *c = new KvBoxHierarchy;
      child[side] = c;
      c->min = min;
      c->max = max;
      if (side == 0)
        c->max[axis] = position;
      else
        c->min[axis] = position;
      c->SetObjectCount(side == 0 ? nLeft : nRight);
      sides[side].items.reserve(size_t(c->count));
      long m = 0;
      for (size_t k = 0; k < n; k++) {
        double lo = items[k].lo[axis], hi = items[k].hi[axis];
        bool in;
        if (!strict)
          in = side == 0 ? lo <= position : hi >= position;
        else
          in = (side == 0 ? lo < position : hi > position) || (lo == position && hi == position);
        b.map[k][size_t(side)] = kNone;
        if (in && m < c->count) {
          c->objects[m++] = items[k].e;
          b.map[k][size_t(side)] = sides[side].items.size();
          sides[side].items.push_back(items[k]);
        }
      }
    }
    // The sorted lists split with the elements, keeping their order.
    for (int a = 0; a < 3; a++) {
      for (int upper = 0; upper < 2; upper++) {
        const std::vector<Face> &from = upper ? l.byHi[a] : l.byLo[a];
        std::vector<Face> &to0 = upper ? sides[0].byHi[a] : sides[0].byLo[a];
        std::vector<Face> &to1 = upper ? sides[1].byHi[a] : sides[1].byLo[a];
        to0.reserve(sides[0].items.size());
        to1.reserve(sides[1].items.size());
        for (const Face &f : from) {
          const std::array<size_t, 2> &place = b.map[f.k];
          if (place[0] != kNone)
            to0.push_back(Face{f.c, place[0], f.flat});
          if (place[1] != kNone)
            to1.push_back(Face{f.c, place[1], f.flat});
        }
      }
    }
    return true;
  }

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
