// Shared implementation of the grid accelerators and their cluster trees.
// Included only by the sources that instantiate the two twins.
#pragma once

#include "accel/cluster_tree.h"
#include "accel/group_nearest.h"
#include "accel/grid_accel.h"
#include "accel/ray_boxes.h"
#include "foundation/error.h"
#include "foundation/lock.h"
#include "scene/node.h"
#include "scene/ray.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <type_traits>
#include <vector>

namespace kv_accel {

const double kEmptyBox = 1e10;
const double kTinyComponent = 1e-8;

inline void OutOfMemory(const char *where) { KvReportError("out of memory", where, 1); }

// Whether a cluster class keeps its elements' boxes from the clustering (a
// member `kept`, see KvCSEADSLeaf).
template <class L, class = void>
struct KeepsBoxes : std::false_type {};
template <class L>
struct KeepsBoxes<L, std::void_t<decltype(std::declval<L &>().keptStore)>> : std::true_type {};

// The root cluster over every element of a list, null entries left out, its
// box grown over theirs; null (reported at `where`) when it cannot be had.
// `given`, when not null, is a malloc'd array of every element's box as its
// BoundingBox() gives it (lower and upper corner each, in list order), which
// the root takes over instead of asking the elements (it is freed when the
// cluster cannot keep it).
template <class Leaf, class List>
Leaf *RootLeaf(const List &list, const char *where, KvVector3 *given = nullptr) {
  long n = 0;
  for (long i = 0; i < list.GetSize(); ++i)
    n += list[i] != nullptr;
  Leaf *leaf = new (std::nothrow) Leaf;
  if (!leaf) {
    std::free(given);
    OutOfMemory(where);
    return nullptr;
  }
  // A count that could not be had leaves the cluster empty.
  leaf->SetObjectCount(n);
  if constexpr (KeepsBoxes<Leaf>::value) {
    if (given && n == list.GetSize() && leaf->count == n && n > 0) {
      leaf->keptStore = given;
      leaf->kept = given;
      for (long i = 0; i < n; ++i)
        leaf->objects[i] = list[i];
      leaf->GrowAll(n, [given](long j) { return given + 2 * j; });
      return leaf;
    }
  }
  std::free(given);
  // The boxes read here are kept for the cells, when there is room.
  KvVector3 *keep = nullptr;
  if constexpr (KeepsBoxes<Leaf>::value) {
    if (leaf->count > 0) {
      leaf->keptStore = keep =
          static_cast<KvVector3 *>(std::malloc(sizeof(KvVector3) * 2 * (size_t)leaf->count));
      leaf->kept = keep;
    }
  }
  for (long i = 0, j = 0; i < list.GetSize() && j < leaf->count; ++i) {
    auto *e = list[i];
    if (!e)
      continue;
    KvVector3 lo, hi;
    e->BoundingBox(lo, hi);
    if (keep) {
      keep[2 * j] = lo;
      keep[2 * j + 1] = hi;
    } else {
      leaf->Grow(lo, hi);
    }
    leaf->objects[j++] = e;
  }
  if (keep)
    leaf->GrowAll(leaf->count, [keep](long j) { return keep + 2 * j; });
  return leaf;
}

// Drops the boxes a cluster keeps for its elements (they no longer match
// its element list).
template <class Leaf>
inline void DropKeptBoxes(Leaf &leaf) {
  if constexpr (KeepsBoxes<Leaf>::value) {
    std::free(leaf.keptStore);
    leaf.keptStore = nullptr;
    leaf.kept = nullptr;
  }
}

// A coordinate clamped into the float range, so an element reaching beyond
// it (or to infinity) still has a box that holds all its finite part.
inline double ClampToFloat(double v) {
  return v < -(double)FLT_MAX ? -(double)FLT_MAX : (v > (double)FLT_MAX ? (double)FLT_MAX : v);
}

// Nearest float at or below / at or above v, so float boxes never shrink.
inline float FloatDown(double v) {
  float f = (float)v;
  if ((double)f > v)
    f = std::nextafter(f, -HUGE_VALF);
  return f;
}
inline float FloatUp(double v) {
  float f = (float)v;
  if ((double)f < v)
    f = std::nextafter(f, HUGE_VALF);
  return f;
}

// The same for a cluster box of coordinate type C: doubles are exact.
template <class C>
inline C BoxDown(double v) {
  if constexpr (std::is_same<C, float>::value)
    return FloatDown(v);
  else
    return v;
}
template <class C>
inline C BoxUp(double v) {
  if constexpr (std::is_same<C, float>::value)
    return FloatUp(v);
  else
    return v;
}

// Component a of a vector read in place (the vector's own operator[]
// chooses among x, y and z by jumps, for every read of the walk's set-up).
inline double Comp(const KvVector3 &v, int a) {
  static_assert(sizeof(KvVector3) == 3 * sizeof(double), "x, y, z side by side");
  return (&v.x)[a];
}
inline double Comp(const double *v, int a) { return v[a]; }

// Inverse direction with the guard for near-zero components; x and y are
// divided as a pair (one division for both, the same quotients).
inline void InverseDirection(const KvVector3 &d, KvVector3 &inv) {
  const __m128d q = _mm_div_pd(_mm_set1_pd(1.0), Pair(d));
  const double quotient[3] = {_mm_cvtsd_f64(q), _mm_cvtsd_f64(_mm_unpackhi_pd(q, q)), 0.0};
#pragma GCC unroll 3
  for (int a = 0; a < 3; ++a) {
    double c = Comp(d, a);
    (&inv.x)[a] = std::fabs(c) > kTinyComponent
                      ? (a < 2 ? quotient[a] : 1.0 / c)
                      : (c >= 0.0 ? 1.0 / kTinyComponent : -1.0 / kTinyComponent);
  }
}

// Sign of a direction component as a step (0 for zero and not-a-number),
// without jumps: the signs of random rays are coin tosses.
inline int Step(double c) { return (int)(c > 0.0) - (int)(c < 0.0); }

// Cell index of a fractional cell coordinate: truncated, clamped to the grid.
inline long CellIndex(double f, long r) {
  if (!(f > 0.0))
    return 0;
  if (f >= (double)(r - 1))
    return r - 1;
  return (long)f;
}

// Plane i of a grid axis (the lower face of cell i, the upper face of cell
// i - 1), worked out in one way wherever cells are made or walked.
inline double CellPlane(double boxMin, double cellSize, long i) {
  return cellSize * (double)i + boxMin;
}

// Moves a cell index, found from a fractional coordinate, until the cell's
// own planes hold v.  The fraction loses v when the grid is far wider than
// v's distance from its origin (an element reaching to the float range
// stretches a grid that far); otherwise the index is already right.
inline long CellOfPlanes(long i, double v, double boxMin, double cellSize, long r) {
  while (i > 0 && v < CellPlane(boxMin, cellSize, i))
    --i;
  while (i < r - 1 && v >= CellPlane(boxMin, cellSize, i + 1))
    ++i;
  return i;
}

// The cell of coordinate v on an axis of a grid from lo with cells of the
// given size (and its inverse): the index from the fraction, moved until
// the cell's own planes hold v.
inline long CellOf(double v, double lo, double size, double invSize, long r) {
  return CellOfPlanes(CellIndex((v - lo) * invSize, r), v, lo, size, r);
}

// Axis of the next crossing; ties go to the later axis.
inline int NextAxis(const double tMax[3]) {
  if (tMax[0] < tMax[1] && tMax[0] < tMax[2])
    return 0;
  if (tMax[1] < tMax[2])
    return 1;
  return 2;
}

inline bool SameElement(const void *element, const void *skip) { return element == skip; }

// Starts loading the first cache lines of an element (its table pointer and
// the fields its test reads first).  Only a hint: nothing is read.
inline void PrefetchElement(const void *element) {
  const char *p = static_cast<const char *>(element);
  __builtin_prefetch(p);
  __builtin_prefetch(p + 64);
  __builtin_prefetch(p + 128);
  __builtin_prefetch(p + 192);
}

// Working arrays of the clustering, kept between the groupings of a build
// (one per cell and level) instead of made for each; large ones are let go.
struct GroupScratch {
  // MakeClusters' groups; the element centres and boxes of a cluster build.
  std::vector<long> order, sizes;
  std::vector<KvVector3> centre, boxes;
  std::vector<void *> members;
  static GroupScratch &Get() {
    static thread_local GroupScratch scratch;
    return scratch;
  }
  template <class V>
  static void Trim(V &v) {
    if (v.capacity() > 65536)
      V().swap(v);
  }
};

// Groups a tree's entries by their centres (GroupNearest) and gives the tree
// one new child per group: fill(node, members, size) puts the group's entries
// into its node, which is then clipped to the tree's box; where names the
// allocation in an out-of-memory report.  Returns the number of groups.
template <class Tree, class Fill>
long MakeClusters(Tree &tree, const std::vector<KvVector3> &centre, long k, const char *where,
                  Fill fill) {
  using Leaf = typename Tree::Leaf;
  GroupScratch &scratch = GroupScratch::Get();
  std::vector<long> &order = scratch.order, &sizes = scratch.sizes;
  GroupNearest(centre, k, order, sizes);
  long m = (long)sizes.size();
  tree.SetNodeCount(m);
  long pos = 0;
  for (long g = 0; g < m; ++g) {
    Leaf *node = new (std::nothrow) Leaf;
    if (!node) {
      OutOfMemory(where);
      break;
    }
    fill(node, order.data() + pos, sizes[g]);
    pos += sizes[g];
    node->ClipTo(tree.boxMin, tree.boxMax);
    tree.children[g] = node;
  }
  scratch.Trim(order);
  scratch.Trim(sizes);
  return m;
}

// State of a 3D-DDA walk through the cells of one grid level: the slot,
// the distance at which each axis next crosses a cell plane, the distance
// between two planes of an axis, and per axis the slot change of a step and
// the steps left before the walk leaves the grid (none on an axis the ray
// does not move along).
struct CellWalk {
  long slot = 0;
  double tMax[3];
  double tDelta[3];
  long slotStep[3];
  long left[3];

