// Cluster trees: nearest-neighbour grouping, partition levels, leftovers and
// the single-precision box test.
#include <cfloat>
#include "accel/cseads.h"
#include "test_shapes.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

using Sphere = TestSphereOf<KvObject>;

struct Pool {
  std::vector<std::unique_ptr<Sphere>> owned;
  Sphere *Add(double x, double y, double z, double r = 0.1) {
    owned.emplace_back(new Sphere(KvVector3(x, y, z), r));
    return owned.back().get();
  }
  void Fill(KvCSEADSLeaf &leaf) {
    leaf.SetObjectCount((long)owned.size());
    for (size_t i = 0; i < owned.size(); ++i) {
      leaf.objects[i] = owned[i].get();
      KvVector3 lo, hi;
      owned[i]->BoundingBox(lo, hi);
      leaf.Grow(lo, hi);
    }
  }
};

// Depth of the object nodes below a node; -1 when they differ.
int LeafDepth(const KvCSEADSLeaf *n) {
  if (n->isLeaf)
    return 0;
  int d = -2;
  for (long i = 0; i < n->count; ++i) {
    int c = LeafDepth(n->children[i]);
    if (c < 0 || (d != -2 && c != d))
      return -1;
    d = c;
  }
  return d + 1;
}

TEST(ClusterTree, SizesAroundTheClusterSize) {
  struct Case {
    long n;
    long children;  // entries of the top node after Build(10)
    int depth;      // levels of inner nodes above the object nodes
  };
  for (Case c : {Case{9, 9, 0}, Case{10, 1, 1}, Case{11, 2, 1}, Case{100, 10, 1}, Case{101, 2, 2},
                 Case{1000, 10, 2}}) {
    Pool pool;
    for (long i = 0; i < c.n; ++i)
      pool.Add((double)(i % 10), (double)((i / 10) % 10), (double)(i / 100));
    KvCSEADSLeaf leaf;
    pool.Fill(leaf);
    leaf.Build(10);
    SCOPED_TRACE(c.n);
    EXPECT_EQ(leaf.count, c.children);
    EXPECT_EQ(LeafDepth(&leaf), c.depth);
    KvPointerArray<KvObject *> all(100);
    leaf.Enqueue(all);
    ASSERT_EQ(all.GetSize(), c.n);
    std::set<KvObject *> unique(all.GetData(), all.GetData() + c.n);
    EXPECT_EQ((long)unique.size(), c.n);
  }
}

TEST(ClusterTree, SeedTakesItsNearestNeighboursInPoolOrder) {
  // Pool order 0, 10, 1, 2, ..., 9 along x: the seed at 0 takes 1..9, the
  // second cluster keeps the one at 10.
  Pool pool;
  pool.Add(0, 0, 0);
  Sphere *far = pool.Add(10, 0, 0);
  for (int i = 1; i <= 9; ++i)
    pool.Add(i, 0, 0);
  KvCSEADSLeaf leaf;
  pool.Fill(leaf);
  leaf.Build(10);
  ASSERT_EQ(leaf.count, 2);
  const KvCSEADSLeaf *a = leaf.children[0], *b = leaf.children[1];
  ASSERT_EQ(a->count, 10);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(static_cast<Sphere *>(a->objects[i])->c.x, (double)i);
  ASSERT_EQ(b->count, 1);
  EXPECT_EQ(b->objects[0], far);
  EXPECT_FLOAT_EQ(b->boxMin[0], 9.9f);
  EXPECT_FLOAT_EQ(a->boxMax[0], 9.1f);

  // Equal distances: the entries earlier in the pool are taken first.
  Pool same;
  same.Add(0, 0, 0);
  for (int i = 0; i < 11; ++i)
    same.Add(1, 0, 0);
  KvCSEADSLeaf tie;
  same.Fill(tie);
  tie.Build(10);
  ASSERT_EQ(tie.count, 2);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(tie.children[0]->objects[i], same.owned[i].get());
  EXPECT_EQ(tie.children[1]->objects[0], same.owned[10].get());
  EXPECT_EQ(tie.children[1]->objects[1], same.owned[11].get());
}

