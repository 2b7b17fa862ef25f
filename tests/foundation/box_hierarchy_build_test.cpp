// The box hierarchy's build against the reference that sorts every node's
// faces anew: the same planes, boxes and element lists in every node, on
// sets rich in shared faces, flat boxes, repeats and faces that are NaN.
#include "foundation/box_hierarchy.h"
#include "box_hierarchy_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

struct TestBox {
  KvVector3 lo, hi;
  void BoundingBox(KvVector3 &a, KvVector3 &b) const {
    a = lo;
    b = hi;
  }
  unsigned char Intersect(const KvRay &, KvNode &, double, double) { return 0; }
};
struct BothFaces {
  using Element = TestBox;
  static const char *Location() { return "box hierarchy build test"; }
};
struct UpperAfterLower : BothFaces {
  static constexpr bool upperFaceAfterLower = true;
};

bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool Same(const KvVector3 &a, const KvVector3 &b) {
  return Same(a.x, b.x) && Same(a.y, b.y) && Same(a.z, b.z);
}

// Compares two hierarchies node by node; where names the first difference.
template <class T>
bool SameTree(const KvBoxHierarchy<T> &a, const KvBoxHierarchy<T> &b, std::string &where) {
  if (a.divided != b.divided || a.count != b.count || a.threshold != b.threshold ||
      !Same(a.min, b.min) || !Same(a.max, b.max)) {
    where += " node";
    return false;
  }
  if (a.divided) {
    if (a.axis != b.axis || !Same(a.position, b.position)) {
      where += " plane";
      return false;
    }
    for (int side = 0; side < 2; side++) {
      where += side ? "R" : "L";
      if (!SameTree(*a.child[side], *b.child[side], where))
        return false;
      where.pop_back();
    }
    return true;
  }
  for (long k = 0; k < a.count; k++)
    if (a.objects[k] != b.objects[k]) {
      where += " elements";
      return false;
    }
  return true;
}

std::vector<TestBox> RandomBoxes(std::mt19937 &rng, int n, double snap) {
  std::uniform_real_distribution<double> pos(-20.0, 20.0), size(0.0, 3.0);
  std::uniform_int_distribution<int> kind(0, 9);
  auto s = [snap](double v) { return snap > 0.0 ? std::round(v / snap) * snap : v; };
  std::vector<TestBox> boxes;
  for (int i = 0; i < n; i++) {
    TestBox b;
    for (int a = 0; a < 3; a++) {
      b.lo[a] = s(pos(rng));
      b.hi[a] = b.lo[a] + s(size(rng));
    }
    switch (kind(rng)) {
      case 0:
        b.hi.y = b.lo.y;
        break;  // flat
      case 1:
        if (!boxes.empty())
          b = boxes[i / 2];  // a repeat
        break;
      default:
        break;
    }
    boxes.push_back(b);
  }
  return boxes;
}

template <class T>
void Check(std::vector<TestBox> &boxes, const std::string &name, long threshold, int nulls) {
  KvBoxHierarchy<T> fast, ref;
  const long n = (long)boxes.size() + nulls;
  for (KvBoxHierarchy<T> *h : {&fast, &ref}) {
    h->SetObjectCount(n);
    h->SetObjectThreshold(threshold);
    for (long k = 0, j = 0; k < n; k++)
      if (k % 7 != 3 || k / 7 >= nulls)
        h->SetObject(k, &boxes[(size_t)j++]);
  }
  fast.InitBBoxes(0L);
  kv_box_reference::InitBBoxesByResort(ref, 0L);
  std::string where;
  EXPECT_TRUE(SameTree(fast, ref, where)) << name << ": differs at" << where;
}