  // Starts in the cell of the entry point p, reached at distance t.  The
  // values are worked out in locals and stored at the end, so the grid's
  // fields are read once (a store to the walk could otherwise change them).
  template <class Grid>
  __attribute__((always_inline))
  CellWalk(const Grid &g, const double p[3], double t, const int step[3], const KvVector3 &invDir) {
    const long r = g.resolution, stride[3] = {1, g.resolution, g.planeSize};
    double delta[3], next[3];
    long move[3], remaining[3], at = 0;
#pragma GCC unroll 3
    for (int a = 0; a < 3; ++a) {
      const double inv = Comp(invDir, a), lo = Comp(g.boxMin, a), size = Comp(g.cellSize, a);
      const double v = p[a];
      delta[a] = std::fabs(inv) * size;
      const long idx = CellOf(v, lo, size, Comp(g.invCellSize, a), r);
      // The first crossing from the plane itself, as the cells were made.
      // Moving up, the cell's upper plane and the cells above; moving down,
      // its lower plane and the cells below: picked by arithmetic, not by
      // a jump (the signs of random rays are coin tosses).
      const int s = step[a];
      const long up = s > 0;
      next[a] = (CellPlane(lo, size, idx + up) - v) * inv + t;
      remaining[a] = idx + up * (r - 1 - 2 * idx);
      if (__builtin_expect(s == 0, 0)) {
        next[a] = HUGE_VAL;  // never crosses a plane on this axis
        remaining[a] = 0;
      }
      move[a] = s * stride[a];
      at += idx * stride[a];
    }
    slot = at;
#pragma GCC unroll 3
    for (int a = 0; a < 3; ++a) {
      tMax[a] = next[a];
      tDelta[a] = delta[a];
      slotStep[a] = move[a];
      left[a] = remaining[a];
    }
  }

  // The axis whose next cell plane is nearest.
  int NextAxis() const { return kv_accel::NextAxis(tMax); }

  // Steps into the neighbouring cell across that plane; false when the walk
  // leaves the grid (or cannot move along the axis).
  bool Advance(int axis) {
    if (--left[axis] < 0)
      return false;
    slot += slotStep[axis];
    tMax[axis] += tDelta[axis];
    return true;
  }
};

}  // namespace kv_accel

// ---- cluster tree ----

template <class T>
KvClusterTree<T>::KvClusterTree()
    : isLeaf(1), sharedObjects(0), count(0), capacity(0), children(nullptr), objects(nullptr) {
  for (int a = 0; a < 3; ++a) {
    boxMin[a] = (Coordinate)kv_accel::kEmptyBox;
    boxMax[a] = (Coordinate)-kv_accel::kEmptyBox;
  }
}

template <class T>
KvClusterTree<T>::~KvClusterTree() {
  if (children) {
    for (long i = 0; i < count; ++i)
      delete children[i];
  }
  FreeArrays();
}

template <class T>
void KvClusterTree<T>::FreeArrays() {
  std::free(children);
  children = nullptr;
  if (!sharedObjects)
    std::free(objects);
  objects = nullptr;
  sharedObjects = 0;
}

template <class T>
void KvClusterTree<T>::SetObjectCount(long n) {
  FreeArrays();
  kv_accel::DropKeptBoxes(static_cast<Leaf &>(*this));
  count = capacity = 0;
  if (n > 0) {
    objects = static_cast<Element **>(std::malloc(sizeof(Element *) * (size_t)n));
    if (!objects) {
      kv_accel::OutOfMemory(T::setObjectCountWhere);
      return;
    }
  }
  count = capacity = n > 0 ? n : 0;
  for (int a = 0; a < 3; ++a) {
    boxMin[a] = (Coordinate)kv_accel::kEmptyBox;
    boxMax[a] = (Coordinate)-kv_accel::kEmptyBox;
  }
}

template <class T>
void KvClusterTree<T>::SetNodeCount(long n) {
  FreeArrays();
  count = capacity = 0;
  if (n > 0) {
    children = static_cast<Leaf **>(std::calloc((size_t)n, sizeof(Leaf *)));
    if (!children) {
      kv_accel::OutOfMemory(T::setNodeCountWhere);
      return;
    }
  }
  count = capacity = n > 0 ? n : 0;
}

template <class T>
void KvClusterTree<T>::AddObject(Element *object) {
  kv_accel::DropKeptBoxes(static_cast<Leaf &>(*this));
  if (count + 1 > capacity) {
    long grown = capacity + 10;
    Element **a = static_cast<Element **>(std::malloc(sizeof(Element *) * (size_t)grown));
    if (!a) {
      kv_accel::OutOfMemory(T::addObjectWhere);
      return;
    }
    for (long i = 0; i < count; ++i)
      a[i] = objects[i];
    if (!sharedObjects)
      std::free(objects);
    sharedObjects = 0;
    objects = a;
    capacity = grown;
  }
  objects[count++] = object;
  if (object) {
    KvVector3 lo, hi;
    object->BoundingBox(lo, hi);
    Grow(lo, hi);
  }
}

template <class T>
void KvClusterTree<T>::Grow(const KvVector3 &lo, const KvVector3 &hi) {
#pragma GCC unroll 3
  for (int a = 0; a < 3; ++a) {
    // NaN leaves the box unchanged.
    const double l = kv_accel::ClampToFloat(kv_accel::Comp(lo, a));
    const double h = kv_accel::ClampToFloat(kv_accel::Comp(hi, a));
    if (l < (double)boxMin[a])
      boxMin[a] = kv_accel::BoxDown<Coordinate>(l);
    if (h > (double)boxMax[a])
      boxMax[a] = kv_accel::BoxUp<Coordinate>(h);
  }
}

// The bounds are gathered in double precision first and rounded once: the
// clamp and the rounding move a value the same way whatever the others are,
// so the box that one Grow after another reaches has, on each side, the value
// of the rounded extreme (a value that is not a number is never taken, by
// either).  A float bound is fixed by its value unless it is zero (+0 and -0
// are equal, and which one the steps leave depends on their order): a side
// that would end at zero takes the steps one by one.
template <class T>
template <class F>
void KvClusterTree<T>::GrowAll(long n, F box) {
  if (n <= 0)
    return;
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (long j = 0; j < n; ++j) {
    const KvVector3 *b = box(j);
#pragma GCC unroll 3
    for (int a = 0; a < 3; ++a) {
      const double l = kv_accel::Comp(b[0], a), h = kv_accel::Comp(b[1], a);
      lo[a] = l < lo[a] ? l : lo[a];
      hi[a] = h > hi[a] ? h : hi[a];
    }
  }
  Coordinate newMin[3], newMax[3];
  bool zero = false;
  for (int a = 0; a < 3; ++a) {
    const double l = kv_accel::ClampToFloat(lo[a]), h = kv_accel::ClampToFloat(hi[a]);
    newMin[a] = l < (double)boxMin[a] ? kv_accel::BoxDown<Coordinate>(l) : boxMin[a];
    newMax[a] = h > (double)boxMax[a] ? kv_accel::BoxUp<Coordinate>(h) : boxMax[a];
    zero |= newMin[a] == (Coordinate)0 || newMax[a] == (Coordinate)0;
  }
  if (zero) {
    for (long j = 0; j < n; ++j) {
      const KvVector3 *b = box(j);
      Grow(b[0], b[1]);
    }
    return;
  }
  for (int a = 0; a < 3; ++a) {
    boxMin[a] = newMin[a];
    boxMax[a] = newMax[a];
  }
}

template <class T>
void KvClusterTree<T>::Grow(const Coordinate *lo, const Coordinate *hi) {
  for (int a = 0; a < 3; ++a) {
    if (lo[a] < boxMin[a])
      boxMin[a] = lo[a];
    if (hi[a] > boxMax[a])
      boxMax[a] = hi[a];
  }
}

template <class T>
void KvClusterTree<T>::ClipTo(const KvVector3 &lo, const KvVector3 &hi) {
  for (int a = 0; a < 3; ++a) {
    Coordinate l = kv_accel::BoxDown<Coordinate>(lo[a]), h = kv_accel::BoxUp<Coordinate>(hi[a]);
    if (l > boxMin[a])
      boxMin[a] = l;
    if (h < boxMax[a])
      boxMax[a] = h;
  }
}

