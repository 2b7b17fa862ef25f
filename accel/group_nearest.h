// Nearest-neighbour grouping of the cluster builds: entries gathered into
// clusters of up to k by the distance between their centres.  The groups
// are found with a k-d tree over the centres that entries leave as they are
// placed, so a build takes O(n log n) instead of a scan of the whole pool
// per group; the groups are the same as the scan's to the last entry.
#pragma once

#include "foundation/bulk_memory.h"
#include "foundation/vector.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv_accel {

// A grouping's large working arrays (storage from KvBulkAllocate).
template <class T>
using BulkVector = std::vector<T, KvBulkAllocator<T>>;

// The distance by which a grouping ranks an entry c from a seed s.
inline double SeedDistance(const KvVector3 &s, const KvVector3 &c) {
  double dx = c.x - s.x, dy = c.y - s.y, dz = c.z - s.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The nearest entries of a grouping found so far: distance, then entry
// index, ascending; at most `want` of them.  Each carries where the tree
// keeps it (its point and leaf; -1 for an entry offered from outside the
// tree), so taking it needs no look-up by entry.
struct NearestList {
  std::vector<double> dist;
  std::vector<long> idx, point, leaf;
  long want = 0, size = 0;

  void Reset(long w) {
    want = w;
    size = 0;
    dist.resize((size_t)w);
    idx.resize((size_t)w);
    point.resize((size_t)w);
    leaf.resize((size_t)w);
  }
  // Takes (d, i) when it ranks before the last kept entry or there is room.
  void Offer(double d, long i, long atPoint = -1, long atLeaf = -1) {
    if (want == 0)
      return;
    if (size == want && !(d < dist[size - 1] || (d == dist[size - 1] && i < idx[size - 1])))
      return;
    long j = size < want ? size++ : size - 1;
    while (j > 0 && (d < dist[j - 1] || (d == dist[j - 1] && i < idx[j - 1]))) {
      dist[j] = dist[j - 1];
      idx[j] = idx[j - 1];
      point[j] = point[j - 1];
      leaf[j] = leaf[j - 1];
      --j;
    }
    dist[j] = d;
    idx[j] = i;
    point[j] = atPoint;
    leaf[j] = atLeaf;
  }
};

// The k-d tree over the entries with finite centres: a complete binary tree
// in heap order (the children of node v are 2v + 1 and 2v + 2, its parent
// (v - 1) / 2), every leaf at the same depth with 8 to 16 points, a node's
// points halved at the median of its box's longest axis.  Nodes keep their
// build-time boxes and the lowest entry still in them (none: the node is
// empty).  The queries' answers do not depend on the shape of the tree:
// it only decides which entries are offered, and every entry that may rank
// among the nearest is.
class NearestPool {
 public:
  void Build(const std::vector<KvVector3> &centres) {
    const long n = (long)centres.size();
    points.clear();
    points.reserve((size_t)n);
    for (long i = 0; i < n; ++i) {
      const KvVector3 &c = centres[(size_t)i];
      if (std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z))
        points.push_back(Point{{c.x, c.y, c.z}, i});
    }
    const long count = (long)points.size();
    if (count == 0) {
      firstLeaf = 0;
      boxes.clear();
      lowest.clear();
      leafBegin.clear();
      return;
    }
    long leaves = 1;
    while ((count + leaves - 1) / leaves > kLeafSize)
      leaves *= 2;
    firstLeaf = leaves - 1;
    boxes.resize((size_t)(2 * leaves - 1));
    lowest.resize((size_t)(2 * leaves - 1));
    leafBegin.resize((size_t)leaves + 1);
    leafBegin[(size_t)leaves] = count;
    BuildNode(0, 0, count);
  }

  // The entry leaves the tree (no effect on an entry outside it).  An entry
  // in the tree must be the lowest one left in it, as every entry taken by
  // its index is (a seed, or one taken lowest first): it is found down the
  // nodes whose lowest entry it is.
  void Remove(long i) {
    if (points.empty() || lowest[0] != i)
      return;
    long v = 0;
    while (v < firstLeaf)
      v = lowest[(size_t)(2 * v + 1)] == i ? 2 * v + 1 : 2 * v + 2;
    const long j = v - firstLeaf;
    for (long q = leafBegin[(size_t)j]; q < leafBegin[(size_t)j + 1]; ++q)
      if (points[(size_t)q].id == i) {
        RemoveAt(q, v);
        return;
      }
  }

  // The entry of point p in leaf v leaves the tree (no effect on one that
  // has left or on p < 0).
  void RemoveAt(long p, long v) {
    if (p < 0)
      return;
    Point &pt = points[(size_t)p];
    if (pt.id < 0)
      return;
    const long i = pt.id;
    pt.id = ~i;
    // The lowest entry left in each node, up from the leaf while it changes
    // (no node above holds a lower one than the leaf's if the leaf's stays).
    if (lowest[(size_t)v] != i)
      return;
    long low = kNoEntry;
    const long j = v - firstLeaf;
    for (long q = leafBegin[(size_t)j]; q < leafBegin[(size_t)j + 1]; ++q)
      if (points[(size_t)q].id >= 0)
        low = std::min(low, points[(size_t)q].id);
    lowest[(size_t)v] = low;
    while (v > 0) {
      const long u = (v - 1) / 2;
      const long l = std::min(lowest[(size_t)(2 * u + 1)], lowest[(size_t)(2 * u + 2)]);
      if (l == lowest[(size_t)u])
        break;
      lowest[(size_t)u] = l;
      v = u;
    }
  }

  // Offers every entry still in the tree that may rank among the list's
  // nearest from s.  Limited, only distances below kLimit count; otherwise
  // a distance beyond DBL_MAX (or not a number) counts as DBL_MAX.
  void Query(const KvVector3 &s, bool limited, NearestList &list) const {
    if (!points.empty() && list.want > 0 && lowest[0] != kNoEntry)
      Visit(0, s, limited, list);
  }

  static constexpr double kLimit = 1e10;

 private:
  static constexpr long kLeafSize = 16;
  struct Point {
    double c[3];
    long id;  // the entry, or ~entry once it has left
  };
  struct Box {
    double lo[3], hi[3];
  };
  static constexpr long kNoEntry = LONG_MAX;
  BulkVector<Point> points;
  BulkVector<Box> boxes;       // per node
  BulkVector<long> lowest;     // per node, the lowest entry left (kNoEntry: none)
  BulkVector<long> leafBegin;  // per leaf, its first point (then the end)
  long firstLeaf = 0;

  // Builds the subtree of node v over points [begin, end): the leaves take
  // even shares, halved level by level.
  void BuildNode(long v, long begin, long end) {
    Box &box = boxes[(size_t)v];
    if (v >= firstLeaf) {
      leafBegin[(size_t)(v - firstLeaf)] = begin;
      long low = kNoEntry;
      for (int a = 0; a < 3; ++a) {
        box.lo[a] = HUGE_VAL;
        box.hi[a] = -HUGE_VAL;
      }
      for (long p = begin; p < end; ++p) {
        const Point &pt = points[(size_t)p];
        for (int a = 0; a < 3; ++a) {
          box.lo[a] = std::min(box.lo[a], pt.c[a]);
          box.hi[a] = std::max(box.hi[a], pt.c[a]);
        }
        low = std::min(low, pt.id);
      }
      lowest[(size_t)v] = low;
      return;
    }
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (long p = begin; p < end; ++p)
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], points[(size_t)p].c[a]);
        hi[a] = std::max(hi[a], points[(size_t)p].c[a]);
      }
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (hi[a] - lo[a] > hi[axis] - lo[axis])
        axis = a;
    const long mid = begin + (end - begin) / 2;
    std::nth_element(points.begin() + begin, points.begin() + mid, points.begin() + end,
                     [axis](const Point &x, const Point &y) { return x.c[axis] < y.c[axis]; });
    BuildNode(2 * v + 1, begin, mid);
    BuildNode(2 * v + 2, mid, end);
    for (int a = 0; a < 3; ++a) {
      box.lo[a] = lo[a];
      box.hi[a] = hi[a];
    }
    lowest[(size_t)v] = std::min(lowest[(size_t)(2 * v + 1)], lowest[(size_t)(2 * v + 2)]);
  }

  // A distance no entry in the box can fall below (the grouping's own
  // arithmetic is monotone in each coordinate difference), made a little
  // smaller still so a contracted multiply-add cannot beat it.
  static double LowerBound(const Box &n, const KvVector3 &s) {
    const double sc[3] = {s.x, s.y, s.z};
    double g[3];
    for (int a = 0; a < 3; ++a)
      g[a] = n.lo[a] > sc[a] ? n.lo[a] - sc[a] : (sc[a] > n.hi[a] ? sc[a] - n.hi[a] : 0.0);
    double d = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
    if (!(d <= DBL_MAX))
      d = DBL_MAX;
    return d * (1.0 - 1e-9);
  }

  // The distance an entry must not exceed to be taken.
  static double Bound(const NearestList &list, bool limited) {
    if (list.size < list.want)
      return limited ? kLimit : HUGE_VAL;
    return list.dist[(size_t)list.size - 1];
  }

  void Visit(long v, const KvVector3 &s, bool limited, NearestList &list) const {
    if (v >= firstLeaf) {
      const long j = v - firstLeaf;
      for (long p = leafBegin[(size_t)j]; p < leafBegin[(size_t)j + 1]; ++p) {
        const Point &pt = points[(size_t)p];
        if (pt.id < 0)
          continue;
        double d = SeedDistance(s, KvVector3(pt.c[0], pt.c[1], pt.c[2]));
        if (limited) {
          if (!(d < kLimit))
            continue;
        } else if (!(d <= DBL_MAX)) {
          d = DBL_MAX;
        }
        list.Offer(d, pt.id, p, v);
      }
      return;
    }
    long c0 = 2 * v + 1, c1 = 2 * v + 2;
    long l0 = lowest[(size_t)c0], l1 = lowest[(size_t)c1];
    double b0 = l0 != kNoEntry ? LowerBound(boxes[(size_t)c0], s) : HUGE_VAL;
    double b1 = l1 != kNoEntry ? LowerBound(boxes[(size_t)c1], s) : HUGE_VAL;
    // The nearer child first; of two equally near, the one with the lower
    // entry (so that among equal distances the lowest entries come first).
    if (b1 < b0 || (b1 == b0 && l1 < l0)) {
      std::swap(c0, c1);
      std::swap(b0, b1);
      std::swap(l0, l1);
    }
    if (l0 != kNoEntry && Reaches(l0, b0, list, limited))
      Visit(c0, s, limited, list);
    if (l1 != kNoEntry && Reaches(l1, b1, list, limited))
      Visit(c1, s, limited, list);
  }

  // Whether an entry of a node whose lowest entry left is low, none nearer
  // than b, may still be taken.  With the list full, one at the last kept
  // distance is taken only when it is a lower entry than the last kept one,
  // and b at or beyond that distance leaves no nearer one.
  static bool Reaches(long low, double b, const NearestList &list, bool limited) {
    const double bound = Bound(list, limited);
    if (b > bound)
      return false;
    return !(list.size == list.want && b >= bound && low > list.idx[(size_t)list.size - 1]);
  }
};

