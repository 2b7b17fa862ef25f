// The walks of the grid hierarchy: a ray's nearest hit through a cluster
// tree, through a grid level cell by cell, and through a grid's flat table
// (TableNearest), the last written once for every grid with the asking of
// an element node's candidates left to a policy (AskElements here; the
// mesh's own in objects/meshes/mesh_walk.cpp).  Included by the sources
// that instantiate the accelerators (through accel/accel_impl.h) and by
// those that walk a flat table with a policy of their own.
#pragma once

#include "accel/cluster_tree.h"
#include "accel/grid_accel.h"
#include "accel/grid_cells.h"
#include "accel/ray_boxes.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"

#include <cmath>

namespace {

// The hot searches live in each translation unit that walks them, so they
// call each other directly (no symbol interposition) and can be inlined.
template <class C>
inline double BoxEntry(const C *boxMin, const C *boxMax, const KvRay &ray, double tmax,
                       const KvVector3 &invDir) {
  // All three axes are worked out at once, with flags in place of early
  // returns, so the test runs without data-dependent jumps until its end;
  // the results are those of the axis-by-axis test.
  const double o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
  const double d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
  const double lo[3] = {boxMin[0], boxMin[1], boxMin[2]};
  const double hi[3] = {boxMax[0], boxMax[1], boxMax[2]};
  bool below[3], above[3];
  bool away = false, outside = false;
  double entry[3];
  for (int a = 0; a < 3; ++a) {
    below[a] = o[a] < lo[a];
    above[a] = !below[a] & (o[a] > hi[a]);
    // Outside a slab and moving away from it: a miss.
    away |= (below[a] & (d[a] < 0.0)) | (above[a] & (d[a] > 0.0));
    outside |= below[a] | above[a];
    double plane = below[a] ? lo[a] : hi[a];
    double t = (plane - o[a]) * invDir[a];
    bool crosses = (below[a] | above[a]) & !(std::fabs(d[a]) <= kv_accel::kTinyComponent);
    entry[a] = crosses ? t : -1.0;
  }
  if (away)
    return -1.0;
  if (!outside)
    return 0.0;
  int axis = 0;
  if (entry[1] > entry[axis])
    axis = 1;
  if (entry[2] > entry[axis])
    axis = 2;
  double e = entry[axis];
  if (e < 0.0 || e > tmax)
    return -1.0;
  bool beyond = false;
  for (int a = 0; a < 3; ++a) {
    double c = e * d[a] + o[a];
    beyond |= (a != axis) & ((above[a] & (c < lo[a])) | (below[a] & (c > hi[a])));
  }
  return beyond ? -1.0 : e;
}

template <class T>
inline double ClusterBoxEntry(const KvClusterTree<T> &n, const KvRay &ray, double tmax,
                              const KvVector3 &invDir) {
  return BoxEntry(n.boxMin, n.boxMax, ray, tmax, invDir);
}

// One element of a node asked on the node's record, unless it is the ray's
// last hit: a hit is copied to the caller and narrows the bound.
template <class E>
__attribute__((always_inline)) inline void AskForNearest(E *e, const void *skip, const KvRay &ray,
                                                         KvNode &record, KvNode &node, double tmin,
                                                         double &best, long &result) {
  if (kv_accel::SameElement(e, skip))
    return;
  if (KvMeet(e, ray, record, tmin, best)) {
    node = record;
    result = 1;
    best = record.distance;
  }
}

// Nearest hit among the elements of one element node, in their order.
template <class T>
inline long ElementsNearest(typename T::Element *const *objects, long count, const KvRay &ray,
                            KvNode &node, double tmin, double best) {
  // Elements may scribble on the record when they miss: only a hit is
  // copied to the caller.
  KvFreshNodeStore fresh;
  KvNode &record = fresh.Node();
  long result = 0;
  const void *skip = ray.lastHit;
  // The elements are scattered through the heap: ask for all of them at
  // once so their loads overlap instead of waiting one after another.
  for (long i = 0; i < count; ++i)
    kv_accel::PrefetchElement(objects[i]);
  for (long i = 0; i < count; ++i)
    AskForNearest(objects[i], skip, ray, record, node, tmin, best, result);
  return result;
}

template <class T>
long ClusterNearest(KvClusterTree<T> &n, const KvRay &ray, KvNode &node, double tmin, double tmax,
                    const KvVector3 &invDir) {
  if (ClusterBoxEntry(n, ray, tmax, invDir) < 0.0)
    return 0;
  double best = tmax;
  long result = 0;
  if (n.isLeaf) {
    result = ElementsNearest<T>(n.objects, n.count, ray, node, tmin, best);
  } else {
    // A child writes the caller's node only when it finds a hit within best.
    for (long i = 0; i < n.count; ++i) {
      if (n.children[i] && ClusterNearest<T>(*n.children[i], ray, node, tmin, best, invDir)) {
        result = 1;
        best = node.distance;
      }
    }
  }
  return result;
}

// Box is any node with boxMin and boxMax (the grid, the slab partition).
// p starts at the ray's origin.  The entry is the farthest of the faces
// the origin lies outside of, each reached at the distance of its plane
// from the origin, as the walk and the box tests work out every crossing:
// a point reached on the way has its coordinates rounded to their own
// size, and on an axis the ray barely moves along (a ray grazing a flat
// scene far from the origin) a step from it would put the entry off by
// that rounding over the ray's slope.  The axis of that face is put on
// its plane; the other coordinates are the origin's moved along the ray to
// the entry, never behind their near face (an axis entered a rounding
// earlier stays on its face), and a ray past a far face by then misses.
// One pass over the axes: an origin inside the box is the entry itself.
template <class Box>
inline bool GridClip(const Box &g, const double dir[3], const KvVector3 &invDir, const int step[3],
                     double p[3], double &t) {
  const double o[3] = {p[0], p[1], p[2]};
  double at[3];
  t = 0.0;
#pragma GCC unroll 3
  for (int a = 0; a < 3; ++a) {
    const double lo = kv_accel::Comp(g.boxMin, a), hi = kv_accel::Comp(g.boxMax, a);
    double d = 0.0;
    if (o[a] < lo) {
      if (step[a] != 1)
        return false;
      d = (lo - o[a]) * kv_accel::Comp(invDir, a);
    } else if (o[a] > hi) {
      if (step[a] != -1)
        return false;
      d = (hi - o[a]) * kv_accel::Comp(invDir, a);
    }
    at[a] = d;
    t = d > t ? d : t;
  }
  if (!(t > 0.0))
    return true;
#pragma GCC unroll 3
  for (int b = 0; b < 3; ++b) {
    const double lo = kv_accel::Comp(g.boxMin, b), hi = kv_accel::Comp(g.boxMax, b);
    double v = o[b] + t * dir[b];
    if (at[b] == t) {
      v = step[b] > 0 ? lo : hi;
    } else {
      if (step[b] > 0 ? v > hi : step[b] < 0 && v < lo)
        return false;
      v = v < lo ? lo : v;
      v = v > hi ? hi : v;
    }
    p[b] = v;
  }
  return true;
}

// Where a ray (its direction components dir and their steps) enters box g:
// p at parameter t. False for a ray that moves along no axis, which crosses
// no cell, and for one that misses the box.
template <class Box>
inline bool EnterBox(const Box &g, const KvRay &ray, const double dir[3], const KvVector3 &invDir,
                     const int step[3], double p[3], double &t) {
  if (!step[0] && !step[1] && !step[2])
    return false;
  p[0] = ray.origin.x;
  p[1] = ray.origin.y;
  p[2] = ray.origin.z;
  return GridClip(g, dir, invDir, step, p, t);
}

template <class T>
long GridNearest(KvGridAccel<T> &g, const KvRay &ray, KvNode &node, double tmin, double tmax,
                 const KvVector3 &invDir);

// Where a grid's walk starts its first cell's interval: at tmin when that
// lies before the grid's entry t (see TableNearest).
inline double WalkStart(double t, double tmin) { return tmin < t ? tmin : t; }
// The end of a cell's interval: the crossing at tNext, or tmax when it
// comes first or the walk leaves the grid there (left, the steps the walk
// has left on the crossing's axis, is 0).
inline double CellEnd(double tNext, double tmax, long left) {
  return tNext < tmax && left > 0 ? tNext : tmax;
}

// The ray as the walk over flat tables reads it, worked out once per ray.
struct WalkRay {
  const KvRay &ray;
  const KvVector3 &invDir;
  double dir[3];
  int step[3];
  kv_accel::BoxRay box;

