// The bounding-sphere tree: enclosing spheres, the leaf rule, the choice of
// the splitting axis and records on the plane copied into both sides.
#include <gtest/gtest.h>

#include <string>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "accel/bsphere_tree.h"

namespace {

KvBSphereNode Record(double x, double y, double z, double r, long id) {
  KvBSphereNode n;
  n.center = KvVector3(x, y, z);
  n.radius = r;
  n.squaredRadius = r * r;
  n.id = id;
  return n;
}

// The build as first written (each axis's two lists made and measured),
// kept to compare trees with: node by node the same spheres and records.
double RefSpread(const std::vector<KvBSphereNode *> &list) {
  if (list.empty())
    return 0.0;
  KvVector3 min, max;
  for (size_t i = 0; i < list.size(); i++)
    for (int a = 0; a < 3; a++) {
      double lo = list[i]->center[a] - list[i]->radius, hi = list[i]->center[a] + list[i]->radius;
      if (i == 0 || lo < min[a])
        min[a] = lo;
      if (i == 0 || hi > max[a])
        max[a] = hi;
    }
  KvVector3 m = (min + max) * 0.5;
  double d2 = 0.0;
  for (const KvBSphereNode *r : list) {
    double d = (r->center - m).SqLength();
    if (d > d2)
      d2 = d;
  }
  return d2 * 4.0 * M_PI / 3.0;
}

// The chosen axis of a node of n records around centre, as the first
// build chose it.
int RefAxis(const std::vector<KvBSphereNode *> &records, const KvVector3 &centre) {
  int best = 0;
  double bestCost = 0.0;
  for (int axis = 0; axis < 3; axis++) {
    std::vector<KvBSphereNode *> l, r;
    for (KvBSphereNode *p : records) {
      if (p->center[axis] <= centre[axis])
        l.push_back(p);
      if (p->center[axis] >= centre[axis])
        r.push_back(p);
    }
    double cost = RefSpread(l) * double(l.size()) + RefSpread(r) * double(r.size());
    if (axis == 0 || cost < bestCost) {
      best = axis;
      bestCost = cost;
    }
  }
  return best;
}

// Checks every inner node's split against the first build's choice: its
// children hold exactly the records of the chosen axis's two sides.
void CheckSplits(const KvBSphereTree &t, const std::vector<KvBSphereNode *> &records,
                 std::string &where) {
  if (t.isLeaf) {
    bool same = t.count == (long)records.size();
    for (long i = 0; same && i < t.count; i++)
      same = t.nodes[i].id == records[(size_t)i]->id;
    EXPECT_TRUE(same) << "leaf records differ at " << where;
    return;
  }
  int axis = RefAxis(records, t.center);
  std::vector<KvBSphereNode *> l, r;
  for (KvBSphereNode *p : records) {
    if (p->center[axis] <= t.center[axis])
      l.push_back(p);
    if (p->center[axis] >= t.center[axis])
      r.push_back(p);
  }
  where += "L";
  CheckSplits(*t.left, l, where);
  where.back() = 'R';
  CheckSplits(*t.right, r, where);
  where.pop_back();
}

TEST(KvBSphereTree, SplitsAsTheListMeasuringBuild) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> pos(-10.0, 10.0), rad(0.0, 2.0);
  std::uniform_int_distribution<int> cell(-3, 3);
  for (int set = 0; set < 3; set++) {
    std::vector<KvBSphereNode> recs(600);
    for (size_t i = 0; i < recs.size(); i++) {
      // Scattered, on a coarse lattice (centres on the planes), one centre.
      if (set == 0)
        recs[i].center = KvVector3(pos(rng), pos(rng), pos(rng));
      else if (set == 1)
        recs[i].center = KvVector3(cell(rng), cell(rng), cell(rng));
      else
        recs[i].center = KvVector3(1, 2, 3);
      recs[i].radius = set == 1 ? 0.5 : rad(rng);
      recs[i].id = (long)i;
    }
    KvBSphereTree t;
    t.Build(4, (long)recs.size(), recs.data());
    std::vector<KvBSphereNode *> all;
    for (KvBSphereNode &r : recs)
      all.push_back(&r);
    std::string where = "set " + std::to_string(set) + " ";
    CheckSplits(t, all, where);
  }
}

}  // namespace