// Empties order and sizes for the groups of n entries, k at most each, and
// gives the number of groups the limited passes make, ceil(n / k).
inline long StartGroups(long n, long k, std::vector<long> &order, std::vector<long> &sizes) {
  const long m = n / k + (n % k ? 1 : 0);
  order.clear();
  order.reserve((size_t)n);
  sizes.clear();
  sizes.reserve((size_t)m);
  return m;
}

// Groups n entries into clusters: seeded by the lowest entry still left, each
// cluster takes the seed and its k - 1 nearest neighbours by centre
// distance, the earlier entry first on equal distances.  The first
// ceil(n / k) clusters take only neighbours closer than 1e10; entries that
// none of them reaches (far away, or with no usable centre) go into further
// clusters without that limit (a distance beyond DBL_MAX counting as
// DBL_MAX), so every entry is placed and each pass over more than k entries
// makes fewer groups than entries.  order receives the entries cluster by
// cluster (seed first, then by distance and entry), sizes the cluster sizes.
// The working arrays of GroupNearest stay from one call to the next (a
// build groups level after level, each smaller than the one before) until
// the build lets them go with ReleaseGroupNearest.
struct GroupNearestScratch {
  NearestPool tree;
  NearestList list;
  BulkVector<long> next, odd;
  long largest = 0;  // the most entries grouped since the last release
  static GroupNearestScratch &Get() {
    static thread_local GroupNearestScratch scratch;
    return scratch;
  }
};