template <class T>
void KvClusterTree<T>::ClipTo(const Coordinate *lo, const Coordinate *hi) {
  for (int a = 0; a < 3; ++a) {
    if (lo[a] > boxMin[a])
      boxMin[a] = lo[a];
    if (hi[a] < boxMax[a])
      boxMax[a] = hi[a];
  }
}

template <class T>
void KvClusterTree<T>::Build(long k) {
  long n = count;
  if (k < 1 || n < k || !isLeaf)
    return;
  isLeaf = 0;
  // Take the elements aside as the pool and read their boxes once.
  Element **pool = objects;
  objects = nullptr;
  count = capacity = 0;
  // The elements' boxes (lower and upper corner each): those kept when the
  // elements were gathered, else read here.
  const KvVector3 *box = nullptr;
  KvVector3 *oldStore = nullptr;
  if constexpr (kv_accel::KeepsBoxes<Leaf>::value) {
    Leaf &self = static_cast<Leaf &>(*this);
    box = self.kept;
    oldStore = self.keptStore;
    self.kept = nullptr;
    self.keptStore = nullptr;
  }
  // (The elements are asked before the shared working arrays are taken:
  // an element may build a structure of its own when asked.)
  std::vector<KvVector3> read;
  if (!box) {
    read.resize(2 * (size_t)n);
    for (long i = 0; i < n; ++i)
      pool[i]->BoundingBox(read[2 * i], read[2 * i + 1]);
    box = read.data();
  }
  kv_accel::GroupScratch &scratch = kv_accel::GroupScratch::Get();
  std::vector<KvVector3> &boxes = scratch.boxes, &centre = scratch.centre;
  // The boxes are kept for the cell table, group by group: in the store
  // they came in (read from a copy) when this node owns it.
  KvVector3 *keep = nullptr;
  if (box == oldStore) {
    boxes.assign(box, box + 2 * n);
    box = boxes.data();
    keep = oldStore;
    oldStore = nullptr;
  }
  centre.resize(n);
  for (long i = 0; i < n; ++i) {
    const KvVector3 &lo = box[2 * i], &hi = box[2 * i + 1];
    centre[i] = KvVector3((lo.x + hi.x) * 0.5, (lo.y + hi.y) * 0.5, (lo.z + hi.z) * 0.5);
  }
  long kept = 0;
  // The groups' elements go back into the pool's array, group by group
  // (read from a copy), which this node then keeps for them.
  std::vector<void *> &members = scratch.members;
  long placed = 0;
  if constexpr (kv_accel::KeepsBoxes<Leaf>::value) {
    Leaf &self = static_cast<Leaf &>(*this);
    if (!keep)
      keep = static_cast<KvVector3 *>(std::malloc(sizeof(KvVector3) * 2 * (size_t)n));
    self.keptStore = keep;
    members.assign(pool, pool + n);
  }
  auto fill = [&](Leaf *node, const long *member, long size) {
    if constexpr (kv_accel::KeepsBoxes<Leaf>::value) {
      // What SetObjectCount(size) leaves, on the pool's slots.
      node->SetObjectCount(0);
      node->objects = pool + placed;
      node->sharedObjects = 1;
      node->count = node->capacity = size;
      for (long j = 0; j < size; ++j)
        pool[placed + j] = static_cast<Element *>(members[member[j]]);
      placed += size;
    } else {
      node->SetObjectCount(size);
      for (long j = 0; j < size; ++j)
        node->objects[j] = pool[member[j]];
    }
    node->GrowAll(size, [box, member](long j) { return box + 2 * member[j]; });
    if constexpr (kv_accel::KeepsBoxes<Leaf>::value) {
      if (keep && node->count == size) {
        node->kept = keep + 2 * kept;
        for (long j = 0; j < size; ++j) {
          keep[2 * (kept + j)] = box[2 * member[j]];
          keep[2 * (kept + j) + 1] = box[2 * member[j] + 1];
        }
        kept += size;
      }
    }
  };
  long m = kv_accel::MakeClusters(*this, centre, k, T::setNodeCountWhere, fill);
  if constexpr (kv_accel::KeepsBoxes<Leaf>::value) {
    Leaf &self = static_cast<Leaf &>(*this);
    std::free(self.objectBlock);
    self.objectBlock = pool;
    scratch.Trim(members);
  } else {
    std::free(pool);
  }
  std::free(oldStore);
  scratch.Trim(boxes);
  scratch.Trim(centre);
  if (m > k)
    Partition(k);
  kv_accel::ReleaseGroupNearest();
}

template <class T>
void KvClusterTree<T>::Partition(long k) {
  // Groups of one would never shrink the level.
  while (!isLeaf && k >= 2) {
    long n = count;
    Leaf **pool = children;
    children = nullptr;
    count = capacity = 0;
    std::vector<KvVector3> &centre = kv_accel::GroupScratch::Get().centre;
    centre.resize(n);
    for (long i = 0; i < n; ++i) {
      const Leaf *c = pool[i];
      centre[i] = KvVector3(((double)c->boxMin[0] + c->boxMax[0]) * 0.5,
                            ((double)c->boxMin[1] + c->boxMax[1]) * 0.5,
                            ((double)c->boxMin[2] + c->boxMax[2]) * 0.5);
    }
    auto fill = [&](Leaf *node, const long *member, long size) {
      node->isLeaf = 0;
      node->SetNodeCount(size);
      for (long j = 0; j < size; ++j) {
        Leaf *child = pool[member[j]];
        node->children[j] = child;
        node->Grow(child->boxMin, child->boxMax);
      }
    };
    long m = kv_accel::MakeClusters(*this, centre, k, T::setNodeCountWhere, fill);
    std::free(pool);
    kv_accel::GroupScratch::Trim(centre);
    if (m <= k)
      break;
  }
}

namespace {

// The hot searches live in this translation unit so they call each other
// directly (no symbol interposition) and can be inlined.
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
  if (e->Intersect(ray, record, tmin, best)) {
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

}  // namespace

template <class T>
double KvClusterTree<T>::BoxEntry(const KvRay &ray, double tmax, const KvVector3 &invDir) const {
  return ClusterBoxEntry(*this, ray, tmax, invDir);
}

template <class T>
long KvClusterTree<T>::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax,
                                 const KvVector3 &invDir) {
  return ClusterNearest(*this, ray, node, tmin, tmax, invDir);
}

template <class T>
long KvClusterTree<T>::Intersect(const KvRay &ray, KvNodeStack &stack) {
  long before = stack.count;
  if (isLeaf) {
    for (long i = 0; i < count; ++i)
      objects[i]->Intersect(ray, stack);
  } else {
    for (long i = 0; i < count; ++i)
      if (children[i])
        children[i]->Intersect(ray, stack);
  }
  return stack.count - before;
}

template <class T>
void KvClusterTree<T>::Enqueue(KvPointerArray<Element *> &list) {
  if (isLeaf) {
    for (long i = 0; i < count; ++i)
      list.Add(objects[i]);
  } else {
    for (long i = 0; i < count; ++i)
      if (children[i])
        children[i]->Enqueue(list);
  }
}

// ---- grid ----

long KvGridResolution(long n, long perCell);

template <class T>
KvGridAccel<T>::KvGridAccel() : cells(nullptr), leaf(nullptr), resolution(1), planeSize(1) {}

template <class T>
KvGridAccel<T>::~KvGridAccel() {
  // The derived grid has already freed its own tables.
  DestroyCells();
}

template <class T>
void KvGridAccel<T>::Destroy() {
  if constexpr (!T::isMeta) {
    static_cast<Grid *>(this)->FreeCellTable();
    static_cast<Grid *>(this)->FreeCellPart();
  }
  DestroyCells();
}

template <class T>
void KvGridAccel<T>::DestroyCells() {
  if (cells) {
    long slots = resolution * planeSize;
    for (long s = 0; s < slots; ++s)
      delete cells[s];
    std::free(cells);
    cells = nullptr;
  }
  delete leaf;
  leaf = nullptr;
}

template <class T>
void KvGridAccel<T>::MakeCells(long r) {
  resolution = r;
  planeSize = r * r;
  double inv = 1.0 / (double)r;
  cellSize = KvVector3((boxMax.x - boxMin.x) * inv, (boxMax.y - boxMin.y) * inv,
                       (boxMax.z - boxMin.z) * inv);
  invCellSize = KvVector3(1.0 / cellSize.x, 1.0 / cellSize.y, 1.0 / cellSize.z);
  cells = static_cast<Grid **>(std::calloc((size_t)(r * planeSize), sizeof(Grid *)));
  if (!cells)
    kv_accel::OutOfMemory(T::gridWhere);
}

