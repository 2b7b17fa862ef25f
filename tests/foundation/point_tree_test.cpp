// The point k-d tree: searches equal brute force with and without a filter,
// the split rules, and identical points.
#include "foundation/point_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

unsigned char EvenOnly(long id, void *calls) {
  ++*static_cast<long *>(calls);
  return id % 2 == 0;
}

std::vector<long> ChainIds(KvNSList *head) {
  std::vector<long> v;
  for (KvNSList *e = head; e; e = e->next)
    v.push_back(e->point.id);
  delete head;
  std::sort(v.begin(), v.end());
  return v;
}

TEST(PointTree, SearchesEqualBruteForceWithAndWithoutFilter) {
  std::mt19937 rng(3);
  std::normal_distribution<double> g(0.0, 4.0);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  KvNSTree tree(8);
  std::vector<KvNSPoint> all;
  for (long i = 0; i < 5000; ++i) {
    KvNSPoint p;
    p.position = KvVector3(g(rng), g(rng), 0.2 * g(rng));
    p.id = i;
    all.push_back(p);
    tree.Insert(p);
  }
  tree.Sort();
  ASSERT_NE(tree.low, nullptr);
  EXPECT_EQ(tree.list, nullptr);
  for (int q = 0; q < 300; ++q) {
    KvVector3 p(g(rng), g(rng), g(rng));
    double r = 3.0 * u(rng);
    for (bool filtered : {false, true}) {
      std::vector<long> want;
      for (const KvNSPoint &s : all)
        if ((p - s.position).SqLength() < r * r && (!filtered || s.id % 2 == 0))
          want.push_back(s.id);
      long calls = 0;
      KvNSFilter f = filtered ? EvenOnly : nullptr;
      long n = 7;  // added to, not reset
      EXPECT_EQ(ChainIds(tree.Search(p, r, n, f, &calls)), want);
      EXPECT_EQ(n, 7 + (long)want.size());
      KvInstanceArray<long> ids;
      tree.Search(p, r, ids, f, &calls);
      std::vector<long> got;
      for (long i = 0; i < ids.GetSize(); ++i)
        got.push_back(ids[i]);
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, want);
    }
  }
}

TEST(PointTree, SplitRules) {
  // Equal extents on x and y choose x; the mean 1 sends the point on it up.
  KvNSTree tree(3);
  for (double x : {0.0, 1.0, 2.0}) {
    KvNSPoint p;
    p.position = KvVector3(x, x, 0.0);
    p.id = (long)x;
    tree.Insert(p);
  }
  tree.Sort();
  ASSERT_NE(tree.low, nullptr);
  EXPECT_EQ(tree.axis, 0);
  EXPECT_EQ(tree.split, 1.0);
  EXPECT_EQ(tree.low->count, 1);
  EXPECT_EQ(tree.high->count, 2);
  EXPECT_EQ(tree.boxMax.x, 2.0);
  // A point at exactly r is not returned; r = 0 returns nothing.
  long n = 0;
  EXPECT_EQ(tree.Search(KvVector3(0, 0, 1), 1.0, n, nullptr, nullptr), nullptr);
  EXPECT_EQ(tree.Search(KvVector3(0, 0, 0), 0.0, n, nullptr, nullptr), nullptr);
  EXPECT_EQ(n, 0);
  // Fewer points than the capacity stay one leaf; an empty tree sorts to nothing.
  KvNSTree few(10), empty(10);
  few.Insert(KvNSPoint{KvVector3(1, 2, 3), 4});
  few.Sort();
  empty.Sort();
  EXPECT_EQ(few.low, nullptr);
  EXPECT_EQ(few.count, 1);
  EXPECT_EQ(few.boxMin.y, 2.0);
  EXPECT_EQ(empty.boxMax.x, 0.0);
}

TEST(PointTree, IdenticalPointsSortIntoOneLeaf) {
  KvNSTree tree(4);
  for (long i = 0; i < 100; ++i)
    tree.Insert(KvNSPoint{KvVector3(1.5, -2.0, 3.0), i});
  tree.Sort();
  EXPECT_EQ(tree.low, nullptr);
  EXPECT_EQ(tree.count, 100);
  KvInstanceArray<long> ids;
  tree.Search(KvVector3(1.5, -2.0, 3.0), 1e-3, ids, nullptr, nullptr);
  EXPECT_EQ(ids.GetSize(), 100);
}

// The build as it was first written (every point inserted anew into the
// children), kept to compare trees with: the same splits, boxes, and
// points in every leaf in the same order.
void SortByCopy(KvNSTree &t) {
  if (t.count == 0)
    return;
  t.boxMin = t.boxMax = t.list->point.position;
  for (const KvNSList *e = t.list->next; e; e = e->next)
    for (int a = 0; a < 3; a++) {
      double c = e->point.position[a];
      if (c < t.boxMin[a])
        t.boxMin[a] = c;
      else if (c > t.boxMax[a])
        t.boxMax[a] = c;
    }
  if (t.count < t.capacity)
    return;
  KvVector3 e = t.boxMax - t.boxMin;
  int a = 0;
  if (e.y > e.x)
    a = 1;
  if (e.z > e[a])
    a = 2;
  double sum = 0.0;
  for (const KvNSList *l = t.list; l; l = l->next)
    sum += l->point.position[a];
  double s = sum / t.count;
  int below = 0;
  for (const KvNSList *l = t.list; l; l = l->next)
    below += l->point.position[a] < s;
  if (below == 0 || below == t.count)
    return;
  t.axis = (unsigned char)a;
  t.split = s;
  t.low = new KvNSTree(t.capacity);
  t.high = new KvNSTree(t.capacity);
  for (const KvNSList *l = t.list; l; l = l->next)
    (l->point.position[a] < s ? t.low : t.high)->Insert(l->point);
  SortByCopy(*t.low);
  SortByCopy(*t.high);
  t.count = 0;
  delete t.list;
  t.list = nullptr;
}

bool SameTree(const KvNSTree &a, const KvNSTree &b) {
  if (a.count != b.count || a.axis != b.axis || a.split != b.split || !(a.boxMin == b.boxMin) ||
      !(a.boxMax == b.boxMax) || !a.low != !b.low || !a.high != !b.high)
    return false;
  const KvNSList *x = a.list, *y = b.list;
  for (; x && y; x = x->next, y = y->next)
    if (x->point.id != y->point.id)
      return false;
  if (x || y)
    return false;
  return (!a.low || SameTree(*a.low, *b.low)) && (!a.high || SameTree(*a.high, *b.high));
}

TEST(PointTree, SortMovesThePointsIntoTheSameTreeAsCopying) {
  std::mt19937 rng(9);
  std::normal_distribution<double> g(0.0, 3.0);
  std::uniform_int_distribution<int> cell(0, 4);
  for (int set = 0; set < 3; set++)
    for (int capacity : {1, 2, 5}) {
      KvNSTree moved(capacity), copied(capacity);
      for (long i = 0; i < 500; i++) {
        KvNSPoint p;
        // Scattered, snapped to a few planes (equal coordinates), repeated.
        if (set == 0)
          p.position = KvVector3(g(rng), g(rng), g(rng));
        else if (set == 1)
          p.position = KvVector3(cell(rng), g(rng), cell(rng));
        else
          p.position = KvVector3(i % 3, 0.0, i % 2);
        p.id = i;
        moved.Insert(p);
        copied.Insert(p);
      }
      moved.Sort();
      SortByCopy(copied);
      EXPECT_TRUE(SameTree(moved, copied)) << "set " << set << ", capacity " << capacity;
    }
}

}  // namespace
