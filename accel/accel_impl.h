// Shared implementation of the grid accelerators and their cluster trees:
// the builds, and the entries of a ray's queries.  The walks they lead to
// are in accel/table_walk.h (the hierarchy) and accel/whole_set_impl.h (a
// root table's whole set).  Included only by the sources that instantiate
// the two twins.
#pragma once

#include "accel/cluster_tree.h"
#include "accel/grid_cells.h"
#include "accel/group_nearest.h"
#include "accel/grid_accel.h"
#include "accel/ray_boxes.h"
#include "accel/table_walk.h"
#include "accel/whole_set_impl.h"
#include "foundation/error.h"
#include "foundation/lock.h"
#include "scene/node.h"
#include "scene/object.h"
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
      KvMeet(objects[i], ray, stack);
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
long KvGridAccel<T>::BoundedResolution(long r, long floor, long allowance) const {
  const long n = leaf ? leaf->count : 0;
  const double budget = (double)allowance;
  const KvVector3 *kept = nullptr;
  if constexpr (kv_accel::KeepsBoxes<Leaf>::value)
    kept = leaf ? leaf->kept : nullptr;
  for (; r > floor; --r) {
    // Not even every element in every cell passes the allowance.
    if ((double)n * (double)r * (double)r * (double)r <= budget)
      return r;
    // The cells of each box at resolution r, as ForCells finds their range
    // (before its widening by a plane), summed until the budget is passed.
    const double top = (double)r;
    double lo[3], inv[3];
    for (int a = 0; a < 3; ++a) {
      lo[a] = kv_accel::Comp(boxMin, a);
      inv[a] = 1.0 / ((kv_accel::Comp(boxMax, a) - lo[a]) * (1.0 / top));
    }
    double total = 0.0;
    for (long i = 0; i < n && total <= budget; ++i) {
      KvVector3 omin, omax;
      if (kept) {
        omin = kept[2 * i];
        omax = kept[2 * i + 1];
      } else {
        leaf->objects[i]->BoundingBox(omin, omax);
      }
      double cells = 1.0;
#pragma GCC unroll 3
      for (int a = 0; a < 3; ++a) {
        const double fl = (kv_accel::Comp(omin, a) - lo[a]) * inv[a];
        const double fh = (kv_accel::Comp(omax, a) - lo[a]) * inv[a];
        // Truncated as ForCells truncates; a bound that is not a number
        // spans the axis.
        const double first = fl > 0.0 ? (double)(long)(fl < top ? fl : top) : 0.0;
        const double last = fh < top ? (fh > -1.0 ? (double)(long)fh : -1.0) : top - 1.0;
        cells *= last >= first ? last - first + 1.0 : 0.0;
      }
      total += cells;
    }
    if (total <= budget)
      return r;
  }
  return r;
}

template <class T>
long KvGridAccel<T>::EntryCount() const {
  long listed = 0;
  if (cells) {
    for (long s = 0; s < resolution * planeSize; ++s)
      if (cells[s] && cells[s]->leaf)
        listed += cells[s]->leaf->count;
  }
  return listed;
}

template <class T>
long KvGridAccel<T>::Share(long allowance, long listed) const {
  const long n = leaf ? leaf->count : 0;
  if (listed <= 0)
    return n;
  // At least the cell's own count: the parent listed no more than it was
  // allowed, so the shares never sum above the allowance.
  const long share = (long)((double)allowance * (double)n / (double)listed);
  return share > n ? share : n;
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
  // Lowered where the elements' boxes would be listed more often than the
  // build's allowance, but not below the least resolution: the root is
  // always cut.
  const long allowance = kv_accel::kEntriesPerElement * n;
  MakeCells(res > minResolution ? BoundedResolution(res, minResolution, allowance) : minResolution);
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
  const long listed = EntryCount();
  for (long s = 0; s < slots; ++s) {
    if (cells[s]) {
      if constexpr (!T::isMeta)
        cells[s]->tableOwner = static_cast<Grid *>(this);
      cells[s]->Build(scene, minResolution, perCell, maxDepth, 1,
                      cells[s]->Share(allowance, listed), 0);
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
                           long depth, long allowance, long) {
  if (perCell < 1)
    perCell = 1;
  long n = leaf ? leaf->count : 0;
  long res = KvGridResolution(n, perCell);
  if constexpr (!T::isMeta) {
    Grid::boxCount += 1;
    if (depth > Grid::depthReached)
      Grid::depthReached = depth;
  }
  if (res >= minResolution && n > perCell && depth < maxDepth)
    res = BoundedResolution(res, 1, allowance);
  if (res >= minResolution && n > perCell && depth < maxDepth) {
    MakeCells(res);
    if (!cells)
      return;
    if constexpr (!T::isMeta)
      static_cast<Grid *>(this)->SetTableFrame();
    DistributeAll([](long) {});
    delete leaf;
    leaf = nullptr;
    const long slots = resolution * planeSize, listed = EntryCount();
    for (long s = 0; s < slots; ++s) {
      if (!cells[s])
        continue;
      if constexpr (!T::isMeta)
        cells[s]->tableOwner = static_cast<Grid *>(this);
      cells[s]->Build(scene, minResolution, perCell, maxDepth, depth + 1,
                      cells[s]->Share(allowance, listed), 0);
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
