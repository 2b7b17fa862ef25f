// The steps the builds of the grids and their cluster trees share: the
// root cluster over a list, the boxes a cluster keeps, float-safe box
// rounding, the clustering's working arrays and the grouping of a tree's
// entries into children.  Included through accel/accel_impl.h.
#pragma once

#include "accel/grid_cells.h"
#include "accel/group_nearest.h"
#include "foundation/error.h"
#include "foundation/vector.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>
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
// The boxes of n elements (lower and upper corner each), read into `read`.
template <class Element>
const KvVector3 *ReadBoxes(Element *const *elements, long n, std::vector<KvVector3> &read) {
  read.resize(2 * (size_t)n);
  for (long i = 0; i < n; ++i)
    elements[i]->BoundingBox(read[2 * i], read[2 * i + 1]);
  return read.data();
}

// The centres of n boxes (lower and upper corner each).
inline void BoxCentres(const KvVector3 *box, long n, std::vector<KvVector3> &centre) {
  centre.resize(n);
  for (long i = 0; i < n; ++i) {
    const KvVector3 &lo = box[2 * i], &hi = box[2 * i + 1];
    centre[i] = KvVector3((lo.x + hi.x) * 0.5, (lo.y + hi.y) * 0.5, (lo.z + hi.z) * 0.5);
  }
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