template <class T>
template <class Visit>
void KvGridAccel<T>::ForCells(Element *object, const KvVector3 &omin, const KvVector3 &omax,
                              Visit visit) {
  const long r = resolution;
  long lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    double fl = (omin[a] - boxMin[a]) * invCellSize[a];
    double fh = (omax[a] - boxMin[a]) * invCellSize[a];
    // Truncation toward zero; a bound that is not a number spans the axis.
    if (!(fl > 0.0))
      lo[a] = 0;
    else if (fl >= (double)r)
      lo[a] = r;
    else
      lo[a] = (long)fl;
    if (!(fh < (double)r))
      hi[a] = r - 1;
    else if (fh <= -1.0)
      hi[a] = -1;
    else
      hi[a] = (long)fh;
    // Widen the range to every cell whose planes the box reaches into: the
    // fractions lose the box when the grid is far wider than the box's
    // distance from its origin (see CellOfPlanes).
    while (lo[a] > 0 && omin[a] < kv_accel::CellPlane(boxMin[a], cellSize[a], lo[a]))
      --lo[a];
    while (hi[a] < r - 1 && omax[a] > kv_accel::CellPlane(boxMin[a], cellSize[a], hi[a] + 1))
      ++hi[a];
  }
  for (long ix = lo[0]; ix <= hi[0]; ++ix) {
    for (long iy = lo[1]; iy <= hi[1]; ++iy) {
      for (long iz = lo[2]; iz <= hi[2]; ++iz) {
        KvVector3 cmin(kv_accel::CellPlane(boxMin.x, cellSize.x, ix),
                       kv_accel::CellPlane(boxMin.y, cellSize.y, iy),
                       kv_accel::CellPlane(boxMin.z, cellSize.z, iz));
        KvVector3 cmax(kv_accel::CellPlane(boxMin.x, cellSize.x, ix + 1),
                       kv_accel::CellPlane(boxMin.y, cellSize.y, iy + 1),
                       kv_accel::CellPlane(boxMin.z, cellSize.z, iz + 1));
        if (!object->IntersectBox(cmin, cmax))
          continue;
        if (!visit(ix + iy * r + iz * planeSize, cmin, cmax))
          return;
      }
    }
  }
}

template <class T>
void KvGridAccel<T>::Distribute(Element *object) {
  KvVector3 omin, omax;
  object->BoundingBox(omin, omax);
  ForCells(object, omin, omax, [&](long slot, const KvVector3 &cmin, const KvVector3 &cmax) {
    Grid *cell = cells[slot];
    if (!cell) {
      cell = new (std::nothrow) Grid;
      if (!cell) {
        kv_accel::OutOfMemory(T::gridWhere);
        return false;
      }
      cell->boxMin = cmin;
      cell->boxMax = cmax;
      cells[slot] = cell;
    }
    if (!cell->leaf) {
      cell->leaf = new (std::nothrow) Leaf;
      if (!cell->leaf) {
        kv_accel::OutOfMemory(T::addObjectWhere);
        return false;
      }
    }
    cell->leaf->AddObject(object);
    return true;
  });
}

template <class T>
template <class Tick>
void KvGridAccel<T>::DistributeAll(Tick tick) {
  const long n = leaf->count;
  if constexpr (!kv_accel::KeepsBoxes<Leaf>::value) {
    for (long i = 0; i < n; ++i) {
      Distribute(leaf->objects[i]);
      tick(i);
    }
  } else {
    // The cells each element meets, in element order, from the boxes the
    // node keeps (or reads them); then each cell's element array and boxes
    // made at their final size and filled in that order.  The cells and
    // their clusters end as one element at a time would leave them
    // (capacities in steps of ten included).
    struct Entry {
      long slot;
      long element;
    };
    const long slots = resolution * planeSize;
    std::vector<Entry> entries;
    entries.reserve(2 * (size_t)n);
    std::vector<long> sizes((size_t)slots, 0);
    const KvVector3 *kept = leaf->kept;
    for (long i = 0; i < n; ++i) {
      Element *e = leaf->objects[i];
      KvVector3 omin, omax;
      if (kept) {
        omin = kept[2 * i];
        omax = kept[2 * i + 1];
      } else {
        e->BoundingBox(omin, omax);
      }
      ForCells(e, omin, omax, [&](long slot, const KvVector3 &, const KvVector3 &) {
        entries.push_back(Entry{slot, i});
        ++sizes[slot];
        return true;
      });
      tick(i);
    }
    // The cell of slot s with its cluster, room for its elements and a
    // store for their boxes; null (reported) when an allocation fails.
    auto newCell = [&](long s) -> Leaf * {
      Grid *cell = new (std::nothrow) Grid;
      if (!cell) {
        kv_accel::OutOfMemory(T::gridWhere);
        return nullptr;
      }
      const long r = resolution, ix = s % r, iy = (s / r) % r, iz = s / planeSize;
      cell->boxMin = KvVector3(kv_accel::CellPlane(boxMin.x, cellSize.x, ix),
                               kv_accel::CellPlane(boxMin.y, cellSize.y, iy),
                               kv_accel::CellPlane(boxMin.z, cellSize.z, iz));
      cell->boxMax = KvVector3(kv_accel::CellPlane(boxMin.x, cellSize.x, ix + 1),
                               kv_accel::CellPlane(boxMin.y, cellSize.y, iy + 1),
                               kv_accel::CellPlane(boxMin.z, cellSize.z, iz + 1));
      cells[s] = cell;
      Leaf *l = cell->leaf = new (std::nothrow) Leaf;
      if (!l) {
        kv_accel::OutOfMemory(T::addObjectWhere);
        return nullptr;
      }
      const long size = sizes[s], room = (size + 9) / 10 * 10;
      l->objects = static_cast<Element **>(std::malloc(sizeof(Element *) * (size_t)room));
      if (!l->objects) {
        kv_accel::OutOfMemory(T::addObjectWhere);
        return nullptr;
      }
      l->capacity = room;
      l->keptStore = static_cast<KvVector3 *>(std::malloc(sizeof(KvVector3) * 2 * (size_t)size));
      l->kept = l->keptStore;
      return l;
    };
    if (kept) {
      // From the kept boxes: the cells and their arrays made first, in slot
      // order, then filled from the entries as they come (each cell's
      // elements in element order, as the sorted entries below give them),
      // which reads the elements and boxes in their order instead of
      // gathering them cell by cell; then each cell's box.
      for (long s = 0; s < slots; ++s)
        if (sizes[s] && !newCell(s))
          break;
      // (A cell an allocation failed for keeps no element, as before.)  The
      // clusters by slot, side by side, so the fill need not read the cells.
      std::vector<Leaf *> leafOf((size_t)slots, nullptr);
      for (long s = 0; s < slots; ++s)
        if (sizes[s] && cells[s] && cells[s]->leaf && cells[s]->leaf->objects)
          leafOf[s] = cells[s]->leaf;
      for (const Entry &en : entries) {
        Leaf *l = leafOf[en.slot];
        if (!l)
          continue;
        const long j = l->count++, e = en.element;
        l->objects[j] = leaf->objects[e];
        if (KvVector3 *store = l->keptStore) {
          store[2 * j] = kept[2 * e];
          store[2 * j + 1] = kept[2 * e + 1];
        } else {
          l->Grow(kept[2 * e], kept[2 * e + 1]);
        }
      }
      for (long s = 0; s < slots; ++s) {
        Leaf *l = leafOf[s];
        if (l && l->keptStore) {
          const KvVector3 *store = l->keptStore;
          l->GrowAll(l->count, [store](long j) { return store + 2 * j; });
        }
      }
      return;
    }
    // The entries sorted by cell, each cell's in element order.
    std::vector<long> next((size_t)slots), order(entries.size());
    for (long s = 0, at = 0; s < slots; ++s) {
      next[s] = at;
      at += sizes[s];
    }
    for (const Entry &en : entries)
      order[next[en.slot]++] = en.element;
    for (long s = 0, at = 0; s < slots; at += sizes[s++]) {
      if (!sizes[s])
        continue;
      Leaf *l = newCell(s);
      if (!l)
        break;
      const long size = sizes[s];
      KvVector3 *store = l->keptStore;
      for (long j = 0; j < size; ++j) {
        const long e = order[at + j];
        KvVector3 omin, omax;
        if (kept) {
          omin = kept[2 * e];
          omax = kept[2 * e + 1];
        } else {
          leaf->objects[e]->BoundingBox(omin, omax);
        }
        if (store) {
          store[2 * j] = omin;
          store[2 * j + 1] = omax;
        } else {
          l->Grow(omin, omax);
        }
        l->objects[j] = leaf->objects[e];
      }
      if (store)
        l->GrowAll(size, [store](long j) { return store + 2 * j; });
      l->count = size;
    }
  }
}

namespace kv_accel {

// Progress lines of a root build, at most one every ten seconds.
inline std::time_t WallClock() { return std::time(nullptr); }

struct Progress {
  using Clock = std::time_t (*)();
  bool on;
  std::time_t start, last;
  Clock clock;

  explicit Progress(bool enabled, const char *first = "00:00:00 - CSEADS 0/100",
                    Clock source = &WallClock)
      : on(enabled), start(0), last(0), clock(source) {
    if (!on)
      return;
    start = last = clock();
    KvStreamLocker.Lock();
    std::fprintf(stderr, "%s", first);
    std::fflush(stderr);
    KvStreamLocker.UnLock();
  }
  long Elapsed(std::time_t now) const { return (long)std::difftime(now, start); }
  // True (with the elapsed seconds) when a line is due.
  bool Due(long &elapsed) {
    if (!on)
      return false;
    std::time_t now = clock();
    if ((long)std::difftime(now, last) > 9) {
      elapsed = Elapsed(now);
      last = now;
      return true;
    }
    return false;
  }
  template <class... A>
  void Line(const char *format, long elapsed, A... args) {
    KvStreamLocker.Lock();
    std::fprintf(stderr, format, (int)(elapsed / 3600), (int)((elapsed % 3600) / 60),
                 (int)(elapsed % 60), args...);
    std::fflush(stderr);
    KvStreamLocker.UnLock();
  }
};

}  // namespace kv_accel