// Every node's sphere to the last bit as the first build made it: the
// centre of the box of its record spheres and the largest distance of a
// record sphere from it, from the node's own records (a child's are those
// of the leaves below it; with no NaN and no signed zero among the faces,
// neither their order nor repeats change the box or the radius).
static void CheckSpheres(const KvBSphereTree &t, const std::vector<const KvBSphereNode *> &records,
                         int &bad) {
  KvVector3 min, max;
  for (size_t i = 0; i < records.size(); i++)
    for (int a = 0; a < 3; a++) {
      double lo = records[i]->center[a] - records[i]->radius;
      double hi = records[i]->center[a] + records[i]->radius;
      if (i == 0 || lo < min[a])
        min[a] = lo;
      if (i == 0 || hi > max[a])
        max[a] = hi;
    }
  const KvVector3 center = (min + max) * 0.5;
  double radius = 0.0;
  for (const KvBSphereNode *r : records) {
    double d = (r->center - center).Length() + r->radius;
    if (d > radius)
      radius = d;
  }
  auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  if (!same(t.center.x, center.x) || !same(t.center.y, center.y) || !same(t.center.z, center.z) ||
      !same(t.radius, radius) || !same(t.squaredRadius, radius * radius))
    bad++;
  if (t.isLeaf)
    return;
  // The children's records: those of the leaves below each.
  for (const KvBSphereTree *child : {t.left, t.right}) {
    std::vector<const KvBSphereNode *> below;
    std::function<void(const KvBSphereTree &)> gather = [&](const KvBSphereTree &n) {
      if (n.isLeaf) {
        for (long k = 0; k < n.count; k++)
          below.push_back(&n.nodes[k]);
        return;
      }
      gather(*n.left);
      gather(*n.right);
    };
    gather(*child);
    CheckSpheres(*child, below, bad);
  }
}

TEST(KvBSphereTree, NodeSpheresAsTheFirstBuildMadeThem) {
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> pos(-10.0, 10.0), rad(0.0, 2.0);
  std::uniform_int_distribution<int> cell(-3, 3);
  for (int set = 0; set < 2; set++) {
    std::vector<KvBSphereNode> recs(3000);
    for (size_t i = 0; i < recs.size(); i++) {
      recs[i].center = set == 0 ? KvVector3(pos(rng), pos(rng), pos(rng))
                                : KvVector3(cell(rng), 0.5 * cell(rng), cell(rng));
      recs[i].radius = rad(rng);
      recs[i].id = (long)i;
    }
    KvBSphereTree t;
    t.Build(8, (long)recs.size(), recs.data());
    std::vector<const KvBSphereNode *> all;
    for (const KvBSphereNode &r : recs)
      all.push_back(&r);
    int bad = 0;
    CheckSpheres(t, all, bad);
    EXPECT_EQ(bad, 0) << "set " << set;
  }
}

