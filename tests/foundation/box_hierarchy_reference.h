// The box hierarchy's plane search done by sorting every node's faces anew
// and looking each candidate plane up in them: kept only as the reference
// the build is compared with (tests) and timed against (benchmarks).
#pragma once

#include "foundation/box_hierarchy.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace kv_box_reference {

template <class Traits>
bool DivideByResort(KvBoxHierarchy<Traits> &h) {
  using Element = typename Traits::Element;
  long count = h.count;
  Element **objects = h.objects;
  const KvVector3 min = h.min, max = h.max;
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

  h.divided = 1;
  h.axis = bestAxis;
  h.position = bestPos;
  std::free(h.objects);
  h.objects = nullptr;
  h.count = 0;
  const long axis = bestAxis;
  const double position = bestPos;
  for (int side = 0; side < 2; side++) {
    KvBoxHierarchy<Traits> *c = new KvBoxHierarchy<Traits>;
    h.child[side] = c;
    c->min = min;
    c->max = max;
    if (side == 0)
      c->max[axis] = position;
    else
      c->min[axis] = position;
    c->SetObjectCount(side == 0 ? nLeft : nRight);
    long m = 0;
    for (long k = 0; k < n; k++) {
      double l = lo[k][axis], u = hi[k][axis];
      bool in;
      if (!strict)
        in = side == 0 ? l <= position : u >= position;
      else
        in = (side == 0 ? l < position : u > position) || (l == position && u == position);
      if (in && m < c->count)
        c->objects[m++] = elems[k];
    }
  }
  return true;
}

template <class Traits>
void InitBBoxesByResort(KvBoxHierarchy<Traits> &h, long depth) {
  if (depth == 0)
    h.SetBoundingBox();
  if (h.count <= h.threshold)
    return;
  if (DivideByResort(h))
    for (int side = 0; side < 2; side++)
      InitBBoxesByResort(*h.child[side], depth + 1);
}

}  // namespace kv_box_reference