template <class T>
void KvGridAccel<T>::BuildRoot(KvScene *scene, KvPointerArray<Element *> &list, long minResolution,
                               long perCell, long maxDepth, bool verbose, KvVector3 *boxes) {
  if constexpr (!T::isMeta) {
    Grid::boxCount = 0;
    Grid::depthReached = 0;
  }
  Destroy();
  if (perCell < 1)
    perCell = 1;
  // Root cluster over every element (null entries are skipped), and its box.
  leaf = kv_accel::RootLeaf<Leaf>(list, T::gridWhere, boxes);
  if (!leaf)
    return;
  const long n = leaf->count;
  for (int a = 0; a < 3; ++a) {
    boxMin[a] = leaf->boxMin[a];
    boxMax[a] = leaf->boxMax[a];
    double pad = 1e-6 * (boxMax[a] - boxMin[a]);
    if (pad < 1e-6)
      pad = 1e-6;
    boxMin[a] -= pad;
    boxMax[a] += pad;
  }
  long res = KvGridResolution(n, perCell);
  if (n <= perCell || maxDepth < 1) {
    leaf->Build(T::clusterSize);
    return;
  }
  MakeCells(minResolution > res ? minResolution : res);
  if (!cells)
    return;
  if constexpr (!T::isMeta)
    static_cast<Grid *>(this)->SetTableFrame();
  const long slots = resolution * planeSize;
  kv_accel::Progress progress(T::isMeta ? verbose : true);
  long elapsed = 0;
  DistributeAll([&](long i) {
    if (progress.Due(elapsed))
      progress.Line("\r%02d:%02d:%02d - CSEADS %ld/100", elapsed, (i * 100) / n);
  });
  delete leaf;
  leaf = nullptr;
  for (long s = 0; s < slots; ++s) {
    if (cells[s]) {
      if constexpr (!T::isMeta)
        cells[s]->tableOwner = static_cast<Grid *>(this);
      cells[s]->Build(scene, minResolution, perCell, maxDepth, 1, n, n);
    }
    if (progress.Due(elapsed)) {
      if constexpr (T::isMeta)
        progress.Line("\r%02d:%02d:%02d - CSEADS %ld/100 - size %ld", elapsed, (s * 100) / slots,
                      static_cast<Grid *>(this)->GetSize());
      else
        progress.Line("\r%02d:%02d:%02d - CSEADS %ld/100 - boxes %ld - depth %ld", elapsed,
                      (s * 100) / slots, Grid::boxCount, Grid::depthReached);
    }
  }
  if constexpr (!T::isMeta) {
    static_cast<Grid *>(this)->MakeCellTable();
    static_cast<Grid *>(this)->MakeWholeSet();
  }
  if (progress.on) {
    elapsed = progress.Elapsed(std::time(nullptr));
    if constexpr (T::isMeta)
      progress.Line("\r%02d:%02d:%02d - CSEADS 100/100 - size %ld - objects %ld\n", elapsed,
                    static_cast<Grid *>(this)->GetSize(), n);
    else
      progress.Line("\r%02d:%02d:%02d - CSEADS 100/100 - boxes %ld - depth %ld - objects %ld\n",
                    elapsed, Grid::boxCount, Grid::depthReached, n);
  }
}

template <class T>
void KvGridAccel<T>::Build(KvScene *scene, long minResolution, long perCell, long maxDepth,
                           long depth, long a, long b) {
  if (perCell < 1)
    perCell = 1;
  long n = leaf ? leaf->count : 0;
  long res = KvGridResolution(n, perCell);
  if constexpr (!T::isMeta) {
    Grid::boxCount += 1;
    if (depth > Grid::depthReached)
      Grid::depthReached = depth;
  }
  if (res >= minResolution && n > perCell && depth < maxDepth) {
    MakeCells(res);
    if (!cells)
      return;
    if constexpr (!T::isMeta)
      static_cast<Grid *>(this)->SetTableFrame();
    DistributeAll([](long) {});
    delete leaf;
    leaf = nullptr;
    const long slots = resolution * planeSize;
    for (long s = 0; s < slots; ++s) {
      if (!cells[s])
        continue;
      if constexpr (!T::isMeta)
        cells[s]->tableOwner = static_cast<Grid *>(this);
      cells[s]->Build(scene, minResolution, perCell, maxDepth, depth + 1, a, b);
    }
    if constexpr (!T::isMeta)
      static_cast<Grid *>(this)->MakeCellTable();
  } else if (leaf) {
    leaf->ClipTo(boxMin, boxMax);
    leaf->Build(T::clusterSize);
    // The cell's record for its parent's table, while its tree is in the
    // cache.
    if constexpr (!T::isMeta) {
      Grid &self = static_cast<Grid &>(*this);
      if (self.tableOwner)
        self.MakeCellPart(*self.tableOwner);
    }
  }
}

namespace {

// Box is any node with boxMin and boxMax (the grid, the slab partition).
template <class Box>
inline bool GridClip(const Box &g, const double dir[3], const KvVector3 &invDir, const int step[3],
                     double p[3], double &t) {
  t = 0.0;
  // Each pass puts at least one more axis on a face; a settled pass ends it.
  for (int pass = 0; pass < 8; ++pass) {
    bool moved = false;
#pragma GCC unroll 3
    for (int a = 0; a < 3; ++a) {
      double plane;
      const double lo = kv_accel::Comp(g.boxMin, a), hi = kv_accel::Comp(g.boxMax, a);
      if (p[a] < lo) {
        if (step[a] != 1)
          return false;
        plane = lo;
      } else if (p[a] > hi) {
        if (step[a] != -1)
          return false;
        plane = hi;
      } else {
        continue;
      }
      double dt = (plane - p[a]) * kv_accel::Comp(invDir, a);
#pragma GCC unroll 3
      for (int b = 0; b < 3; ++b)
        if (b != a)
          p[b] += dt * dir[b];
      p[a] = plane;
      t += dt;
      moved = true;
    }
    if (!moved)
      return true;
  }
  return false;
}

template <class T>
long GridNearest(KvGridAccel<T> &g, const KvRay &ray, KvNode &node, double tmin, double tmax,
                 const KvVector3 &invDir);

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
  const kv_accel::ElementRay &r = er;
  for (long base = 0; base < count; base += 16) {
    unsigned mask;
    const kv_accel::FloatInterval in(tmin, best);
    const float *block = boxes + 6 * base;
    if (base == 0 && firstMask) {
      mask = *firstMask;
    } else {
      mask = (unsigned)r.Block(block, in.lo, in.hi);
      const long rest = count - base;
      if (rest > 4) {
        mask |= (unsigned)r.Block(block + 24, in.lo, in.hi) << 4;
        if (rest > 8) {
          mask |= (unsigned)r.Block(block + 48, in.lo, in.hi) << 8;
          if (rest > 12)
            mask |= (unsigned)r.Block(block + 72, in.lo, in.hi) << 12;
        }
      }
    }
    if (!mask)
      continue;
    if (!record) {
      if (!gate())
        return 0;
      record = KvFreshNode(store);
    }
    for (unsigned m = mask; m; m &= m - 1)
      kv_accel::PrefetchElement(objects[base + __builtin_ctz(m)]);
    for (unsigned m = mask; m; m &= m - 1) {
      typename T::Element *e = objects[base + __builtin_ctz(m)];
      if (kv_accel::SameElement(e, skip))
        continue;
      if (e->Intersect(ray, *record, tmin, best)) {
        node = *record;
        result = 1;
        best = record->distance;
      }
    }
  }
  return result;
}

template <class T>
long GridNearest(KvGridAccel<T> &g, const KvRay &ray, KvNode &node, double tmin, double tmax,
                 const KvVector3 &invDir);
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

