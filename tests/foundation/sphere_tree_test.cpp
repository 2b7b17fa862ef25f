// The sphere search tree: every query form equals brute force, the
// subdivision rule, and the strict distance tests.
#include "foundation/sphere_tree.h"
#include "gi/loose_octree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<long> Ids(const KvInstanceArray<long> &a, long from = 0) {
  std::vector<long> v;
  for (long i = from; i < a.GetSize(); ++i)
    v.push_back(a[i]);
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<long> ChainIds(KvSList *head) {
  std::vector<long> v;
  for (KvSList *e = head; e; e = e->next)
    v.push_back(e->point.id);
  delete head;
  std::sort(v.begin(), v.end());
  return v;
}

double LineD2(const KvVector3 &a, KvVector3 d, const KvVector3 &c) {
  double len = d.Length();
  if (len != 0.0)
    d = d * (1.0 / len);
  KvVector3 v = c - a;
  double t = v.x * d.x + v.y * d.y + v.z * d.z;
  return std::max(0.0, v.SqLength() - t * t);
}

// Deepest level holding a record, to see that the tree really subdivided.
int Depth(const KvSTree &n) {
  int d = 0;
  if (n.children)
    for (int i = 0; i < 8; ++i)
      d = std::max(d, 1 + Depth(n.children[i]));
  return d;
}

TEST(SphereTree, EveryQueryFormEqualsBruteForce) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pos(-12.0, 12.0), rad(0.01, 1.0), u(0.0, 1.0);
  // The box spans [-10, 10]: some records lie partly or wholly outside.
  KvSTree tree(16, KvVector3(-10, -10, -10), KvVector3(10, 10, 10));
  std::vector<KvSPoint> all;
  for (long i = 0; i < 3000; ++i) {
    KvSPoint p;
    p.centre = KvVector3(pos(rng), pos(rng), pos(rng));
    p.radius = i % 50 == 0 ? 6.0 * u(rng) : rad(rng);
    p.id = i;
    all.push_back(p);
    tree.Insert(p);
  }
  ASSERT_GE(Depth(tree), 3);
  for (int q = 0; q < 400; ++q) {
    KvVector3 p(pos(rng), pos(rng), pos(rng));
    double r = 3.0 * u(rng);
    KvVector3 d(u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5);
    for (unsigned char flag : {0, 1, 2}) {
      bool centreOnly = flag == 1;
      std::vector<long> point, line;
      for (const KvSPoint &s : all) {
        double d2 = (p - s.centre).SqLength();
        if (d2 < r * r && (centreOnly || d2 < s.radius * s.radius))
          point.push_back(s.id);
        double l2 = LineD2(p, d, s.centre);
        if (l2 < r * r && (centreOnly || l2 < s.radius * s.radius))
          line.push_back(s.id);
      }
      EXPECT_EQ(ChainIds(tree.Search(p, r, flag)), point) << q << " flag " << int(flag);
      KvInstanceArray<long> ids;
      ids.Add(-1);  // kept
      tree.Search(p, r, ids, flag);
      ASSERT_GE(ids.GetSize(), 1);
      EXPECT_EQ(ids[0], -1);
      EXPECT_EQ(Ids(ids, 1), point) << q << " flag " << int(flag);
      KvInstanceArray<long> lineIds;
      tree.Search(p, d, r, lineIds, flag);
      EXPECT_EQ(Ids(lineIds), line) << q << " flag " << int(flag);
      // A zero direction asks around the point.
      KvInstanceArray<long> zero;
      tree.Search(p, KvVector3(), r, zero, flag);
      EXPECT_EQ(Ids(zero), point) << q << " flag " << int(flag);
    }
  }
}

