// Bounding-sphere tree: enclosing spheres from the box of the record
// spheres, leaves below the size limit, and the split among the three axis
// planes through the node's centre that costs least by the spread measure.
//
// The build works on copies of the records' centres and radii laid out one
// after another (with the record each came from), so that every pass over a
// node's records reads memory in order.  A node's records are read twice:
// once for every side's spread, once to filter out the chosen sides, which
// makes each child's pass for its radius and its axes' side boxes and
// counts (the root's pass, and its sphere box, are made on their own).  The
// low side's list goes to the storage of the level below (kept from one
// node of a level to the next), the high side's is written over the node's
// own, where it waits while the low side's subtree is built.  The nodes
// below the root and their leaf records go to one pool the root releases.
#include "accel/bsphere_tree.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "foundation/bulk_memory.h"

namespace {

// A record's centre and radius, and the record (plain numbers, so that
// storage made for items is not written before it is used).
struct Item {
  double c[3];
  double radius;
  KvBSphereNode *record;
  KvVector3 Center() const { return KvVector3(c[0], c[1], c[2]); }
};

// Storage that only grows and is not initialised: its contents are dead
// whenever it has to grow.
struct Level {
  struct Free {
    void operator()(Item *p) const { KvBulkFree(p); }
  };
  std::unique_ptr<Item, Free> items;
  size_t capacity = 0;
  // Room for n, or for hint when it has to grow.
  Item *Reserve(size_t n, size_t hint) {
    if (n > capacity) {
      const size_t c = std::max({n, hint, 2 * capacity});
      items.reset();
      capacity = 0;
      Item *p = c > ~size_t(0) / sizeof(Item)
                    ? nullptr
                    : static_cast<Item *>(KvBulkAllocate(c * sizeof(Item)));
      if (!p)
        throw std::bad_alloc();
      items.reset(p);
      capacity = c;
    }
    return items.get();
  }
};

// What one pass over a node's records finds, given the node's centre: its
// radius (the largest distance of a record sphere from the centre) and, for
// a node that may be split, per axis the boxes of the record spheres and
// the record counts of the two sides of the plane through the centre (at or
// below, at or above it).  The records are added in their order.
struct Pass {
  KvVector3 center;
  bool leaf;
  double radius = 0.0;
  KvVector3 smin[3][2], smax[3][2];
  long count[3][2] = {{0, 0}, {0, 0}, {0, 0}};

  Pass(const KvVector3 &centre, bool isLeaf) : center(centre), leaf(isLeaf) {}

  void Add(const Item &r) {
    double d = (r.Center() - center).Length() + r.radius;
    if (d > radius)
      radius = d;
    if (leaf)
      return;
    double lo[3], hi[3];
    for (int a = 0; a < 3; a++) {
      lo[a] = r.c[a] - r.radius;
      hi[a] = r.c[a] + r.radius;
    }
    for (int axis = 0; axis < 3; axis++) {
      const double c = r.c[axis], plane = center[axis];
      for (int side = 0; side < 2; side++) {
        if (!(side == 0 ? c <= plane : c >= plane))
          continue;
        const bool first = count[axis][side]++ == 0;
        KvVector3 &mn = smin[axis][side], &mx = smax[axis][side];
        for (int a = 0; a < 3; a++) {
          if (first || lo[a] < mn[a])
            mn[a] = lo[a];
          if (first || hi[a] > mx[a])
            mx[a] = hi[a];
        }
      }
    }
  }
};

}  // namespace

// The tree's build over the items of one node.
struct KvBSphereTree::Builder {
  long maxLeaf;
  std::vector<Level> levels;
  KvBulkPool *pool;
  const KvBSphereTree *root;

  // A node in the pool.
  KvBSphereTree *Node() {
    void *at = pool->Take(sizeof(KvBSphereTree), alignof(KvBSphereTree));
    if (!at)
      throw std::bad_alloc();
    return new (at) KvBSphereTree;
  }

  Item *Below(size_t level, size_t n, size_t hint) {
    while (levels.size() <= level + 1)
      levels.emplace_back();
    return levels[level + 1].Reserve(n, hint);
  }

  // The root over n items (n >= 1) in the storage of level 0.
  void BuildRoot(KvBSphereTree &t, long n);
  // The same with the pool made and handed to the root.
  void Run(KvBSphereTree &t, long n);
  // The tree over the n records record(0) .. record(n - 1), built into t.
  template <class Record>
  void From(KvBSphereTree &t, long n, Record record) {
    if (n <= 0)
      return;
    levels.emplace_back();
    Item *items = levels[0].Reserve(size_t(n), size_t(n));
    for (long i = 0; i < n; i++) {
      KvBSphereNode *r = record(i);
      items[i] = Item{{r->center.x, r->center.y, r->center.z}, r->radius, r};
    }
    Run(t, n);
  }
  void Build(KvBSphereTree &t, Item *items, long n, size_t level, const Pass &pass);

  // A leaf of the n records, in their order (the root's in an array of
  // its own, the others' in the pool).
  void MakeLeaf(KvBSphereTree &t, const Item *items, long n) {
    t.isLeaf = 1;
    t.count = n;
    if (&t == root) {
      t.nodes = new KvBSphereNode[n];
      for (long i = 0; i < n; i++)
        t.nodes[i] = *items[i].record;
      return;
    }
    void *at = pool->Take(size_t(n) * sizeof(KvBSphereNode), alignof(KvBSphereNode));
    if (!at)
      throw std::bad_alloc();
    t.nodes = static_cast<KvBSphereNode *>(at);
    for (long i = 0; i < n; i++)
      new (t.nodes + i) KvBSphereNode(*items[i].record);
  }
};