// The pre-test of up to sixteen elements of one node on the interval in.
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
  // A ray that moves along no axis crosses no cell.
  if (!w.step[0] && !w.step[1] && !w.step[2])
    return 0;
  double p[3] = {w.ray.origin.x, w.ray.origin.y, w.ray.origin.z};
  double t;
  if (!GridClip(g, w.dir, w.invDir, w.step, p, t))
    return 0;
  kv_accel::CellWalk walk(g, p, t, w.step, w.invDir);
  kv_accel::ElementRay er;
  er.Set(w.ray, &w.invDir.x, g.tableCentre, g.tableHalfExtent);
  if (!er.on) {
    // A ray the pre-test does not cover: every occupied cell as it is.
    while (t <= tmax) {
      const int axis = walk.NextAxis();
      const double tNext = walk.tMax[axis];
      if (g.cellKind[walk.slot] != Grid::kCellEmpty &&
          CellNearest<T>(g.cellTable[g.cellIndex[walk.slot]], w, er, node, t > tmin ? t : tmin,
                         tNext < tmax ? tNext : tmax))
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
      const double lo = t > tmin ? t : tmin, hi = tNext < tmax ? tNext : tmax;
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

// One axis a ray moves along, for a whole-set hit at distance best: the
// hit's coordinate p, the cell i it lies in and the ray's exit tOut from
// it; true when the coordinate lies in the grid and clear of the cell's
// planes (see WholeNearest).  Without jumps: on random rays each test is a
// coin toss.
template <class Grid>
__attribute__((always_inline)) inline bool WholeAxisCell(const Grid &g, int a, double o, double d,
                                                         double iv, double best, double margin,
                                                         double &p, long &i, double &tOut) {
  const double lo = kv_accel::Comp(g.boxMin, a), size = kv_accel::Comp(g.cellSize, a);
  p = o + d * best;
  const double f = (p - lo) * kv_accel::Comp(g.invCellSize, a);
  const bool inside = (f >= 0.0) & (f < (double)g.resolution);
  // Outside the grid the cell is never used (the answer is the walk's); 0
  // keeps the conversion defined.
  i = (long)(inside ? f : 0.0);
  const __m128d t0 = _mm_set_sd((kv_accel::CellPlane(lo, size, i) - o) * iv);
  const __m128d t1 = _mm_set_sd((kv_accel::CellPlane(lo, size, i + 1) - o) * iv);
  // t0 < t1 ? t0 : t1 and t0 < t1 ? t1 : t0, as minsd and maxsd have them.
  const double tIn = _mm_cvtsd_f64(_mm_min_sd(t0, t1));
  tOut = _mm_cvtsd_f64(_mm_max_sd(t1, t0));
  return inside & (best - tIn > margin) & (tOut - best > margin);
}

// The cell of a whole-set hit at distance best along the ray, for rays
// with a zero direction component: false unless the point lies clear
// inside one cell (see WholeNearest); the cell's exit bounds cellEnd.
template <class Grid>
bool WholeCellOf(const Grid &g, const double o[3], const double d[3], const KvVector3 &inv,
                 double best, double margin, double &cellEnd, long at[3]) {
  const long r = g.resolution;
  for (int a = 0; a < 3; ++a) {
    const double lo = kv_accel::Comp(g.boxMin, a), size = kv_accel::Comp(g.cellSize, a);
    if (d[a] == 0.0) {
      // The walk's own cell on an axis it does not move along.
      if (!(o[a] >= lo && o[a] <= kv_accel::Comp(g.boxMax, a)))
        return false;
      at[a] = kv_accel::CellOf(o[a], lo, size, kv_accel::Comp(g.invCellSize, a), r);
      continue;
    }
    double p, tOut;
    if (!WholeAxisCell(g, a, o[a], d[a], kv_accel::Comp(inv, a), best, margin, p, at[a], tOut))
      return false;
    cellEnd = tOut < cellEnd ? tOut : cellEnd;
  }
  return true;
}

// True when the point p (the ray's point at distance best, worked out as
// o + d * best on each axis) lies inside the box lo..hi clear of its faces
// by more than the rounding of a box entry test: then the entry test of
// the ray into any box holding lo..hi passes with best as its bound, for a
// ray whose every direction component exceeds 1e-8 in size (see
// kv_accel::BoxEntry).  On an axis where the origin lies below the box the
// ray moves up (a ray moving down from below stays below), so it crosses
// the lower face at no more than best as long as p is above that face by
// 5.1 u (|o| + |p|) (u = 2^-53: the rounding of p, of the difference, of
// the inverse and of the product); at the entry distance, no later than
// best, the point on every other axis lies between that axis' near face
// and p, so no face is passed.  Likewise above, and an origin inside the
// box passes at once.  The clearance asked, 1e-14 (|o| + |p|) and 1e-300
// for values near the smallest, is far above that.
inline bool WholeClearInside(const float lo[3], const float hi[3], __m128d p01, __m128d p2,
                             __m128d o01, __m128d o2) {
  const __m128d sign = _mm_set1_pd(-0.0), rel = _mm_set1_pd(1e-14), tiny = _mm_set1_pd(1e-300);
  const __m128d m01 = _mm_add_pd(
      _mm_mul_pd(_mm_add_pd(_mm_andnot_pd(sign, o01), _mm_andnot_pd(sign, p01)), rel), tiny);
  const __m128d m2 = _mm_add_sd(
      _mm_mul_sd(_mm_add_sd(_mm_andnot_pd(sign, o2), _mm_andnot_pd(sign, p2)), rel), tiny);
  const __m128d lo01 = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64((const __m128i *)lo)));
  const __m128d hi01 = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64((const __m128i *)hi)));
  const __m128d lo2 = _mm_cvtss_sd(_mm_setzero_pd(), _mm_load_ss(lo + 2));
  const __m128d hi2 = _mm_cvtss_sd(_mm_setzero_pd(), _mm_load_ss(hi + 2));
  const __m128d in01 = _mm_and_pd(_mm_cmpge_pd(_mm_sub_pd(p01, lo01), m01),
                                  _mm_cmpge_pd(_mm_sub_pd(hi01, p01), m01));
  const __m128d in2 = _mm_and_pd(_mm_cmpge_sd(_mm_sub_sd(p2, lo2), m2),
                                 _mm_cmpge_sd(_mm_sub_sd(hi2, p2), m2));
  return (_mm_movemask_pd(in01) & 3) == 3 && (_mm_movemask_pd(in2) & 1);
}

// True when the ray's points at 0 and at t both lie inside a whole set's
// ball (KvCSEADS::WholeSet::Ball), and |d|^2 lies in the range the ball
// answers for: the sphere then has no surface point on the ray from
// 0 (at or before tmin) to t, and its own test asked up to t rejects (see
// KvCSEADS::MakeWholeBalls).  Values that are not numbers fail.
// Out of line, and reading the ray where it lies: the ask loop keeps its
// registers for the common elements.
template <class Ball>
__attribute__((noinline)) bool WholeBallHolds(const Ball &b, const KvRay &ray, double t) {
  const double o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
  const double d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
  const double a = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // Both points at once, (o - c) + d * (0, t) on each axis.
  const __m128d at = _mm_set_pd(t, 0.0);
  auto axis = [&](int k) {
    const __m128d v =
        _mm_add_pd(_mm_set1_pd(o[k] - b.centre[k]), _mm_mul_pd(_mm_set1_pd(d[k]), at));
    return _mm_mul_pd(v, v);
  };
  const __m128d s = _mm_add_pd(_mm_add_pd(axis(0), axis(1)), axis(2));
  return (_mm_movemask_pd(_mm_cmple_pd(s, _mm_set1_pd(b.radius2))) == 3) & (a >= b.aLo) &
         (a <= b.aHi);
}

// The most pre-test blocks of a whole set that WholeNearest tests without
// their groups.
constexpr int kWholeBlocksAllTested = 8;