TEST(SphereTree, LeafSubdividesOnlyWhenCapacityRecordsFit) {
  KvSTree tree(16, KvVector3(0, 0, 0), KvVector3(8, 8, 8));
  auto small = [](long id) {
    KvSPoint p;
    p.centre = KvVector3(1.0 + 0.3 * (id % 20), 1.0 + 0.2 * (id % 7), 2.0);
    p.radius = 0.1;
    p.id = id;
    return p;
  };
  KvSPoint large;
  large.centre = KvVector3(4, 4, 4);
  large.radius = 3.0;  // box volume 216 > 512 / 8: fits no child
  for (long i = 0; i < 10; ++i) {
    large.id = 100 + i;
    tree.Insert(large);
  }
  for (long i = 0; i < 6; ++i)
    tree.Insert(small(i));
  // 16 records, only 6 fit: still a leaf, with 10 known not to fit.
  EXPECT_EQ(tree.children, nullptr);
  EXPECT_EQ(tree.sampleCount, 16);
  EXPECT_EQ(tree.keptCount, 10);
  for (long i = 6; i < 15; ++i)
    tree.Insert(small(i));
  EXPECT_EQ(tree.children, nullptr);  // 15 that fit
  tree.Insert(small(15));
  ASSERT_NE(tree.children, nullptr);  // the 16th that fits
  EXPECT_EQ(tree.sampleCount, 10);
  EXPECT_EQ(tree.keptCount, 10);
  for (KvSList *e = tree.samples; e; e = e->next)
    EXPECT_GE(e->point.id, 100);
  KvInstanceArray<long> ids;
  tree.Search(KvVector3(4, 4, 4), 100.0, ids, 1);
  EXPECT_EQ(ids.GetSize(), 26);
}

// Records of no extent at one point fit every child down to any depth:
// the cutting ends where a child would be no smaller than its cell, or at
// the deepest level, and every record is still found.
TEST(SphereTree, CoincidentRecordsOfNoExtentEndTheCutting) {
  struct Case {
    KvVector3 at;
    double spread;  // records lie along x within this distance of at
  } cases[] = {
      {KvVector3(1.3, -2.7, 0.9), 0.0},  // cells shrink to one ulp
      {KvVector3(0, 0, 0), 0.0},         // cells shrink toward zero width
      {KvVector3(0, 0, 0), 1e-300},      // distinct, but closer than any level
  };
  for (const Case &c : cases) {
    KvSTree tree(16, KvVector3(-10, -10, -10), KvVector3(10, 10, 10));
    for (long i = 0; i < 40; ++i) {
      KvSPoint s;
      s.centre = c.at + KvVector3(c.spread * double(i) / 40.0, 0, 0);
      s.id = i;
      tree.Insert(s);
    }
    EXPECT_GT(Depth(tree), 0);
    EXPECT_LE(Depth(tree), KvLooseOctreeMaxDepth);
    KvInstanceArray<long> ids;
    tree.Search(c.at, 1e-3, ids, 1);
    EXPECT_EQ(ids.GetSize(), 40) << c.at.x << " " << c.spread;
  }
}

TEST(SphereTree, DistanceTestsAreStrict) {
  KvSTree tree(16, KvVector3(-4, -4, -4), KvVector3(4, 4, 4));
  KvSPoint s;
  s.centre = KvVector3(1, 0, 0);
  s.radius = 1.0;
  s.id = 5;
  tree.Insert(s);
  tree.Insert(s);  // no duplicate test: found twice
  struct Case {
    KvVector3 p;
    double r;
    unsigned char flag;
    long found;
  } cases[] = {
      {KvVector3(0, 0, 0), 1.0, 1, 0},     // centre at exactly r
      {KvVector3(0, 0, 0), 1.0001, 1, 2},  // just inside r
      {KvVector3(0, 0, 0), 5.0, 0, 0},     // on the surface: not inside
      {KvVector3(0.01, 0, 0), 5.0, 0, 2},  // inside
      {KvVector3(1, 0, 0), 0.0, 1, 0},     // r = 0 reports nothing
  };
  for (const Case &c : cases) {
    KvInstanceArray<long> ids;
    tree.Search(c.p, c.r, ids, c.flag);
    EXPECT_EQ(ids.GetSize(), c.found) << c.p.x << " " << c.r;
    KvSList *chain = tree.Search(c.p, c.r, c.flag);
    EXPECT_EQ(ChainIds(chain).size(), size_t(c.found));
  }
  EXPECT_EQ(tree.Search(KvVector3(3, 3, 3), 0.5, 0), nullptr);
}

}  // namespace