// Lets the working arrays go when they are large.
inline void ReleaseGroupNearest() {
  GroupNearestScratch &scratch = GroupNearestScratch::Get();
  if (scratch.largest > 65536)
    scratch = GroupNearestScratch();
  scratch.largest = 0;
}

inline void GroupNearestByTree(const std::vector<KvVector3> &centres, long k,
                               std::vector<long> &order, std::vector<long> &sizes) {
  GroupNearestScratch &scratch = GroupNearestScratch::Get();
  const long n = (long)centres.size();
  const long m = StartGroups(n, k, order, sizes);
  NearestPool &tree = scratch.tree;
  tree.Build(centres);
  // next[i]: the lowest entry from i on still left (path-halved links).
  BulkVector<long> &next = scratch.next;
  next.resize((size_t)n + 1);
  for (long i = 0; i <= n; ++i)
    next[(size_t)i] = i;
  auto lowestFrom = [&next](long i) {
    while (next[(size_t)i] != i) {
      next[(size_t)i] = next[(size_t)next[(size_t)i]];
      i = next[(size_t)i];
    }
    return i;
  };
  auto isLeft = [&next](long i) { return next[(size_t)i] == i; };
  // Entries without a finite centre, lowest first: only an unlimited
  // cluster takes them, at the distance DBL_MAX.
  BulkVector<long> &odd = scratch.odd;
  odd.clear();
  for (long i = 0; i < n; ++i) {
    const KvVector3 &c = centres[i];
    if (!(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z)))
      odd.push_back(i);
  }
  size_t oddFirst = 0;
  NearestList &list = scratch.list;
  auto take = [&](long i) {
    tree.Remove(i);
    next[(size_t)i] = i + 1;
  };
  long left = n, seedFrom = 0;
  while (left > 0) {
    const bool limited = (long)sizes.size() < m;
    const long seed = lowestFrom(seedFrom);
    seedFrom = seed;
    take(seed);
    list.Reset(k - 1);
    const KvVector3 &s = centres[seed];
    if (std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z)) {
      tree.Query(s, limited, list);
      if (!limited) {
        while (oddFirst < odd.size() && !isLeft(odd[oddFirst]))
          ++oddFirst;
        long offered = 0;
        for (size_t p = oddFirst; p < odd.size() && offered < k - 1; ++p)
          if (isLeft(odd[p])) {
            list.Offer(DBL_MAX, odd[p]);
            ++offered;
          }
      }
    } else if (!limited) {
      // Every distance from this seed is infinite or not a number: the
      // lowest entries left come first.
      for (long i = lowestFrom(seed); i < n && list.size < list.want; i = lowestFrom(i + 1))
        list.Offer(DBL_MAX, i);
    }
    order.push_back(seed);
    for (long j = 0; j < list.size; ++j) {
      const long i = list.idx[(size_t)j];
      order.push_back(i);
      if (list.point[(size_t)j] >= 0)
        tree.RemoveAt(list.point[(size_t)j], list.leaf[(size_t)j]);
      else
        tree.Remove(i);
      next[(size_t)i] = i + 1;
    }
    sizes.push_back(list.size + 1);
    left -= list.size + 1;
  }
  scratch.largest = std::max(scratch.largest, n);
}