// The nearest hit of a ray through a root table with a whole set (see
// KvCSEADS::WholeSet), worked out from the set's elements without the
// walk; -1 when the walk must answer.
//
// Why the answer is the walk's, to the last bit of the record:
// - Each element reports the first of a fixed set of distances that lies
//   in its interval, with a record filled from that distance alone
//   (KvObject::FirstHitFields).  Asked on [tmin, L] it gives its first
//   hit h >= tmin; on any interval within [tmin, L] it reports nothing
//   before h, and on one that holds h, h itself in the same bits.
// - The walk asks an element only when its pre-test passes on a part of
//   [tmin, tmax], with the table's element ray; an element's pre-test box
//   here joins its boxes of every cell, and the pre-test can only fail on
//   a narrower interval.  No element passing on [tmin, tmax] (the ray's
//   last hit left out, which the walk never asks): the walk finds nothing.
//   Likewise an element whose entry lies beyond the running best has no
//   hit up to it.  Every other element is asked here on [tmin, best].
// - The least hit t found so far is the walk's answer when no other
//   element reports t too (a tie: the walk's order decides, so the walk
//   answers), when the ray's point at t lies clear inside one cell (the
//   planes' crossings at least 1e-9 of the ray's reach in the grid away:
//   far beyond the rounding of the walk's own crossings, so the walk takes
//   that cell with t inside its interval), when that cell holds the
//   element, and when its box tests on the way to the element (the cell's,
//   its inner nodes', its node's, which the walk asks with a bound of t or
//   more) pass with t itself.  The walk then reaches the cell (any hit
//   before it would be an element's hit before t), asks the element on an
//   interval holding t and reports t from it (any element asked there
//   reports t or later: a report before t is a hit before t).
// - The walk fills one record per element node, asking its elements in
//   order; one asked before ours that hits leaves its fields in the
//   record, and ours overwrites only those it writes.  So none of those
//   that write a field ours does not may hit in the cell: each that passed
//   the pre-test has shown here that it has no hit up to the cell's end,
//   or is asked up to it; a hit sends the ray to the walk.
template <class T, class Grid>
long WholeNearest(const Grid &g, const KvRay &ray, const KvVector3 &inv, KvNode &node, double tmin,
                  double tmax) {
  const auto &ws = g.whole;
  const double o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
  const double d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
  if (!(tmin >= 0.0) || !(tmin <= tmax) || (d[0] == 0.0 && d[1] == 0.0 && d[2] == 0.0))
    return -1;
  kv_accel::ElementRay er;
  er.Set(ray, &inv.x, g.tableCentre, g.tableHalfExtent);
  if (!er.on)
    return -1;
  const kv_accel::FloatInterval in(tmin, tmax);
  // The ray's last hit is never asked.  No element of the set is null: a
  // ray without a last hit skips none.
  const void *skip = ray.lastHit;
  unsigned long long skipped = 0;
  if (!skip) {
    // Nothing to leave out.
  } else if (ws.skipSlots) {
    const auto &a = ws.skipSlots[ws.SkipIndex(skip, 0)], &b = ws.skipSlots[ws.SkipIndex(skip, 1)];
    skipped = (a.element == skip ? a.bit : 0ULL) | (b.element == skip ? b.bit : 0ULL);
  } else {
    for (int i = 0; i < ws.count; ++i)
      if (kv_accel::SameElement(ws.objects[i], skip))
        skipped |= 1ULL << i;
  }
  // The candidates (live), each with its entry: the blocks whose joined
  // box passes, then their elements that pass (an element's box lies in
  // its block's, so the joined box passes whenever one of the block's
  // does), but for the ray's last hit.
  alignas(16) float enter[64];
  unsigned long long live = 0, asked = 0;
  // The count is not negative (at most 64): divided unsigned, as a shift.
  const int blocks = (int)(((unsigned)ws.count + 3) / 4);
  // One block's elements that pass; those whose entry lies beyond tmax are
  // not asked (a live entry is a number).
  auto block = [&](int b) {
    __m128 en, ex;
    const unsigned m = (unsigned)er.Block(ws.blocks + 24 * b, in.lo, in.hi, en, ex);
    _mm_store_ps(enter + 4 * b, en);
    live |= (unsigned long long)m << (4 * b);
    asked |= (unsigned long long)(m & (unsigned)_mm_movemask_ps(_mm_cmple_ps(en, in.hi)))
             << (4 * b);
  };
  // A set of a few blocks tests them all: the loop then runs the same
  // count for every ray, where the blocks that pass vary from ray to ray.
  // A block whose group fails has no element that passes (an element's box
  // lies in its group's), so either way gives the same candidates.
  // Larger sets test the groups first, then the blocks of all that pass in
  // one loop: one loop end per ray to foresee rather than one per group.
  if (blocks <= kWholeBlocksAllTested) {
    for (int b = 0; b < blocks; ++b)
      block(b);
  } else {
    unsigned long long pass = 0;
    for (int gb = 0; 4 * gb < blocks; ++gb)
      pass |= (unsigned long long)er.Block(ws.groups + 24 * gb, in.lo, in.hi) << (4 * gb);
    for (; pass; pass &= pass - 1)
      block(__builtin_ctzll(pass));
  }
  live &= ~skipped;
  asked &= live;
  if (!live)
    return 0;
  alignas(KvNode) unsigned char storeA[sizeof(KvNode)], storeB[sizeof(KvNode)];
  // The record the next element is asked on; made fresh only when an
  // element is asked (a miss leaves it as it was).
  KvNode *cur = reinterpret_cast<KvNode *>(storeA), *won = nullptr;
  bool curFresh = false;
  auto freshen = [&] {
    if (!curFresh) {
      KvFreshNode(cur);
      curFresh = true;
    }
  };
  void *spare = storeB;
  double best = tmax, second = HUGE_VAL;
  int winner = -1;
  // The candidates among m whose entry is not beyond bound (a live entry
  // is a number).
  auto notBeyond = [&](unsigned long long m, __m128 bound) {
    unsigned long long keep = 0;
    for (unsigned long long rest = m; rest;) {
      const int b = __builtin_ctzll(rest) / 4;
      rest &= ~(15ULL << (4 * b));
      keep |= (unsigned long long)_mm_movemask_ps(_mm_cmple_ps(_mm_load_ps(enter + 4 * b), bound))
              << (4 * b);
    }
    return m & keep;
  };
  // Every hit in the order found, with the running best after it: what an
  // element showed (no hit up to the best when its turn came, or its hit)
  // is read back from these.
  int hits = 0;
  int hitElement[64];
  double hitAt[64], bestAfter[64];
  // From the last element down: the elements whose boxes reach across the
  // table (a sphere round the scene, a floor) come first in the set and
  // are asked last, when the running best may already rule them out.
  for (unsigned long long m = asked; m;) {
    const int i = 63 - __builtin_clzll(m);
    m &= ~(1ULL << i);
    // A ball that holds the ray up to the running best: a miss.
    if (__builtin_expect(ws.ballMask >> i & 1, 0) && WholeBallHolds(ws.balls[i], ray, best))
      continue;
    freshen();
    if (!ws.objects[i]->Intersect(ray, *cur, tmin, best))
      continue;
    const double t = cur->distance;
    curFresh = false;
    if (winner < 0 || t < best) {
      if (winner >= 0)
        second = best < second ? best : second;
      KvNode *was = won;
      won = cur;
      cur = static_cast<KvNode *>(was ? static_cast<void *>(was) : spare);
      winner = i;
      best = t;
      m = notBeyond(m, kv_accel::FloatInterval(tmin, best).hi);
    } else {
      second = t < second ? t : second;
    }
    hitElement[hits] = i;
    hitAt[hits] = t;
    bestAfter[hits++] = best;
  }
  if (winner < 0)
    return 0;
  if (!(second > best))
    return -1;
  // The cell of the hit's point, clear of its planes, and the cell's end.
  const long r = g.resolution;
  double reach = best;
  double margin, cellEnd = tmax;
  long at[3];
  __m128d p01 = _mm_setzero_pd(), p2 = _mm_setzero_pd();
  bool wide = false;
  if (d[0] != 0.0 && d[1] != 0.0 && d[2] != 0.0) {
    // The ray moves along every axis (nearly every ray): the same values
    // as below, with the tests joined into one jump at the end (each is a
    // coin toss on its own).
    // The reach's products for x and y as a pair, added in x, y, z order.
    const __m128d span01 =
        _mm_mul_pd(_mm_mul_pd(_mm_set1_pd((double)r), _mm_loadu_pd(&g.cellSize.x)),
                   _mm_andnot_pd(_mm_set1_pd(-0.0), _mm_set_pd(inv.y, inv.x)));
    reach += _mm_cvtsd_f64(span01);
    reach += _mm_cvtsd_f64(_mm_unpackhi_pd(span01, span01));
    reach += (double)r * g.cellSize.z * std::fabs(inv.z);
    margin = 1e-9 * reach;
    // WholeAxisCell on x and y as a pair, each lane its operations in its
    // order.  The cell index lies below the resolution (the table holds r^3
    // cells, so r is far below 2^31): truncated to 32 bits it is the long
    // WholeAxisCell takes, and it converts back to a double exactly.
    const __m128d bestPair = _mm_set1_pd(best), marginPair = _mm_set1_pd(margin);
    const __m128d lo01 = _mm_loadu_pd(&g.boxMin.x), size01 = _mm_loadu_pd(&g.cellSize.x);
    const __m128d o01 = _mm_set_pd(o[1], o[0]), iv01 = _mm_set_pd(inv.y, inv.x);
    p01 = _mm_add_pd(o01, _mm_mul_pd(_mm_set_pd(d[1], d[0]), bestPair));
    const __m128d f01 = _mm_mul_pd(_mm_sub_pd(p01, lo01), _mm_loadu_pd(&g.invCellSize.x));
    const __m128d in01 = _mm_and_pd(_mm_cmpge_pd(f01, _mm_setzero_pd()),
                                    _mm_cmplt_pd(f01, _mm_set1_pd((double)r)));
    const __m128i i01 = _mm_cvttpd_epi32(_mm_and_pd(in01, f01));
    const __m128d c0 = _mm_cvtepi32_pd(i01), c1 = _mm_cvtepi32_pd(_mm_add_epi32(i01, _mm_set1_epi32(1)));
    const __m128d t0 = _mm_mul_pd(_mm_sub_pd(_mm_add_pd(_mm_mul_pd(size01, c0), lo01), o01), iv01);
    const __m128d t1 = _mm_mul_pd(_mm_sub_pd(_mm_add_pd(_mm_mul_pd(size01, c1), lo01), o01), iv01);
    const __m128d tIn01 = _mm_min_pd(t0, t1), tOut01 = _mm_max_pd(t1, t0);
    const __m128d clear01 =
        _mm_and_pd(in01, _mm_and_pd(_mm_cmpgt_pd(_mm_sub_pd(bestPair, tIn01), marginPair),
                                    _mm_cmpgt_pd(_mm_sub_pd(tOut01, bestPair), marginPair)));
    at[0] = _mm_cvtsi128_si32(i01);
    at[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(i01, 1));
    double pz, tOutZ;
    const bool clearZ = WholeAxisCell(g, 2, o[2], d[2], inv.z, best, margin, pz, at[2], tOutZ);
    cellEnd = _mm_cvtsd_f64(_mm_min_sd(tOut01, _mm_set_sd(cellEnd)));
    cellEnd = _mm_cvtsd_f64(_mm_min_sd(_mm_unpackhi_pd(tOut01, tOut01), _mm_set_sd(cellEnd)));
    cellEnd = _mm_cvtsd_f64(_mm_min_sd(_mm_set_sd(tOutZ), _mm_set_sd(cellEnd)));
    if (!((_mm_movemask_pd(clear01) == 3) & clearZ))
      return -1;
    p2 = _mm_set_sd(pz);
    wide = (std::fabs(d[0]) > kv_accel::kTinyComponent) &
           (std::fabs(d[1]) > kv_accel::kTinyComponent) &
           (std::fabs(d[2]) > kv_accel::kTinyComponent);
  } else {
    for (int a = 0; a < 3; ++a)
      if (d[a] != 0.0)
        reach += (double)r * kv_accel::Comp(g.cellSize, a) * std::fabs(kv_accel::Comp(inv, a));
    margin = 1e-9 * reach;
    if (!WholeCellOf(g, o, d, inv, best, margin, cellEnd, at))
      return -1;
  }
  const long slot = at[0] + at[1] * r + at[2] * g.planeSize;
  if (g.cellKind[slot] == Grid::kCellEmpty)
    return -1;
  const int route = ws.paths[(long)g.cellIndex[slot] * ws.count + winner];
  if (route < 0)
    return -1;
  const auto &way = ws.routes[route];
  const double cellBound = cellEnd + margin < tmax ? cellEnd + margin : tmax;
  const auto *s = ws.steps + way.elements;
  // The gates pass at once when the point lies clear inside where they all
  // overlap; otherwise each is tested as the walk tests it.
  if (!(wide && WholeClearInside(way.lo, way.hi, p01, p2, _mm_set_pd(o[1], o[0]),
                                 _mm_set_sd(o[2])))) {
    kv_accel::BoxRay box;
    box.Set(ray, inv);
    for (s = ws.steps + way.first; s->box; ++s)
      if (kv_accel::BoxEntry(s->box, s->box + 3, box, best) < 0.0)
        return -1;
  }
  for (; s->element >= 0; ++s) {
    const int j = s->element;
    if (!(live >> j & 1))
      continue;
    // Its hit, and the bound up to which it has shown no hit: the best
    // when its turn came (after every hit of the elements above it).
    double got = HUGE_VAL, upTo = tmax;
    for (int h = 0; h < hits; ++h) {
      if (hitElement[h] > j)
        upTo = bestAfter[h];
      else if (hitElement[h] == j)
        got = hitAt[h];
    }
    if (got <= cellBound)
      return -1;
    if (upTo < cellBound &&
        !((ws.ballMask >> j & 1) && WholeBallHolds(ws.balls[j], ray, cellBound))) {
      freshen();
      if (ws.objects[j]->Intersect(ray, *cur, tmin, cellBound))
        return -1;
    }
  }
  KvCopyNodeBytes(&node, *won);
  return 1;
}

