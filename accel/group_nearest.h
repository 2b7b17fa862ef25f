// Nearest-neighbour grouping of the cluster builds: entries gathered into
// clusters of up to k by the distance between their centres.  The groups
// are found with a k-d tree over the centres that entries leave as they are
// placed, so a build takes O(n log n) instead of a scan of the whole pool
// per group; the groups are the same as the scan's to the last entry.
#pragma once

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

// The distance by which a grouping ranks an entry c from a seed s.
inline double SeedDistance(const KvVector3 &s, const KvVector3 &c) {
  double dx = c.x - s.x, dy = c.y - s.y, dz = c.z - s.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The nearest entries of a grouping found so far: distance, then entry
// index, ascending; at most `want` of them.
struct NearestList {
  std::vector<double> dist;
  std::vector<long> idx;
  long want = 0, size = 0;

  void Reset(long w) {
    want = w;
    size = 0;
    dist.resize((size_t)w);
    idx.resize((size_t)w);
  }
  // Takes (d, i) when it ranks before the last kept entry or there is room.
  void Offer(double d, long i) {
    if (want == 0)
      return;
    if (size == want && !(d < dist[size - 1] || (d == dist[size - 1] && i < idx[size - 1])))
      return;
    long j = size < want ? size++ : size - 1;
    while (j > 0 && (d < dist[j - 1] || (d == dist[j - 1] && i < idx[j - 1]))) {
      dist[j] = dist[j - 1];
      idx[j] = idx[j - 1];
      --j;
    }
    dist[j] = d;
    idx[j] = i;
  }
};

// The k-d tree over the entries with finite centres.  Nodes keep their
// build-time boxes and a count of the entries still in them.
class NearestPool {
 public:
  void Build(const std::vector<KvVector3> &centres) {
    long n = (long)centres.size();
    points.clear();
    points.reserve((size_t)n);
    nodes.clear();
    for (long i = 0; i < n; ++i) {
      const KvVector3 &c = centres[i];
      if (std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z))
        points.push_back(Point{{c.x, c.y, c.z}, i, -1});
    }
    if (!points.empty()) {
      nodes.reserve(2 * (points.size() / 4 + 1));
      nodes.push_back(Node());
      BuildNode(0, 0, (long)points.size(), -1);
    }
    placeOf.assign((size_t)n, -1L);
    for (size_t p = 0; p < points.size(); ++p)
      placeOf[(size_t)points[p].id] = (long)p;
  }

  // The entry leaves the tree (no effect on an entry outside it).
  void Remove(long i) {
    const long p = placeOf[(size_t)i];
    if (p < 0)
      return;
    const long leaf = points[(size_t)p].leaf;
    for (long v = leaf; v >= 0; v = nodes[(size_t)v].parent)
      --nodes[(size_t)v].alive;
    points[(size_t)p].leaf = -1;
    placeOf[(size_t)i] = -1;
    // The lowest entry left in each node, up from the leaf while it changes.
    Node &l = nodes[(size_t)leaf];
    if (l.lowest != i)
      return;
    l.lowest = kNoEntry;
    for (long q = l.begin; q < l.end; ++q)
      if (points[(size_t)q].leaf >= 0)
        l.lowest = std::min(l.lowest, points[(size_t)q].id);
    for (long v = l.parent; v >= 0; v = nodes[(size_t)v].parent) {
      Node &u = nodes[(size_t)v];
      const long lowest =
          std::min(nodes[(size_t)u.left].lowest, nodes[(size_t)u.left + 1].lowest);
      if (lowest == u.lowest)
        break;
      u.lowest = lowest;
    }
  }

  // Offers every entry still in the tree that may rank among the list's
  // nearest from s.  Limited, only distances below kLimit count; otherwise
  // a distance beyond DBL_MAX (or not a number) counts as DBL_MAX.
  void Query(const KvVector3 &s, bool limited, NearestList &list) const {
    if (!points.empty() && list.want > 0)
      Visit(0, s, limited, list);
  }

  static constexpr double kLimit = 1e10;

 private:
  struct Point {
    double c[3];
    long id;
    long leaf;  // its leaf node; -1 once it has left
  };
  struct Node {
    double lo[3], hi[3];
    long begin, end, alive, parent, left;  // left < 0: a leaf; right is left + 1
    long lowest;                            // the lowest entry left in it (or kNoEntry)
  };
  static constexpr long kNoEntry = LONG_MAX;
  std::vector<Point> points;
  std::vector<Node> nodes;
  std::vector<long> placeOf;  // per entry, its place in points (-1: none)

  // Builds the subtree over points [begin, end) into node slot v.
  void BuildNode(long v, long begin, long end, long parent) {
    Node node;
    node.begin = begin;
    node.end = end;
    node.alive = end - begin;
    node.parent = parent;
    node.left = -1;
    node.lowest = kNoEntry;
    for (int a = 0; a < 3; ++a) {
      node.lo[a] = HUGE_VAL;
      node.hi[a] = -HUGE_VAL;
    }
    for (long p = begin; p < end; ++p)
      for (int a = 0; a < 3; ++a) {
        node.lo[a] = std::min(node.lo[a], points[(size_t)p].c[a]);
        node.hi[a] = std::max(node.hi[a], points[(size_t)p].c[a]);
      }
    if (end - begin <= 8) {
      for (long p = begin; p < end; ++p) {
        points[(size_t)p].leaf = v;
        node.lowest = std::min(node.lowest, points[(size_t)p].id);
      }
      nodes[(size_t)v] = node;
      return;
    }
    int axis = 0;
    for (int a = 1; a < 3; ++a)
      if (node.hi[a] - node.lo[a] > node.hi[axis] - node.lo[axis])
        axis = a;
    long mid = begin + (end - begin) / 2;
    std::nth_element(points.begin() + begin, points.begin() + mid, points.begin() + end,
                     [axis](const Point &x, const Point &y) { return x.c[axis] < y.c[axis]; });
    // Both children take consecutive slots.
    node.left = (long)nodes.size();
    nodes[(size_t)v] = node;
    nodes.push_back(Node());
    nodes.push_back(Node());
    BuildNode(node.left, begin, mid, v);
    BuildNode(node.left + 1, mid, end, v);
    nodes[(size_t)v].lowest =
        std::min(nodes[(size_t)node.left].lowest, nodes[(size_t)node.left + 1].lowest);
  }

  // A distance no entry in the node's box can fall below (the grouping's
  // own arithmetic is monotone in each coordinate difference), made a
  // little smaller still so a contracted multiply-add cannot beat it.
  static double LowerBound(const Node &n, const KvVector3 &s) {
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
    const Node &n = nodes[(size_t)v];
    if (n.left < 0) {
      for (long p = n.begin; p < n.end; ++p) {
        const Point &pt = points[(size_t)p];
        if (pt.leaf < 0)
          continue;
        double d = SeedDistance(s, KvVector3(pt.c[0], pt.c[1], pt.c[2]));
        if (limited) {
          if (!(d < kLimit))
            continue;
        } else if (!(d <= DBL_MAX)) {
          d = DBL_MAX;
        }
        list.Offer(d, pt.id);
      }
      return;
    }
    long c0 = n.left, c1 = n.left + 1;
    double b0 = nodes[(size_t)c0].alive ? LowerBound(nodes[(size_t)c0], s) : HUGE_VAL;
    double b1 = nodes[(size_t)c1].alive ? LowerBound(nodes[(size_t)c1], s) : HUGE_VAL;
    // The nearer child first; of two equally near, the one with the lower
    // entry (so that among equal distances the lowest entries come first).
    if (b1 < b0 || (b1 == b0 && nodes[(size_t)c1].lowest < nodes[(size_t)c0].lowest)) {
      std::swap(c0, c1);
      std::swap(b0, b1);
    }
    if (nodes[(size_t)c0].alive && Reaches(nodes[(size_t)c0], b0, list, limited))
      Visit(c0, s, limited, list);
    if (nodes[(size_t)c1].alive && Reaches(nodes[(size_t)c1], b1, list, limited))
      Visit(c1, s, limited, list);
  }

  // Whether an entry of the node, none nearer than b, may still be taken.
  // With the list full, one at the last kept distance is taken only when it
  // is a lower entry than the last kept one, and b at or beyond that
  // distance leaves no nearer one.
  static bool Reaches(const Node &node, double b, const NearestList &list, bool limited) {
    const double bound = Bound(list, limited);
    if (b > bound)
      return false;
    return !(list.size == list.want && b >= bound && node.lowest > list.idx[(size_t)list.size - 1]);
  }
};

