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

// 4 pi d2 / 3 with d2 the largest squared distance of a record centre from
// the middle of the list's sphere box; 0 for an empty list.
double Spread(const std::vector<KvBSphereNode *> &list) {
  if (list.empty())
    return 0.0;
  KvVector3 min, max;
  SpheresBox(long(list.size()), list.data(), min, max);
  KvVector3 m = (min + max) * 0.5;
  double d2 = 0.0;
  for (const KvBSphereNode *r : list) {
    double d = (r->center - m).SqLength();
    if (d > d2)
      d2 = d;
  }
  return d2 * 4.0 * M_PI / 3.0;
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
    Partition(n, records, axis, center[axis], left_list, right_list);
    double cost = Spread(left_list) * double(left_list.size()) +
                  Spread(right_list) * double(right_list.size());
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