// The most elements WholeMissFromPoint tests on its own.
constexpr int kPointElementsTested = 3;

// True when the ray's points from 0 to tmax all lie farther from sphere i
// of the whole set than its radius and clearance, so that its own test
// rejects (see KvCSEADS::MakeWholeClears); the ray leaves from point p and
// its direction is a unit vector (|d|^2 within 1e-14 of 1).  With w the
// point less the centre, the point at t lies |w|^2 + t (2 w.d + t) from
// it, up to t^2 (|d|^2 - 1) and the rounding of the terms: far below the
// clearance for a sphere that has one from p.  Nearest at t = -w.d, held
// within [0, tmax].
template <class Point>
inline bool WholeClearOf(const Point &p, int i, const double d[3], double tmax) {
  const auto &q = p.clears[i];
  const double wd = q.from[0] * d[0] + q.from[1] * d[1] + q.from[2] * d[2];
  const double t = -wd > 0.0 ? (-wd < tmax ? -wd : tmax) : 0.0;
  return q.from2 + t * (2.0 * wd + t) > q.reach2;
}

// True when a ray leaving from one of the whole set's points (see
// KvCSEADS::PointOf) has no hit on [tmin, tmax]; false when the set's full
// answer is needed.  The ray's end, origin + direction * tmax, lies in a
// cell of one of the set's lattices, whose mask for the point holds every
// element whose pre-test box the ray could pass
// (KvCSEADS::WorkOutPointMask): the ray's origin is the point, well within
// the pre-test's reach, and every
// direction component lies in 1e-6..1e6, so the pre-test is the one the
// mask was made for.  The walk asks no other element, and an element that
// reports no hit on [tmin, tmax] reports none on any interval within it
// (see WholeNearest).  So when each of the few elements of the mask misses
// on [tmin, tmax] (or the ray keeps clear of its sphere, see WholeClearOf,
// or its ball holds the ray, see WholeBallHolds), the walk finds nothing.
template <class T, class Grid>
bool WholeMissFromPoint(Grid &g, const KvRay &ray, double tmin, double tmax) {
  const auto &ws = g.whole;
  if (!(tmin >= 0.0) || !(tmin <= tmax))
    return false;
  const double d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
  for (int a = 0; a < 3; ++a)
    if (!(std::fabs(d[a]) >= 1e-6 && std::fabs(d[a]) <= 1e6))
      return false;
  // The lattice is laid out with the first point.
  if (!ws.latticeMade && !g.PointOf(ray.origin))
    return false;
  // The ray's cell in the first lattice that holds its end.
  const double end[3] = {ray.origin.x + d[0] * tmax, ray.origin.y + d[1] * tmax,
                         ray.origin.z + d[2] * tmax};
  auto cellIn = [&](int k) {
    int cell = 0;
    for (int a = 2; a >= 0; --a) {
      const double f = (end[a] - ws.latticeLo[k][a]) * ws.latticeInverse[k][a];
      if (!(f >= 0.0 && f < (double)ws.kPointLattice))
        return -1;
      cell = cell * ws.kPointLattice + (int)f;
    }
    return cell + k * ws.kPointCells;
  };
  int cell = cellIn(0);
  if (cell < 0)
    cell = cellIn(1);
  if (cell < 0)
    return false;
  const auto *p = g.PointOf(ray.origin);
  if (!p)
    return false;
  const unsigned long long mask = g.PointMask(*p, cell);
  if (__builtin_popcountll(mask) > kPointElementsTested)
    return false;
  // The spheres the ray keeps clear of need no test.
  unsigned long long asked = mask;
  const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if ((mask & p->clearMask) && std::fabs(dd - 1.0) <= 1e-14) {
    for (unsigned long long m = mask & p->clearMask; m; m &= m - 1) {
      const int i = __builtin_ctzll(m);
      if (WholeClearOf(*p, i, d, tmax))
        asked &= ~(1ULL << i);
    }
    if (!asked)
      return true;
  }
  KvFreshNodeStore fresh;
  for (unsigned long long m = asked; m; m &= m - 1) {
    const int i = __builtin_ctzll(m);
    if ((ws.ballMask >> i & 1) && WholeBallHolds(ws.balls[i], ray, tmax))
      continue;
    if (ws.objects[i]->Intersect(ray, fresh.Node(), tmin, tmax)) {
      // A cell with rays that meet something (a shadow falls there) sends
      // its rays the usual way from now on, without this work first.
      g.GiveUpPointCell(*p, cell);
      return false;
    }
  }
  return true;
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
  // A ray that moves along no axis crosses no cell.
  if (!step[0] && !step[1] && !step[2])
    return 0;
  double p[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
  double t;
  if (!GridClip(g, dir, invDir, step, p, t))
    return 0;
  kv_accel::CellWalk walk(g, p, t, step, invDir);
  while (t <= tmax) {
    int axis = walk.NextAxis();
    double tNext = walk.tMax[axis];
    if (typename T::Grid *cell = g.cells[walk.slot]) {
      if (GridNearest<T>(*cell, ray, node, t > tmin ? t : tmin, tNext < tmax ? tNext : tmax,
                         invDir))
        return 1;
    }
    t = tNext;
    if (!walk.Advance(axis))
      return 0;
  }
  return 0;
}

}  // namespace

template <class T>
bool KvGridAccel<T>::ClipInto(const double dir[3], const KvVector3 &invDir, const int step[3],
                              double p[3], double &t) const {
  return GridClip(*this, dir, invDir, step, p, t);
}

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
long KvGridAccel<T>::IntersectFromPoint(const KvRay &ray, KvNode &node, double tmin,
                                        double tmax) {
  if constexpr (!T::isMeta) {
    Grid &flat = static_cast<Grid &>(*this);
    if (cells && flat.cellIndex && flat.whole.count &&
        WholeMissFromPoint<T>(flat, ray, tmin, tmax))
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
  if (!step[0] && !step[1] && !step[2])
    return;
  double p[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
  double t;
  if (!ClipInto(dir, invDir, step, p, t))
    return;
  kv_accel::CellWalk walk(*this, p, t, step, invDir);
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
              c[i]->Intersect(ray, stack);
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
