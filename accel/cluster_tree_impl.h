// The cluster tree's members: its element and node arrays, the growing
// and clipping of its box, its build by grouping, and the queries that
// list or meet its elements.  Included through accel/accel_impl.h.
#pragma once

#include "accel/build_support.h"
#include "accel/cluster_tree.h"
#include "accel/grid_cells.h"
#include "accel/ray_boxes.h"
#include "accel/table_walk.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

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
  if (!box)
    box = kv_accel::ReadBoxes(pool, n, read);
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
  kv_accel::BoxCentres(box, n, centre);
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