// The same groups found by scanning the entries left for each group's
// nearest: quadratic, but for the few entries of a cell's cluster far
// quicker than making the tree.  Each group starts from the seed at
// distance -1 and k - 1 free places at the limit (1e10, or infinity for the
// unlimited groups, where a distance beyond DBL_MAX or not a number counts
// as DBL_MAX); an entry is taken when its distance is below the last place's
// and goes in after every place at or below its distance, so entries at
// equal distances stay in entry order.
inline void GroupNearestFew(const std::vector<KvVector3> &centres, long k, std::vector<long> &order,
                            std::vector<long> &sizes) {
  struct Scratch {
    std::vector<long> id, at;
    std::vector<double> x, y, z, far, dist;
  };
  static thread_local Scratch scratch;
  const long n = (long)centres.size();
  const long m = StartGroups(n, k, order, sizes);
  // The entries left, lowest first, with their centres side by side.
  for (std::vector<double> *v : {&scratch.x, &scratch.y, &scratch.z, &scratch.far})
    v->resize((size_t)n + 1);
  scratch.id.resize((size_t)n);
  double *x = scratch.x.data(), *y = scratch.y.data(), *z = scratch.z.data();
  double *far = scratch.far.data();
  long *id = scratch.id.data();
  for (long i = 0; i < n; ++i) {
    id[i] = i;
    x[i] = centres[(size_t)i].x;
    y[i] = centres[(size_t)i].y;
    z[i] = centres[(size_t)i].z;
  }
  scratch.dist.resize((size_t)k);
  scratch.at.resize((size_t)k);
  double *dist = scratch.dist.data();
  long *at = scratch.at.data();
  long count = n;
  while (count > 0) {
    const bool limited = (long)sizes.size() < m;
    const double sx = x[0], sy = y[0], sz = z[0];
    // Place 0 holds the seed (at position 0); a free place has position -1.
    dist[0] = -1.0;
    at[0] = 0;
    for (long j = 1; j < k; ++j) {
      dist[j] = limited ? 1e10 : HUGE_VAL;
      at[j] = -1;
    }
    // The squared distances first (SeedDistance's operations in its order
    // up to its square root; none waits on the places), then the places.
    far[0] = -1.0;
    long p = 1;
#if defined(__SSE2__)
    const __m128d vx = _mm_set1_pd(sx), vy = _mm_set1_pd(sy), vz = _mm_set1_pd(sz);
    for (; p + 1 < count; p += 2) {
      __m128d dx = _mm_sub_pd(_mm_loadu_pd(x + p), vx);
      __m128d dy = _mm_sub_pd(_mm_loadu_pd(y + p), vy);
      __m128d dz = _mm_sub_pd(_mm_loadu_pd(z + p), vz);
      __m128d q =
          _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
      _mm_storeu_pd(far + p, q);
    }
#endif
    for (; p < count; ++p) {
      const double dx = x[p] - sx, dy = y[p] - sy, dz = z[p] - sz;
      far[p] = dx * dx + dy * dy + dz * dz;
    }
    // The square root is monotone: with every place taken, an entry whose
    // square is at or beyond the last place's has a distance at or beyond
    // it (after the clamp too) and is not taken; the root is worked out only
    // for the others.  (No entry is passed over while a place is free, or
    // when either square is not a number.)
    double lastSquare = std::nan("");
    for (p = 1; p < count; ++p) {
      const double square = far[p];
      if (square >= lastSquare)
        continue;
      double d = std::sqrt(square);
      if (!limited && !(d <= DBL_MAX))
        d = DBL_MAX;
      if (!(dist[k - 1] > d))
        continue;
      // dist[0] is -1 and d is not below 0: the walk stops at place 1.
      long j = k - 1;
      while (dist[j - 1] > d) {
        dist[j] = dist[j - 1];
        at[j] = at[j - 1];
        --j;
      }
      dist[j] = d;
      at[j] = p;
      if (at[k - 1] >= 0)
        lastSquare = far[at[k - 1]];
    }
    long size = 0;
    while (size < k && at[size] != -1) {
      order.push_back(id[at[size]]);
      ++size;
    }
    sizes.push_back(size);
    // The taken places leave the list; the rest keep their order.  (A few
    // places: sorted by insertion.)
    for (long j = 1; j < size; ++j) {
      const long v = at[j];
      long i = j;
      for (; i > 0 && at[i - 1] > v; --i)
        at[i] = at[i - 1];
      at[i] = v;
    }
    long w = 0;
    for (long j = 0; j < size; ++j) {
      const long end = j + 1 < size ? at[j + 1] : count;
      for (long q = at[j] + 1; q < end; ++q, ++w) {
        id[w] = id[q];
        x[w] = x[q];
        y[w] = y[q];
        z[w] = z[q];
      }
    }
    count = w;
  }
  if (n > 65536)
    scratch = Scratch();
}

// Entries up to which the scan is the quicker way to the groups.
constexpr long kGroupScanMost = 256;

// Groups n entries as GroupNearestByTree describes, by the scan for a few.
inline void GroupNearest(const std::vector<KvVector3> &centres, long k, std::vector<long> &order,
                         std::vector<long> &sizes) {
  if ((long)centres.size() <= kGroupScanMost)
    GroupNearestFew(centres, k, order, sizes);
  else
    GroupNearestByTree(centres, k, order, sizes);
}

}  // namespace kv_accel