  WalkRay(const KvRay &r, const KvVector3 &inv)
      : ray(r), invDir(inv), dir{r.direction.x, r.direction.y, r.direction.z} {
#pragma GCC unroll 3
    for (int a = 0; a < 3; ++a)
      step[a] = kv_accel::Step(dir[a]);
    box.Set(r, inv);
  }
};

// How the table walk asks the elements of one element node that passed
// their pre-test (mask, in the node's order; the node's pre-test blocks
// and element count come with them), on a fresh record, with the running
// best carried in and out: AskElements asks each element itself.
// The walk is written once for every grid; a grid whose elements keep a
// copy of what their first test reads beside its table gives its own
// (objects/meshes/mesh_walk.cpp), which must leave the elements, the node
// and the result exactly as this one does.  Record(g, slot, kind, entered)
// gives the record of an occupied slot as the walk reads it: the table's
// own, or a copy of it with the same values (its tree and pre-test blocks
// may be copies too).
template <class T>
struct AskElements {
  // Called with every slot the walk enters, before it reads the slot's
  // kind; what it gives is handed to Record() on the same slot (nothing to
  // read ahead here).
  __attribute__((always_inline)) unsigned Entering(long) { return 0; }
  template <class Grid>
  __attribute__((always_inline)) const auto &Record(const Grid &g, long slot, unsigned, unsigned) {
    return g.cellTable[g.cellIndex[slot]];
  }
  __attribute__((always_inline)) void Masked(typename T::Element *const *objects, const float *,
                                             long, unsigned mask, const KvRay &ray, KvNode &node,
                                             double tmin, double &best, long &result) {
    KvFreshNodeStore fresh;
    KvNode &record = fresh.Node();
    const void *skip = ray.lastHit;
    for (unsigned m = mask; m; m &= m - 1)
      kv_accel::PrefetchElement(objects[__builtin_ctz(m)]);
    for (unsigned m = mask; m; m &= m - 1)
      AskForNearest(objects[__builtin_ctz(m)], skip, ray, record, node, tmin, best, result);
  }
};

// The pre-test on the interval in of the elements of one node from boxes
// on, count of them: of the first sixteen when there are more.
__attribute__((always_inline)) inline unsigned ElementMask(const kv_accel::ElementRay &er,
                                                           const float *boxes, long count,
                                                           const kv_accel::FloatInterval &in) {
  unsigned mask = (unsigned)er.Block(boxes, in.lo, in.hi);
  if (count > 4) {
    mask |= (unsigned)er.Block(boxes + 24, in.lo, in.hi) << 4;
    if (count > 8) {
      mask |= (unsigned)er.Block(boxes + 48, in.lo, in.hi) << 8;
      if (count > 12)
        mask |= (unsigned)er.Block(boxes + 72, in.lo, in.hi) << 12;
    }
  }
  return mask;
}

// ElementsNearest behind the element node's box test, with the elements'
// pre-test boxes: the elements whose box the ray may meet within
// [tmin, best] are asked, in their order, with the same interval updates.
// The pre-test's bounds are taken at the start of each run of 16 elements,
// so it keeps every element the running best would keep.  Neither test
// has side effects, so the node's box test (gate) is only asked once an
// element passes its pre-test, before the first element is asked; when it
// fails, no element is asked, as before.  firstMask, when given, is the
// pre-test of the first run on [tmin, best], already worked out.
template <class T, class Gate>
inline long PreTestedNearest(typename T::Element *const *objects, const float *boxes, long count,
                             const kv_accel::ElementRay &er, const KvRay &ray, KvNode &node,
                             double tmin, double best, Gate gate,
                             const unsigned *firstMask = nullptr) {
  if (!boxes || !er.on || !(tmin <= best))
    return gate() ? ElementsNearest<T>(objects, count, ray, node, tmin, best) : 0;
  // The record of ElementsNearest, made fresh before the first element.
  alignas(KvNode) unsigned char store[sizeof(KvNode)];
  KvNode *record = nullptr;
  long result = 0;
  const void *skip = ray.lastHit;
  for (long base = 0; base < count; base += 16) {
    const unsigned mask =
        base == 0 && firstMask
            ? *firstMask
            : ElementMask(er, boxes + 6 * base, count - base, kv_accel::FloatInterval(tmin, best));
    if (!mask)
      continue;
    if (!record) {
      if (!gate())
        return 0;
      record = KvFreshNode(store);
    }
    for (unsigned m = mask; m; m &= m - 1)
      kv_accel::PrefetchElement(objects[base + __builtin_ctz(m)]);
    for (unsigned m = mask; m; m &= m - 1)
      AskForNearest(objects[base + __builtin_ctz(m)], skip, ray, *record, node, tmin, best, result);
  }
  return result;
}

template <class T, class Grid, class Ask>
long TableNearest(const Grid &g, const WalkRay &w, KvNode &node, double tmin, double tmax,
                  Ask &ask);
template <class T, class Grid>
inline long TableNearest(const Grid &g, const WalkRay &w, KvNode &node, double tmin, double tmax) {
  AskElements<T> ask;
  return TableNearest<T>(g, w, node, tmin, tmax, ask);
}

// A cell that is a single element node of at most eight elements, when
// some element passed the pre-test on [tmin, tmax] (mask): what
// CellNearest does on it, with that pre-test.
template <class T, class Cell, class Ask>
__attribute__((noinline)) long CellElementsNearest(const Cell &c, const WalkRay &w,
                                                   const kv_accel::ElementRay &er, KvNode &node,
                                                   double tmin, double tmax, unsigned mask,
                                                   Ask &ask) {
  // PreTestedNearest on one run of at most eight elements whose pre-test
  // (mask, not zero) is at hand, written out: the cell's box test, then the
  // elements that passed, in their order, on a fresh record.
  if (!c.boxes || !er.on || !(tmin <= tmax) || c.count > 16 || !mask) {
    auto cellBox = [&] { return !(kv_accel::BoxEntry(c.boxMin, c.boxMax, w.box, tmax) < 0.0); };
    return PreTestedNearest<T>(c.objects, c.boxes, c.count, er, w.ray, node, tmin, tmax, cellBox,
                               &mask);
  }
  if (kv_accel::BoxEntry(c.boxMin, c.boxMax, w.box, tmax) < 0.0)
    return 0;
  long result = 0;
  double best = tmax;
  ask.Masked(c.objects, c.boxes, c.count, mask, w.ray, node, tmin, best, result);
  return result;
}

// One cell of the flat table: what GridNearest does on the cell itself.
template <class T, class Cell>
__attribute__((noinline)) long CellNearest(const Cell &c, const WalkRay &w,
                                           const kv_accel::ElementRay &er, KvNode &node,
                                           double tmin, double tmax) {
  if (c.grid)
    return c.grid->cellIndex ? TableNearest<T>(*c.grid, w, node, tmin, tmax)
                             : GridNearest<T>(*c.grid, w.ray, node, tmin, tmax, w.invDir);
  auto cellBox = [&] { return !(kv_accel::BoxEntry(c.boxMin, c.boxMax, w.box, tmax) < 0.0); };
  if (c.objects)
    return PreTestedNearest<T>(c.objects, c.boxes, c.count, er, w.ray, node, tmin, tmax, cellBox);
  // A tree with inner nodes, depth first, as ClusterNearest walks it: a
  // cluster the ray misses within the running best is skipped with its
  // subtree.  A node whose pre-test box (the union of its elements') the
  // ray cannot meet within [tmin, best] holds no element that could report
  // a hit there: its subtree is skipped too, without asking its elements.
  // The cell's own box test is asked when the first element node would ask
  // an element; when it fails, nothing in the cell is asked.
  int cell = 0;  // 1 passed, -1 failed, 0 not asked yet
  // An element node with the running best: its box test (behind the cell's
  // own, asked once) gates its pre-tested elements.  False once the cell's
  // box test has failed: nothing more in the cell is asked.
  auto elementNode = [&](const auto &n, double &best, long &result) {
    const double nodeBest = best;
    auto gate = [&] {
      if (!cell)
        cell = cellBox() ? 1 : -1;
      return cell > 0 && !(kv_accel::BoxEntry(n.boxMin, n.boxMax, w.box, nodeBest) < 0.0);
    };
    if (PreTestedNearest<T>(n.objects, n.boxes, n.count, er, w.ray, node, tmin, best, gate)) {
      result = 1;
      best = node.distance;
    }
    return cell >= 0;
  };
  // (A pre-tested tree of at most 64 nodes is walked by TreeNearest.)
  const bool preTest = c.boxes && er.on && tmin <= tmax;
  int maskBlock = -1;
  unsigned mask = 15;
  double best = tmax;
  long result = 0;
  for (int i = 0; i < c.nodes;) {
    const auto &n = c.tree[i];
    if (preTest && i / 4 != maskBlock) {
      maskBlock = i / 4;
      const kv_accel::FloatInterval in(tmin, best);
      mask = (unsigned)er.Block(c.boxes + 24 * maskBlock, in.lo, in.hi);
    }
    if (!(mask >> (i % 4) & 1)) {
      i = n.next;
      continue;
    }
    if (n.count < 0) {
      i = kv_accel::BoxEntry(n.boxMin, n.boxMax, w.box, best) < 0.0 ? n.next : i + 1;
      continue;
    }
    if (!elementNode(n, best, result))
      return 0;
    ++i;
  }
  return result;
}

// CellNearest on a pre-tested cell whose record holds its tree's nodes (at
// most 64 below its root), written out in one loop: the nodes whose
// pre-test box the ray may meet within [tmin, tmax], one bit each, are
// walked from one live node to the next (a node that fails holds only
// elements that fail too, and so does its subtree; a cluster the ray misses
// within the running best skips to the first live node after its
// subtree); each element node is what PreTestedNearest does on it, with the
// gate (the cell's box test, asked once, then the node's with the best at
// the node's start) asked when some element passes its pre-test.  A node
// of more than sixteen elements, or a best that is not a number, takes
// PreTestedNearest itself.
template <class T, class Cell, class Ask>
__attribute__((noinline)) long TreeNearest(const Cell &c, const WalkRay &w,
                                           const kv_accel::ElementRay &er, KvNode &node,
                                           double tmin, double tmax, Ask &ask) {
  const kv_accel::FloatInterval in(tmin, tmax);
  unsigned long long live = 0;
  for (int b = 0; 4 * b < c.nodes; ++b)
    live |= (unsigned long long)er.Block(c.boxes + 24 * b, in.lo, in.hi) << (4 * b);
  if (c.nodes < 64)
    live &= (1ULL << c.nodes) - 1;
  double best = tmax;
  long result = 0;
  int cell = 0;  // 1 passed, -1 failed, 0 not asked yet
  while (live) {
    const int i = __builtin_ctzll(live);
    const auto &n = c.tree[i];
    if (n.count < 0) {
      if (kv_accel::BoxEntry(n.boxMin, n.boxMax, w.box, best) < 0.0)
        live &= n.next < 64 ? ~0ULL << n.next : 0;
      else
        live &= live - 1;
      continue;
    }
    live &= live - 1;
    const double nodeBest = best;
    if (!n.boxes || n.count > 16 || !(tmin <= best)) {
      auto gate = [&] {
        if (!cell)
          cell = !(kv_accel::BoxEntry(c.boxMin, c.boxMax, w.box, tmax) < 0.0) ? 1 : -1;
        return cell > 0 && !(kv_accel::BoxEntry(n.boxMin, n.boxMax, w.box, nodeBest) < 0.0);
      };
      if (PreTestedNearest<T>(n.objects, n.boxes, n.count, er, w.ray, node, tmin, best, gate)) {
        result = 1;
        best = node.distance;
      }
      if (cell < 0)
        return 0;
      continue;
    }
    const unsigned mask =
        best == tmax ? ElementMask(er, n.boxes, n.count, in)
                     : ElementMask(er, n.boxes, n.count, kv_accel::FloatInterval(tmin, best));
    if (!mask)
      continue;
    if (!cell)
      cell = !(kv_accel::BoxEntry(c.boxMin, c.boxMax, w.box, tmax) < 0.0) ? 1 : -1;
    if (cell < 0)
      return 0;
    if (kv_accel::BoxEntry(n.boxMin, n.boxMax, w.box, nodeBest) < 0.0)
      continue;
    // The record of ElementsNearest, made fresh for the node.
    ask.Masked(n.objects, n.boxes, n.count, mask, w.ray, node, tmin, best, result);
  }
  return result;
}

// ClusterNearest with the box test on the packed ray, for a root that is
// not cut.
template <class T>
long LeafNearest(const typename T::Leaf &n, const KvRay &ray, const kv_accel::BoxRay &box,
                 KvNode &node, double tmin, double tmax) {
  if (kv_accel::BoxEntry(n.boxMin, n.boxMax, box, tmax) < 0.0)
    return 0;
  if (n.isLeaf)
    return ElementsNearest<T>(n.objects, n.count, ray, node, tmin, tmax);
  double best = tmax;
  long result = 0;
  for (long i = 0; i < n.count; ++i) {
    if (n.children[i] && LeafNearest<T>(*n.children[i], ray, box, node, tmin, best)) {
      result = 1;
      best = node.distance;
    }
  }
  return result;
}

// GridNearest over a grid's flat table, the candidates asked by ask.
template <class T, class Grid, class Ask>
long TableNearest(const Grid &g, const WalkRay &w, KvNode &node, double tmin, double tmax,
                  Ask &ask) {
  double p[3], t;
  if (!EnterBox(g, w.ray, w.dir, w.invDir, w.step, p, t))
    return 0;
  kv_accel::CellWalk walk(g, w.ray.origin, p, t, w.step, w.invDir);
  kv_accel::ElementRay er;
  er.Set(w.ray, &w.invDir.x, g.tableCentre, g.tableHalfExtent);
  if (!(t <= tmax))
    return 0;
  // The first cell's interval reaches back to tmin and the last one's on
  // to tmax: the grid's entry and exit, worked out here from the ray's
  // origin, round apart from the caller's planes (a parent's walk, whose
  // neighbouring cells end and start there), and a hit on a cell plane
  // (every hit of a scene that lies in one) would fall between the two.
  // No hit lies before the entry or past the exit but by rounding, so the
  // nearest one stays the nearest.
  t = WalkStart(t, tmin);
  if (!er.on) {
    // A ray the pre-test does not cover: every occupied cell as it is.
    while (t <= tmax) {
      const int axis = walk.NextAxis();
      const double tNext = walk.tMax[axis];
      if (g.cellKind[walk.slot] != Grid::kCellEmpty &&
          CellNearest<T>(g.cellTable[g.cellIndex[walk.slot]], w, er, node, t > tmin ? t : tmin,
                         CellEnd(tNext, tmax, walk.left[axis])))
        return 1;
      t = tNext;
      if (!walk.Advance(axis))
        return 0;
    }
    return 0;
  }
  // The pre-test covers the ray, so it is finite, and every crossing
  // distance is finite or +inf and never -0: the nearest crossing is the
  // least of the three, ties to the later axis as NextAxis has them, and
  // adding 0 leaves a distance as it is.  The axis is found and the walk
  // stepped without jumps (on random rays it is a coin toss at every step)
  // and with the distances in registers.
  __m128d tx = _mm_set_sd(walk.tMax[0]), ty = _mm_set_sd(walk.tMax[1]),
          tz = _mm_set_sd(walk.tMax[2]);
  const __m128d dx = _mm_set_sd(walk.tDelta[0]), dy = _mm_set_sd(walk.tDelta[1]),
                dz = _mm_set_sd(walk.tDelta[2]);
  long slot = walk.slot;
  // The walk ends at the first cell entered beyond tmax; an empty cell
  // does nothing, so the test is made where a cell is occupied (and the
  // walk leaves the grid after a bounded number of steps either way).
  for (;;) {
    // y before x, then z before the nearer of the two, each on a tie: x
    // only when it is below both, y when below z and not above x.
    const __m128d yx = _mm_cmple_sd(ty, tx), txy = _mm_min_sd(tx, ty);
    const __m128d bz = _mm_cmple_sd(tz, txy), by = _mm_andnot_pd(bz, yx);
    const long axis = 2 * (_mm_movemask_pd(bz) & 1) + (_mm_movemask_pd(by) & 1);
    const double tNext = _mm_cvtsd_f64(_mm_min_sd(txy, tz));
    // The step's sums now, so the masks are not held through the cell.
    tx = _mm_add_sd(tx, _mm_andnot_pd(_mm_or_pd(bz, yx), dx));
    ty = _mm_add_sd(ty, _mm_and_pd(by, dy));
    tz = _mm_add_sd(tz, _mm_and_pd(bz, dz));
    const unsigned entered = ask.Entering(slot);
    const unsigned kind = g.cellKind[slot];
    // Most cells a ray crosses are empty: their step runs straight on.
    if (__builtin_expect(kind != Grid::kCellEmpty, 0)) {
      if (!(t <= tmax))
        return 0;
      // A cell of one element node of up to sixteen elements is pre-tested
      // here; it is only entered when some element may be hit.
      const auto &c = ask.Record(g, slot, kind, entered);
      const double lo = t > tmin ? t : tmin, hi = CellEnd(tNext, tmax, walk.left[axis]);
      if (kind == Grid::kCellOther || !(lo <= hi)) {
        if (CellNearest<T>(c, w, er, node, lo, hi))
          return 1;
      } else if (kind == Grid::kCellElements) {
        const kv_accel::FloatInterval in(lo, hi);
        const unsigned mask = ElementMask(er, c.boxes, c.count, in);
        if (__builtin_expect(mask != 0, 0) &&
            CellElementsNearest<T>(c, w, er, node, lo, hi, mask, ask))
          return 1;
      } else if (TreeNearest<T>(c, w, er, node, lo, hi, ask)) {
        return 1;
      }
    }
    t = tNext;
    if (--walk.left[axis] < 0)
      return 0;
    slot += walk.slotStep[axis];
  }
}

template <class T>
long GridNearest(KvGridAccel<T> &g, const KvRay &ray, KvNode &node, double tmin, double tmax,
                 const KvVector3 &invDir) {
  if (!g.cells)
    return g.leaf ? ClusterNearest<T>(*g.leaf, ray, node, tmin, tmax, invDir) : 0;
  if constexpr (!T::isMeta) {
    const typename T::Grid &flat = static_cast<const typename T::Grid &>(g);
    if (flat.cellIndex)
      return TableNearest<T>(flat, WalkRay(ray, invDir), node, tmin, tmax);
  }
  const double dir[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
  const int step[3] = {kv_accel::Step(dir[0]), kv_accel::Step(dir[1]), kv_accel::Step(dir[2])};
  double p[3], t;
  if (!EnterBox(g, ray, dir, invDir, step, p, t))
    return 0;
  kv_accel::CellWalk walk(g, ray.origin, p, t, step, invDir);
  if (!(t <= tmax))
    return 0;
  // Reaching back to tmin and on to tmax, as TableNearest does.
  t = WalkStart(t, tmin);
  while (t <= tmax) {
    int axis = walk.NextAxis();
    double tNext = walk.tMax[axis];
    if (typename T::Grid *cell = g.cells[walk.slot]) {
      if (GridNearest<T>(*cell, ray, node, t > tmin ? t : tmin,
                         CellEnd(tNext, tmax, walk.left[axis]), invDir))
        return 1;
    }
    t = tNext;
    if (!walk.Advance(axis))
      return 0;
  }
  return 0;
}

}  // namespace
