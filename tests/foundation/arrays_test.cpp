// Contiguous arrays' growth and shrink rules, and the chained list's sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/arrays.h"
#include "foundation/vector.h"

TEST(ContiguousArray, GrowthAndShrink) {
  KvPrimitiveArray<long> a(10);
  EXPECT_EQ(a.GetCapacity(), 0);
  std::vector<std::pair<long, long>> afterAdd;  // (count, capacity)
  for (long i = 0; i < 40; i++) {
    a.Add(i);
    afterAdd.push_back({a.GetSize(), a.GetCapacity()});
  }
  EXPECT_EQ(afterAdd[0].second, 10);
  EXPECT_EQ(afterAdd[9].second, 10);
  EXPECT_EQ(afterAdd[10].second, 20);
  EXPECT_EQ(afterAdd[20].second, 40);
  EXPECT_EQ(a[39], 39);

  // 40 of 40: shrinking to 21 keeps the slots.
  a.SetSize(21);
  EXPECT_EQ(a.GetCapacity(), 40);
  // 21 of 40: shrinking to 10 cuts to exactly 10.
  a.SetSize(10);
  EXPECT_EQ(a.GetCapacity(), 10);
  EXPECT_EQ(a[9], 9);

  // 11 of 20 with minimum 10: cut to 3, below the minimum; then double to 6.
  KvPrimitiveArray<double> b(10);
  for (int i = 0; i < 11; i++)
    b.Add(i);
  EXPECT_EQ(b.GetCapacity(), 20);
  b.SetSize(3);
  EXPECT_EQ(b.GetCapacity(), 3);
  b.Add(3);
  EXPECT_EQ(b.GetCapacity(), 6);
  EXPECT_EQ(b[2], 2.0);
  EXPECT_EQ(b[3], 3.0);

  // A capacity below twice the minimum never shrinks.
  KvPrimitiveArray<int> c(10);
  for (int i = 0; i < 10; i++)
    c.Add(i);
  c.SetSize(1);
  EXPECT_EQ(c.GetCapacity(), 10);

  // Size 0 releases the storage; the next Add takes the minimum again.
  b.SetSize(0);
  EXPECT_EQ(b.GetCapacity(), 0);
  EXPECT_EQ(b.GetData(), nullptr);
  b.Add(1);
  EXPECT_EQ(b.GetCapacity(), 10);

  // A first SetSize beyond the minimum takes exactly that size.
  KvPointerArray<int *> p(4);
  p.SetSize(9);
  EXPECT_EQ(p.GetCapacity(), 9);
  p.Add(nullptr);
  EXPECT_EQ(p.GetCapacity(), 18);

  KvPrimitiveArray<long> copy(a);
  copy[0] = -1;
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(copy.GetSize(), 10);
}

namespace {

// Orders ints ascending and keeps a parallel array of tags in step.
class TaggedComparator : public KvInstanceComparator<int> {
 public:
  std::vector<char> tags;
  std::vector<std::pair<long, long>> swaps;
  KvInstanceArray<int> *array = nullptr;
  long Compare(const int &a, const int &b) override { return a < b ? -1 : (a > b ? 1 : 0); }
  void OnSwap(long i, long j) override {
    // Told before the exchange: the elements are still in place.
    swaps.push_back({(*array)[i], (*array)[j]});
    std::swap(tags[i], tags[j]);
  }
};

void Fill(KvInstanceArray<int> &a, const std::vector<int> &values) {
  a.SetSize(0);
  for (int v : values)
    a.Add(v);
}

std::vector<int> Contents(KvInstanceArray<int> &a) {
  std::vector<int> v;
  for (long i = 0; i < a.GetSize(); i++)
    v.push_back(a[i]);
  return v;
}

}  // namespace

TEST(InstanceArray, SortRanges) {
  std::vector<std::vector<int>> inputs = {{5, 3, 9, 1, 7, 2, 8, 6, 4, 0},
                                          {1, 2, 3, 4, 5, 6},
                                          {4, 4, 4, 4, 4},
                                          {2, 1},
                                          {1, 2},
                                          {3},
                                          {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -1, 5, 5, 2, 7}};
  for (const auto &in : inputs) {
    KvInstanceArray<int> a(0, 0);
    Fill(a, in);
    TaggedComparator cmp;
    cmp.array = &a;
    for (size_t i = 0; i < in.size(); i++)
      cmp.tags.push_back(static_cast<char>('a' + in[i] + 1));
    a.Sort(&cmp, 0, a.GetSize() - 1);
    std::vector<int> expected = in;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Contents(a), expected);
    // Every exchange was announced, so the tags follow their elements.
    for (long i = 0; i < a.GetSize(); i++)
      EXPECT_EQ(cmp.tags[i], 'a' + a[i] + 1);
  }

  // A sub-range is sorted and the rest stays in place.
  KvInstanceArray<int> a(0, 0);
  Fill(a, {9, 5, 4, 3, 2, 0});
  TaggedComparator cmp;
  cmp.array = &a;
  cmp.tags.assign(6, 'x');
  a.Sort(&cmp, 1, 4);
  EXPECT_EQ(Contents(a), (std::vector<int>{9, 2, 3, 4, 5, 0}));

  // OnSwap sees the two elements before they move.
  Fill(a, {2, 1});
  cmp.swaps.clear();
  cmp.tags.assign(2, 'x');
  a.Sort(&cmp, 0, 1);
  ASSERT_EQ(cmp.swaps.size(), 1u);
  EXPECT_EQ(cmp.swaps[0], (std::pair<long, long>(2, 1)));
}

TEST(InstanceArray, ChainedGrowthAndCopies) {
  KvInstanceArray<KvVector3> a(0, 0);
  a.Add(KvVector3(1, 0, 0));
  KvVector3 *first = &a[0];
  for (int i = 1; i < 100; i++)
    a.Add(KvVector3(i, 0, 0));
  EXPECT_EQ(first, &a[0]);
  EXPECT_EQ(a[99].x, 99);
  a.SetSize(120);
  EXPECT_EQ(a[119], KvVector3());  // new math slots are zero

  // Adding one of the list's own elements.
  a.SetSize(1);
  for (int i = 0; i < 20; i++)
    a.Add(a[0]);
  EXPECT_EQ(a[20].x, 1);

  KvInstanceArray<KvVector3> copy(a);
  copy[0].x = -1;
  EXPECT_EQ(a[0].x, 1);
  EXPECT_EQ(copy.GetSize(), 21);
}
