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
#include <cstdlib>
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
    // The face lists are dropped before the children are built.
    if (Divide())
      for (int side = 0; side < 2; side++)
        child[side]->InitBBoxes(depth + 1);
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

  // Chooses the plane and makes the two children (not yet built); false
  // when the node stays a leaf.
  bool Divide() {
    long n = 0;
    std::vector<KvVector3> lo(static_cast<size_t>(count)), hi(static_cast<size_t>(count));
    std::vector<Element *> elems(static_cast<size_t>(count));
    for (long k = 0; k < count; k++) {
      if (!objects[k])
        continue;
      objects[k]->BoundingBox(lo[n], hi[n]);
      elems[n++] = objects[k];
    }
    double volume = (max.x - min.x) * (max.y - min.y) * (max.z - min.z);

    // First choice: the middle of the x extent, touching elements on both sides.
    long bestAxis = 0;
    double bestPos = (min.x + max.x) * 0.5;
    long nLeft = 0, nRight = 0;
    for (long k = 0; k < n; k++) {
      nLeft += lo[k].x <= bestPos;
      nRight += hi[k].x >= bestPos;
    }
    double best = 0.5 * volume * nLeft + 0.5 * volume * nRight;
    bool strict = false;  // the lists of a candidate plane use strict tests

    // Every element face strictly inside the node, in element order, lower
    // face first; the side counts come from sorted faces so the search is
    // n log n per axis, with the same costs as counting element by element.
    // A NaN face takes part in no test, so it is left out of the sorted lists.
    std::vector<double> los, his, flats;
    for (int a = 0; a < 3; a++) {
      los.clear();
      his.clear();
      flats.clear();
      for (long k = 0; k < n; k++) {
        if (!std::isnan(lo[k][a]))
          los.push_back(lo[k][a]);
        if (!std::isnan(hi[k][a]))
          his.push_back(hi[k][a]);
        if (lo[k][a] == hi[k][a])
          flats.push_back(lo[k][a]);
      }
      std::sort(los.begin(), los.end());
      std::sort(his.begin(), his.end());
      std::sort(flats.begin(), flats.end());
      double extent = max[a] - min[a];
      for (long j = 0; j < n; j++) {
        bool lowerInside = false;
        for (int face = 0; face < 2; face++) {
          double c = face == 0 ? lo[j][a] : hi[j][a];
          bool inside = min[a] < c && c < max[a];
          if (face == 0)
            lowerInside = inside;
          else if (KvUpperFaceAfterLower<Traits>::value && !lowerInside)
            continue;
          if (!inside)
            continue;
          auto flat = std::equal_range(flats.begin(), flats.end(), c);
          long onPlane = long(flat.second - flat.first);
          long left = long(std::lower_bound(los.begin(), los.end(), c) - los.begin()) + onPlane;
          long right = long(his.end() - std::upper_bound(his.begin(), his.end(), c)) + onPlane;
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
      KvBoxHierarchy *c = new KvBoxHierarchy;
      child[side] = c;
      c->min = min;
      c->max = max;
      if (side == 0)
        c->max[axis] = position;
      else
        c->min[axis] = position;
      c->SetObjectCount(side == 0 ? nLeft : nRight);
      long m = 0;
      for (long k = 0; k < n; k++) {
        double l = lo[k][axis], h = hi[k][axis];
        bool in;
        if (!strict)
          in = side == 0 ? l <= position : h >= position;
        else
          in = (side == 0 ? l < position : h > position) || (l == position && h == position);
        if (in && m < c->count)
          c->objects[m++] = elems[k];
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