// Groups n entries into clusters: seeded by the lowest entry still left, each
// cluster takes the seed and its k - 1 nearest neighbours by centre
// distance, the earlier entry first on equal distances.  The first
// ceil(n / k) clusters take only neighbours closer than 1e10; entries that
// none of them reaches (far away, or with no usable centre) go into further
// clusters without that limit (a distance beyond DBL_MAX counting as
// DBL_MAX), so every entry is placed and each pass over more than k entries
// makes fewer groups than entries.  order receives the entries cluster by
// cluster (seed first, then by distance and entry), sizes the cluster sizes.
inline void GroupNearestByTree(const std::vector<KvVector3> &centres, long k,
                               std::vector<long> &order, std::vector<long> &sizes) {
  struct Scratch {
    NearestPool tree;
    NearestList list;
    std::vector<long> next, odd;
  };
  static thread_local Scratch scratch;
  const long n = (long)centres.size();
  const long m = n / k + (n % k ? 1 : 0);
  order.clear();
  order.reserve((size_t)n);
  sizes.clear();
  sizes.reserve((size_t)m);
  NearestPool &tree = scratch.tree;
  tree.Build(centres);
  // next[i]: the lowest entry from i on still left (path-halved links).
  std::vector<long> &next = scratch.next;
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
  std::vector<long> &odd = scratch.odd;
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
      order.push_back(list.idx[(size_t)j]);
      take(list.idx[(size_t)j]);
    }
    sizes.push_back(list.size + 1);
    left -= list.size + 1;
  }
  if (n > 65536)
    scratch = Scratch();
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
    std::vector<long> id, idx, at;
    std::vector<double> x, y, z, far, dist;
  };
  static thread_local Scratch scratch;
  const long n = (long)centres.size();
  const long m = n / k + (n % k ? 1 : 0);
  order.clear();
  order.reserve((size_t)n);
  sizes.clear();
  sizes.reserve((size_t)m);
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
  scratch.idx.resize((size_t)k);
  scratch.at.resize((size_t)k);
  double *dist = scratch.dist.data();
  long *idx = scratch.idx.data(), *at = scratch.at.data();
  long count = n;
  while (count > 0) {
    const bool limited = (long)sizes.size() < m;
    const double sx = x[0], sy = y[0], sz = z[0];
    dist[0] = -1.0;
    idx[0] = id[0];
    at[0] = 0;
    for (long j = 1; j < k; ++j) {
      dist[j] = limited ? 1e10 : HUGE_VAL;
      idx[j] = -1;
    }
    // The distances first (SeedDistance's operations in its order; none
    // waits on the places), then the places.
    long p = 1;
#if defined(__SSE2__)
    const __m128d vx = _mm_set1_pd(sx), vy = _mm_set1_pd(sy), vz = _mm_set1_pd(sz);
    for (; p + 1 < count; p += 2) {
      __m128d dx = _mm_sub_pd(_mm_loadu_pd(x + p), vx);
      __m128d dy = _mm_sub_pd(_mm_loadu_pd(y + p), vy);
      __m128d dz = _mm_sub_pd(_mm_loadu_pd(z + p), vz);
      __m128d q =
          _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
      _mm_storeu_pd(far + p, _mm_sqrt_pd(q));
    }
#endif
    for (; p < count; ++p)
      far[p] = SeedDistance(KvVector3(sx, sy, sz), KvVector3(x[p], y[p], z[p]));
    for (p = 1; p < count; ++p) {
      double d = far[p];
      if (!limited && !(d <= DBL_MAX))
        d = DBL_MAX;
      if (!(dist[k - 1] > d))
        continue;
      // dist[0] is -1 and d is not below 0: the walk stops at place 1.
      long j = k - 1;
      while (dist[j - 1] > d) {
        dist[j] = dist[j - 1];
        idx[j] = idx[j - 1];
        at[j] = at[j - 1];
        --j;
      }
      dist[j] = d;
      idx[j] = id[p];
      at[j] = p;
    }
    long size = 0;
    while (size < k && idx[size] != -1) {
      order.push_back(idx[size]);
      ++size;
    }
    sizes.push_back(size);
    // The taken places leave the list; the rest keep their order.
    std::sort(at, at + size);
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