TEST(BoxHierarchyBuild, SameTreeAsTheReference) {
  std::mt19937 rng(62);
  const double nan = std::nan("");
  for (double snap : {0.0, 0.5, 2.0}) {
    std::vector<TestBox> boxes = RandomBoxes(rng, 800, snap);
    std::string name = "snap " + std::to_string(snap);
    Check<BothFaces>(boxes, name, 5, 0);
    Check<UpperAfterLower>(boxes, name, 5, 0);
    Check<UpperAfterLower>(boxes, name + " with empty slots", 2, 20);
  }
  // Boxes in one column (equal x and y faces everywhere).
  std::vector<TestBox> column;
  for (int i = 0; i < 200; i++)
    column.push_back({KvVector3(0, 0, i % 17), KvVector3(1, 1, i % 17 + (i % 3))});
  Check<BothFaces>(column, "column", 5, 0);
  Check<UpperAfterLower>(column, "column", 1, 0);
  // Faces that are NaN or reach out to the 1e10 box.
  std::vector<TestBox> odd = RandomBoxes(rng, 300, 1.0);
  for (size_t i = 0; i < odd.size(); i += 11)
    odd[i].lo[i % 3] = nan;
  for (size_t i = 5; i < odd.size(); i += 13)
    odd[i].hi[(i + 1) % 3] = nan;
  for (size_t i = 7; i < odd.size(); i += 29)
    odd[i].hi.x = 1e11;
  Check<BothFaces>(odd, "not a number", 5, 0);
  Check<UpperAfterLower>(odd, "not a number", 5, 0);
}

// Sets where many planes cost the same (the last in the order axis,
// element, lower face before upper is taken), where centres coincide, and
// where boxes have no extent: points, flat boxes, turned-over boxes and
// faces at minus and plus zero (the plane keeps the bits of its own face).
TEST(BoxHierarchyBuild, SameTreeOnTiesAndDegenerateBoxes) {
  std::vector<std::pair<std::string, std::vector<TestBox>>> cases;
  std::vector<TestBox> lattice;  // unit cubes on a cubic lattice, listed twice
  for (int rep = 0; rep < 2; rep++)
    for (int i = 0; i < 8; i++)
      for (int j = 0; j < 8; j++)
        for (int k = 0; k < 8; k++)
          lattice.push_back({KvVector3(i, j, k), KvVector3(i + 1, j + 1, k + 1)});
  cases.emplace_back("lattice", lattice);
  std::vector<TestBox> nested;  // one centre, growing sizes, and equal boxes
  for (int i = 0; i < 300; i++) {
    double h = 0.5 + i % 40;
    nested.push_back({KvVector3(-h, -h, -h), KvVector3(h, h, h)});
  }
  cases.emplace_back("equal centres", nested);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> cell(-6, 6), kind(0, 5);
  std::vector<TestBox> flat;
  for (int i = 0; i < 600; i++) {
    KvVector3 lo(cell(rng), cell(rng), cell(rng)), hi = lo;
    switch (kind(rng)) {
      case 0:
        break;  // a point
      case 1:
        hi.x += 1;
        hi.y += 1;  // flat in z
        break;
      case 2:
        hi.x += 2;  // a segment
        break;
      case 3:
        hi = lo - KvVector3(1, 1, 1);  // turned over
        break;
      default:
        hi += KvVector3(1, 2, 1);
        break;
    }
    // Zero faces of both signs.
    for (int a = 0; a < 3; a++) {
      if (lo[a] == 0.0 && i % 2)
        lo[a] = -0.0;
      if (hi[a] == 0.0 && i % 3 == 0)
        hi[a] = -0.0;
    }
    flat.push_back({lo, hi});
  }
  cases.emplace_back("points, flat and turned-over boxes", flat);
  std::vector<TestBox> thin;  // every box flat in x at few places
  for (int i = 0; i < 400; i++) {
    double x = (i % 5) - 2.0;
    thin.push_back({KvVector3(x == 0.0 && i % 2 ? -0.0 : x, i % 7, i % 11),
                    KvVector3(x, i % 7 + 1, i % 11 + 2)});
  }
  cases.emplace_back("flat in x", thin);
  for (auto &c : cases) {
    Check<BothFaces>(c.second, c.first, 5, 0);
    Check<UpperAfterLower>(c.second, c.first, 5, 0);
    Check<UpperAfterLower>(c.second, c.first + " with empty slots", 1, 30);
  }
}

}  // namespace