TEST(KvBSphereTree, ThreeSpheresInARowSplitOnXWithTheMiddleOneInBoth) {
  KvBSphereNode records[3] = {Record(-1, 0, 0, 0.5, 10), Record(0, 0, 0, 0.5, 11),
                              Record(1, 0, 0, 0.5, 12)};
  KvBSphereTree root;
  root.Build(2, 3, records);
  ASSERT_EQ(0, root.isLeaf);
  EXPECT_EQ(0, root.count);
  EXPECT_EQ(nullptr, root.nodes);
  EXPECT_EQ(0.0, root.center.x);
  EXPECT_EQ(1.5, root.radius);
  EXPECT_EQ(2.25, root.squaredRadius);
  // Left: ids 10 and 11 about -0.5; right: 11 and 12 about 0.5; each splits
  // once more into single-record leaves.
  const KvBSphereTree *sides[2] = {root.left, root.right};
  const long ids[2][2] = {{10, 11}, {11, 12}};
  for (int s = 0; s < 2; s++) {
    const KvBSphereTree *side = sides[s];
    ASSERT_EQ(0, side->isLeaf);
    EXPECT_EQ(s ? 0.5 : -0.5, side->center.x);
    EXPECT_EQ(1.0, side->radius);
    for (int k = 0; k < 2; k++) {
      const KvBSphereTree *leaf = k ? side->right : side->left;
      ASSERT_EQ(1, leaf->isLeaf);
      ASSERT_EQ(1, leaf->count);
      EXPECT_EQ(ids[s][k], leaf->nodes[0].id);
      EXPECT_EQ(0.25, leaf->nodes[0].squaredRadius);
    }
  }
}

TEST(KvBSphereTree, LeavesForFewRecordsForNoneAndForOneCentre) {
  KvBSphereTree empty;
  empty.Build(2, 0, static_cast<KvBSphereNode *>(nullptr));
  EXPECT_EQ(1, empty.isLeaf);
  EXPECT_EQ(0, empty.count);
  EXPECT_EQ(0.0, empty.radius);

  // Below the leaf size: one leaf in input order, centred on the spheres' box.
  KvBSphereNode few[2] = {Record(3, 0, 0, 1, 1), Record(0, 0, 0, 2, 0)};
  KvBSphereTree leaf;
  leaf.Build(16, 2, few);
  ASSERT_EQ(1, leaf.isLeaf);
  ASSERT_EQ(2, leaf.count);
  EXPECT_EQ(1, leaf.nodes[0].id);
  EXPECT_EQ(1.0, leaf.center.x);
  EXPECT_EQ(3.0, leaf.radius);

  // One centre: no plane splits them, so one leaf even above the leaf size.
  std::vector<KvBSphereNode> same;
  for (long i = 0; i < 5; i++)
    same.push_back(Record(1, 2, 3, 0.1 * (i + 1), i));
  KvBSphereTree one;
  one.Build(2, 5, same.data());
  EXPECT_EQ(1, one.isLeaf);
  EXPECT_EQ(5, one.count);
  EXPECT_NEAR(0.5, one.radius, 1e-12);
}

TEST(KvBSphereTree, EveryNodeEnclosesItsRecordsAndEveryRecordIsKept) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> pick(-10.0, 10.0), size(0.01, 3.0);
  std::vector<KvBSphereNode> records;
  for (long i = 0; i < 500; i++)
    records.push_back(Record(pick(rng), pick(rng), std::round(pick(rng)), size(rng), i));
  KvBSphereTree root;
  root.Build(4, long(records.size()), records.data());
  std::vector<int> seen(records.size(), 0);
  std::function<void(const KvBSphereTree &, std::vector<const KvBSphereTree *> &)> walk =
      [&](const KvBSphereTree &node, std::vector<const KvBSphereTree *> &path) {
        path.push_back(&node);
        if (node.isLeaf) {
          for (long k = 0; k < node.count; k++) {
            const KvBSphereNode &r = node.nodes[k];
            seen[r.id]++;
            EXPECT_EQ(records[r.id].radius, r.radius);
            for (const KvBSphereTree *up : path)
              EXPECT_LE((r.center - up->center).Length() + r.radius, up->radius * (1 + 1e-12));
          }
        } else {
          EXPECT_NE(nullptr, node.left);
          EXPECT_NE(nullptr, node.right);
          walk(*node.left, path);
          walk(*node.right, path);
        }
        path.pop_back();
      };
  std::vector<const KvBSphereTree *> path;
  walk(root, path);
  for (long i = 0; i < long(records.size()); i++)
    EXPECT_GE(seen[i], 1) << i;
}