void KvBSphereTree::Builder::BuildRoot(KvBSphereTree &t, long n) {
  Item *items = levels[0].items.get();
  // The box of the record spheres (a child's is its side's box, found by
  // its parent from the same records in the same order by the same steps).
  KvVector3 min, max;
  for (long i = 0; i < n; i++) {
    const Item &r = items[i];
    for (int a = 0; a < 3; a++) {
      double lo = r.c[a] - r.radius, hi = r.c[a] + r.radius;
      if (i == 0 || lo < min[a])
        min[a] = lo;
      if (i == 0 || hi > max[a])
        max[a] = hi;
    }
  }
  Pass pass((min + max) * 0.5, n < maxLeaf);
  for (long i = 0; i < n; i++)
    pass.Add(items[i]);
  Build(t, items, n, 0, pass);
}

// The node over the n items, whose pass is done.  The split is the axis
// plane through the centre that costs least: per side its spread, 4 pi d2
// / 3 with d2 the largest squared distance of a record centre from the
// middle of the side's sphere box (0 for an empty side), times its record
// count.  The children's passes are made while their lists are filtered.
void KvBSphereTree::Builder::Build(KvBSphereTree &t, Item *items, long n, size_t level,
                                   const Pass &pass) {
  t.center = pass.center;
  t.radius = pass.radius;
  t.squaredRadius = pass.radius * pass.radius;
  if (pass.leaf) {
    MakeLeaf(t, items, n);
    return;
  }
  const KvVector3 center = pass.center;
  KvVector3 m[3][2];
  double d2[3][2] = {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}};
  for (int axis = 0; axis < 3; axis++)
    for (int side = 0; side < 2; side++)
      m[axis][side] = (pass.smin[axis][side] + pass.smax[axis][side]) * 0.5;
  for (long i = 0; i < n; i++) {
    const Item &r = items[i];
    for (int axis = 0; axis < 3; axis++) {
      const double c = r.c[axis], plane = center[axis];
      for (int side = 0; side < 2; side++) {
        if (!(side == 0 ? c <= plane : c >= plane))
          continue;
        double d = (r.Center() - m[axis][side]).SqLength();
        if (d > d2[axis][side])
          d2[axis][side] = d;
      }
    }
  }
  int best = 0;
  double bestCost = 0.0;
  for (int axis = 0; axis < 3; axis++) {
    double cost = 0.0;
    for (int side = 0; side < 2; side++) {
      const long k = pass.count[axis][side];
      const double spread = k ? d2[axis][side] * 4.0 * M_PI / 3.0 : 0.0;
      cost = side == 0 ? spread * double(k) : cost + spread * double(k);
    }
    if (axis == 0 || cost < bestCost) {
      best = axis;
      bestCost = cost;
    }
  }
  // The sides' counts are those of the split.
  const long nl = pass.count[best][0], nr = pass.count[best][1];
  if (nl == 0 || nr == 0 || nl >= n || nr >= n) {
    MakeLeaf(t, items, n);
    return;
  }
  Pass lowPass((pass.smin[best][0] + pass.smax[best][0]) * 0.5, nl < maxLeaf);
  Pass highPass((pass.smin[best][1] + pass.smax[best][1]) * 0.5, nr < maxLeaf);
  const double plane = center[best];
  Item *low = Below(level, size_t(nl), size_t(n));
  long l = 0, h = 0;
  for (long i = 0; i < n; i++) {
    const Item r = items[i];
    const double c = r.c[best];
    if (c <= plane) {
      low[l++] = r;
      lowPass.Add(r);
    }
    if (c >= plane) {
      items[h++] = r;
      highPass.Add(r);
    }
  }
  t.left = Node();
  t.right = Node();
  t.isLeaf = 0;
  t.pooledChildren_ = 1;
  Build(*t.left, low, nl, level + 1, lowPass);
  Build(*t.right, items, nr, level, highPass);
}

// A node in a pool is never destroyed (its pool's release ends it); only a
// root can have children and records of its own.
KvBSphereTree::~KvBSphereTree() {
  if (!isLeaf && !pooledChildren_) {
    delete left;
    delete right;
  }
  delete[] nodes;
  delete pool_;
}

void KvBSphereTree::Builder::Run(KvBSphereTree &t, long n) {
  std::unique_ptr<KvBulkPool> made(new KvBulkPool(size_t(n) * 64));
  pool = made.get();
  root = &t;
  BuildRoot(t, n);
  delete t.pool_;
  t.pool_ = made.release();
}

void KvBSphereTree::Build(long maxLeaf, long n, KvBSphereNode **records) {
  Builder b;
  b.maxLeaf = maxLeaf;
  b.From(*this, n, [records](long i) { return records[i]; });
}

void KvBSphereTree::Build(long maxLeaf, long n, KvBSphereNode *records) {
  Builder b;
  b.maxLeaf = maxLeaf;
  b.From(*this, n, [records](long i) { return &records[i]; });
}