TEST(ClusterTree, FarApartAndBrokenBoxesStillGetAClusterEach) {
  // Centres 1e11 apart are beyond the neighbour range of every seed; one
  // element has no usable box at all.
  Pool pool;
  for (int i = 0; i < 24; ++i)
    pool.Add(i * 1e11, 0, 0, 1.0);
  pool.Add(std::nan(""), 0, 0, 1.0);
  KvCSEADSLeaf leaf;
  pool.Fill(leaf);
  leaf.Build(10);
  KvPointerArray<KvObject *> all(100);
  leaf.Enqueue(all);
  ASSERT_EQ(all.GetSize(), 25);
  std::set<KvObject *> unique(all.GetData(), all.GetData() + 25);
  EXPECT_EQ(unique.size(), 25u);
  // Three clusters within reach of their seeds (one element each), then
  // three more without the distance limit.
  EXPECT_EQ(leaf.count, 6);
  EXPECT_EQ(LeafDepth(&leaf), 1);
}

TEST(ClusterTree, FloatBoxesNeverShrinkBelowTheElements) {
  // 0.1 is not a float: the lower corner rounds down, the upper up.
  KvCSEADSLeaf leaf;
  leaf.SetObjectCount(0);
  leaf.Grow(KvVector3(0.1, -0.1, 1.0 / 3.0), KvVector3(0.1, -0.1, 1.0 / 3.0));
  for (int a = 0; a < 3; ++a)
    EXPECT_LT((double)leaf.boxMin[a], (double)leaf.boxMax[a]);
  EXPECT_LE((double)leaf.boxMin[0], 0.1);
  EXPECT_GE((double)leaf.boxMax[0], 0.1);
  // NaN leaves the box alone; coordinates beyond the float range (infinite
  // ones too) are clamped outwards to it, so the element stays reachable.
  leaf.Grow(KvVector3(-HUGE_VAL, std::nan(""), 1e300), KvVector3(HUGE_VAL, 0.0, 1e300));
  EXPECT_EQ(leaf.boxMin[0], -FLT_MAX);
  EXPECT_EQ(leaf.boxMax[0], FLT_MAX);
  EXPECT_LE(leaf.boxMin[1], -0.1f);
  EXPECT_GE(leaf.boxMax[1], 0.0f);
  EXPECT_LE((double)leaf.boxMin[2], 1.0 / 3.0);
  EXPECT_EQ(leaf.boxMax[2], FLT_MAX);
}

TEST(ClusterTree, BoxTest) {
  KvCSEADSLeaf leaf;
  leaf.SetObjectCount(0);
  leaf.Grow(KvVector3(0, 0, 0), KvVector3(1, 1, 1));
  struct Case {
    KvVector3 o, d;
    double tmax, expect;
  };
  const Case cases[] = {
      {{0.5, 0.5, 0.5}, {1, 0, 0}, 0.0, 0.0},      // inside, whatever tmax
      {{-1, 0.5, 0.5}, {1, 0, 0}, 10.0, 1.0},      // enters at x = 0
      {{-1, 0.5, 0.5}, {-1, 0, 0}, 10.0, -1.0},    // points away
      {{-1, 0.5, 0.5}, {1, 0, 0}, 0.5, -1.0},      // box beyond tmax
      {{-1, 3, 0.5}, {1, 1, 0}, 10.0, -1.0},       // passes above
      {{-1, -1, 0.5}, {1, 1, 0}, 10.0, 1.0},       // through the edge
      {{-1, 2, 0.5}, {1, 0, 0}, 10.0, 1.0},        // parallel outside: accepted
      {{-1, 0.5, 0.5}, {1e-9, 1, 0}, 10.0, -1.0},  // only tiny components outside
  };
  for (const Case &c : cases) {
    KvRay ray(c.o, c.d);
    KvVector3 inv(1.0 / c.d.x, 1.0 / c.d.y, 1.0 / c.d.z);
    EXPECT_DOUBLE_EQ(leaf.BoxEntry(ray, c.tmax, inv), c.expect)
        << c.o.x << "," << c.o.y << " dir " << c.d.x << "," << c.d.y;
  }
}

}  // namespace
