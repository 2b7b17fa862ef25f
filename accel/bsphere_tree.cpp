// Bounding-sphere tree: enclosing spheres from the box of the record
// spheres, leaves below the size limit, and the split among the three axis
// planes through the node's centre that costs least by the spread measure.
#include "accel/bsphere_tree.h"

#include <cmath>
#include <vector>

namespace {

void SpheresBox(long n, KvBSphereNode *const *records, KvVector3 &min, KvVector3 &max) {
  for (long i = 0; i < n; i++) {
    const KvBSphereNode &r = *records[i];
    for (int a = 0; a < 3; a++) {
      double lo = r.center[a] - r.radius, hi = r.center[a] + r.radius;
      if (i == 0 || lo < min[a])
        min[a] = lo;
      if (i == 0 || hi > max[a])
        max[a] = hi;
    }
  }
}

// The cost of splitting by the plane on the axis: per side (at or below,
// at or above the plane) its spread, 4 pi d2 / 3 with d2 the largest
// squared distance of a record centre from the middle of the side's sphere
// box (0 for an empty side), times its record count.  Both sides are
// worked out together, without making their lists.
double SplitCost(long n, KvBSphereNode *const *records, int axis, double plane) {
  KvVector3 min[2], max[2];
  long count[2] = {0, 0};
  for (long i = 0; i < n; i++) {
    const KvBSphereNode &r = *records[i];
    const double c = r.center[axis];
    for (int side = 0; side < 2; side++) {
      if (!(side == 0 ? c <= plane : c >= plane))
        continue;
      const bool first = count[side]++ == 0;
      for (int a = 0; a < 3; a++) {
        double lo = r.center[a] - r.radius, hi = r.center[a] + r.radius;
        if (first || lo < min[side][a])
          min[side][a] = lo;
        if (first || hi > max[side][a])
          max[side][a] = hi;
      }
    }
  }
  KvVector3 m[2] = {(min[0] + max[0]) * 0.5, (min[1] + max[1]) * 0.5};
  double d2[2] = {0.0, 0.0};
  for (long i = 0; i < n; i++) {
    const KvBSphereNode &r = *records[i];
    const double c = r.center[axis];
    for (int side = 0; side < 2; side++) {
      if (!(side == 0 ? c <= plane : c >= plane))
        continue;
      double d = (r.center - m[side]).SqLength();
      if (d > d2[side])
        d2[side] = d;
    }
  }
  double cost = 0.0;
  for (int side = 0; side < 2; side++) {
    const double spread = count[side] ? d2[side] * 4.0 * M_PI / 3.0 : 0.0;
    cost = side == 0 ? spread * double(count[0]) : cost + spread * double(count[1]);
  }
  return cost;
}

void Partition(long n, KvBSphereNode **records, int axis, double plane,
               std::vector<KvBSphereNode *> &left, std::vector<KvBSphereNode *> &right) {
  left.clear();
  right.clear();
  for (long i = 0; i < n; i++) {
    double c = records[i]->center[axis];
    if (c <= plane)
      left.push_back(records[i]);
    if (c >= plane)
      right.push_back(records[i]);
  }
}

}  // namespace

KvBSphereTree::~KvBSphereTree() {
  if (!isLeaf) {
    delete left;
    delete right;
  }
  delete[] nodes;
}

void KvBSphereTree::MakeLeaf(long n, KvBSphereNode **records) {
  isLeaf = 1;
  count = n;
  nodes = new KvBSphereNode[n];
  for (long i = 0; i < n; i++)
    nodes[i] = *records[i];
}

void KvBSphereTree::Build(long maxLeaf, long n, KvBSphereNode **records) {
  if (n <= 0)
    return;
  KvVector3 min, max;
  SpheresBox(n, records, min, max);
  center = (min + max) * 0.5;
  radius = 0.0;
  for (long i = 0; i < n; i++) {
    double r = (records[i]->center - center).Length() + records[i]->radius;
    if (r > radius)
      radius = r;
  }
  squaredRadius = radius * radius;
  if (n < maxLeaf) {
    MakeLeaf(n, records);
    return;
  }
  std::vector<KvBSphereNode *> left_list, right_list;
  int best = 0;
  double best_cost = 0.0;
  for (int axis = 0; axis < 3; axis++) {
    double cost = SplitCost(n, records, axis, center[axis]);
    if (axis == 0 || cost < best_cost) {
      best = axis;
      best_cost = cost;
    }
  }
  Partition(n, records, best, center[best], left_list, right_list);
  long nl = long(left_list.size()), nr = long(right_list.size());
  if (nl == 0 || nr == 0 || nl >= n || nr >= n) {
    MakeLeaf(n, records);
    return;
  }
  left = new KvBSphereTree;
  left->Build(maxLeaf, nl, left_list.data());
  right = new KvBSphereTree;
  right->Build(maxLeaf, nr, right_list.data());
  isLeaf = 0;
}

void KvBSphereTree::Build(long maxLeaf, long n, KvBSphereNode *records) {
  if (n <= 0)
    return;
  std::vector<KvBSphereNode *> pointers(n);
  for (long i = 0; i < n; i++)
    pointers[i] = &records[i];
  Build(maxLeaf, n, pointers.data());
}
