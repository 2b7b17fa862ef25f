// The k-d tree grouping of the cluster builds, and the scan it leaves the
// small sets to, against the pool scan: the same groups, members in the same
// order, on sets rich in equal distances, far-apart entries and centres that
// are not finite.
#include "accel/group_nearest.h"
#include "group_nearest_reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<KvVector3> RandomSet(std::mt19937 &rng, long n, double scale) {
  std::uniform_real_distribution<double> u(-scale, scale);
  std::vector<KvVector3> c;
  for (long i = 0; i < n; ++i)
    c.emplace_back(u(rng), u(rng), u(rng));
  return c;
}

// Each set of centres with the group sizes it is grouped by.
struct Case {
  std::string name;
  std::vector<KvVector3> centres;
};

std::vector<Case> Cases() {
  std::mt19937 rng(62);
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"one", {KvVector3(1, 2, 3)}});
  cases.push_back({"random", RandomSet(rng, 700, 10.0)});
  // Repeated centres: whole groups at distance 0.
  {
    std::vector<KvVector3> c = RandomSet(rng, 60, 5.0), d;
    std::uniform_int_distribution<int> pick(0, 59);
    for (int i = 0; i < 500; ++i)
      d.push_back(c[pick(rng)]);
    cases.push_back({"duplicates", d});
  }
  // One centre shared by every entry, and a few clumps of shared centres
  // among scattered ones: only the entry order ranks them.
  cases.push_back({"one centre", std::vector<KvVector3>(300, KvVector3(1, -2, 0.5))});
  {
    std::vector<KvVector3> c = RandomSet(rng, 200, 5.0);
    for (int i = 0; i < 400; ++i)
      c.insert(c.begin() + (i * 7) % (long)c.size(), KvVector3(i % 3, 0.0, -(i % 3)));
    cases.push_back({"clumps", c});
  }
  // Points on one line, evenly and unevenly spaced.
  {
    std::vector<KvVector3> c;
    std::uniform_int_distribution<int> step(0, 40);
    for (int i = 0; i < 400; ++i) {
      double t = i % 3 ? (double)step(rng) : 0.25 * i;
      c.emplace_back(1.0 + 2.0 * t, -3.0 + t, 0.5 * t);
    }
    cases.push_back({"collinear", c});
  }
  // Grid-snapped sets: many equal distances, order decides every tie.
  for (int g : {1, 2, 5}) {
    std::uniform_int_distribution<int> cell(0, g * 3);
    std::vector<KvVector3> c;
    for (int i = 0; i < 600; ++i)
      c.emplace_back(cell(rng) * 0.5, cell(rng) * 0.5, g == 1 ? 0.0 : cell(rng) * 0.5);
    cases.push_back({"grid" + std::to_string(g), c});
  }
  {
    std::vector<KvVector3> c;
    for (int x = 0; x < 9; ++x)
      for (int y = 0; y < 9; ++y)
        for (int z = 0; z < 9; ++z)
          c.emplace_back(x, y, z);
    std::shuffle(c.begin(), c.end(), rng);
    cases.push_back({"lattice", c});
  }
  // Entries beyond the 1e10 limit, huge coordinates whose distances
  // overflow, and centres that are infinite or not a number.
  {
    std::vector<KvVector3> c = RandomSet(rng, 300, 4.0);
    std::uniform_int_distribution<int> kind(0, 9);
    const double inf = HUGE_VAL, nan = std::nan("");
    for (KvVector3 &p : c) {
      switch (kind(rng)) {
        case 0:
          p.x += 3e10;
          break;
        case 1:
          p.y = -2e10 * (1 + p.z);
          break;
        case 2:
          p.z = 1e300 * p.x;
          break;
        case 3:
          p.x = inf;
          break;
        case 4:
          p.y = nan;
          break;
        case 5:
          p.z = -inf;
          break;
        default:
          break;
      }
    }
    cases.push_back({"far and not finite", c});
  }
  // Every centre far from every other: all limited groups stay single.
  {
    std::vector<KvVector3> c;
    for (int i = 0; i < 50; ++i)
      c.emplace_back(2e10 * (i % 7), 3e10 * (i % 5), -4e10 * i);
    c.emplace_back(std::nan(""), 0.0, 0.0);
    c.emplace_back(0.0, HUGE_VAL, 0.0);
    cases.push_back({"all far", c});
  }
  return cases;
}

TEST(GroupNearest, SameGroupsAsThePoolScan) {
  for (const Case &c : Cases()) {
    for (long k : {1L, 2L, 3L, 4L, 8L, 17L}) {
      std::vector<long> order, sizes, refOrder, refSizes;
      kv_accel::GroupNearest(c.centres, k, order, sizes);
      kv_accel_reference::GroupNearestByScan(c.centres, k, refOrder, refSizes);
      ASSERT_EQ(sizes, refSizes) << c.name << ", k = " << k;
      ASSERT_EQ(order, refOrder) << c.name << ", k = " << k;
    }
  }
}

// Enough entries for a tree several levels deep: a small lattice, each
// point repeated (equal distances everywhere, only the entry decides), with
// entries beyond the limit and without a finite centre among them, so that
// unlimited groups seeded by entries without a centre take the lowest
// entries left out of the tree.
TEST(GroupNearest, SameGroupsInADeepTreeOfTies) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> cell(0, 6), kind(0, 19);
  std::vector<KvVector3> c;
  for (int i = 0; i < 3000; ++i) {
    KvVector3 p(cell(rng), cell(rng), cell(rng));
    switch (kind(rng)) {
      case 0:
        p.x = std::nan("");
        break;
      case 1:
        p.z = HUGE_VAL;
        break;
      case 2:
        p.y += 5e10;
        break;
      default:
        break;
    }
    c.push_back(p);
  }
  for (long k : {2L, 5L, 9L}) {
    std::vector<long> order, sizes, refOrder, refSizes;
    kv_accel::GroupNearest(c, k, order, sizes);
    kv_accel_reference::GroupNearestByScan(c, k, refOrder, refSizes);
    ASSERT_EQ(sizes, refSizes) << "k = " << k;
    ASSERT_EQ(order, refOrder) << "k = " << k;
  }
}

// Both ways to the groups, on the whole sets and on the first few entries
// of each (where GroupNearest takes the scan).
TEST(GroupNearest, TreeAndScanGiveThePoolScansGroups) {
  for (const Case &c : Cases()) {
    for (long n : {2L, 7L, 10L, 33L, 100L, 256L, 257L, (long)c.centres.size()}) {
      if (n > (long)c.centres.size())
        continue;
      const std::vector<KvVector3> part(c.centres.begin(), c.centres.begin() + n);
      for (long k : {1L, 2L, 3L, 8L, 10L, 17L}) {
        std::vector<long> refOrder, refSizes;
        kv_accel_reference::GroupNearestByScan(part, k, refOrder, refSizes);
        std::vector<long> order, sizes;
        kv_accel::GroupNearestFew(part, k, order, sizes);
        ASSERT_EQ(sizes, refSizes) << c.name << ", scan, n = " << n << ", k = " << k;
        ASSERT_EQ(order, refOrder) << c.name << ", scan, n = " << n << ", k = " << k;
        kv_accel::GroupNearestByTree(part, k, order, sizes);
        ASSERT_EQ(sizes, refSizes) << c.name << ", tree, n = " << n << ", k = " << k;
        ASSERT_EQ(order, refOrder) << c.name << ", tree, n = " << n << ", k = " << k;
      }
    }
  }
}

}  // namespace
