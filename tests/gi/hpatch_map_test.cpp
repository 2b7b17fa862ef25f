// Hierarchical patch map: the value store and its index, lookup through a
// built hierarchy, pruning, and the surface length of a parameter segment.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "gi/hpatch_map.h"
#include "scene/object.h"

namespace {

// Fills patch p's ranges and corners, storing corner values once.
void Shape(KvHPatchMap &map, KvHPatch &p, double ua, double va, double ub, double vb,
           KvVector3 (*value)(double, double)) {
  p.uMin = (float)ua;
  p.uMax = (float)ub;
  p.vMin = (float)va;
  p.vMax = (float)vb;
  p.uScale = (float)(1.0 / (ub - ua));
  p.vScale = (float)(1.0 / (vb - va));
  const double cu[4] = {ua, ub, ua, ub}, cv[4] = {va, va, vb, vb};
  for (int k = 0; k < 4; k++) {
    long i;
    if (!map.Get(cu[k], cv[k], i)) {
      EXPECT_EQ(map.Set(cu[k], cv[k], value(cu[k], cv[k])), i);
    }
    p.corners[k] = i;
  }
}

KvVector3 Linear(double u, double v) { return KvVector3(u, v, u + 2 * v); }
KvVector3 Bumpy(double u, double v) { return KvVector3(u, v, u * v > 0.2 ? 1.0 : 0.0); }

// A root over [0, 1] x [0, 1] split at u = 0.5 into two halves.
void Build(KvHPatchMap &map, KvVector3 (*value)(double, double)) {
  Shape(map, *map.root, 0, 0, 1, 1, value);
  map.root->children = new KvHPatch[2];
  map.root->childCount = 2;
  Shape(map, map.root->children[0], 0, 0, 0.5, 1, value);
  Shape(map, map.root->children[1], 0.5, 0, 1, 1, value);
}

TEST(HPatchMap, StoreAndIndex) {
  KvHPatchMap map(nullptr, nullptr);
  long i = -5;
  EXPECT_EQ(map.Get(0.25, 0.75, i), 0);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(map.Set(0.25, 0.75, KvVector3(1.0 / 3.0, 2, 3)), 0);
  EXPECT_EQ(map.Get(0.75, 0.25, i), 0);  // the same hash, another key
  EXPECT_EQ(i, 1);
  EXPECT_EQ(map.Get(0.25, 0.75, i), 1);
  EXPECT_EQ(i, 0);
  KvVector3 v;
  map.Get(0, v);
  EXPECT_EQ(v.x, (double)(1.0f / 3.0f));
  map.Set(0, KvVector3(4, 5, 6));
  map.Get(0, v);
  EXPECT_EQ(v, KvVector3(4, 5, 6));
  // Indices outside the store change and read nothing.
  KvVector3 untouched(7, 7, 7);
  map.Get(1, untouched);
  map.Get(-1, untouched);
  map.Set(9, KvVector3(1, 1, 1));
  EXPECT_EQ(untouched, KvVector3(7, 7, 7));
  EXPECT_EQ(map.valuesX->GetSize(), 1);
}

TEST(HPatchMap, FiftyThousandKeysAreAllFound) {
  KvHPatchMap map(nullptr, nullptr);
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::pair<double, double>> keys;
  for (long n = 0; n < 50000; n++) {
    double a = u(rng), b = u(rng);
    long i;
    if (map.Get(a, b, i))
      continue;
    EXPECT_EQ(map.Set(a, b, KvVector3(a, b, 0)), i);
    keys.push_back({a, b});
  }
  ASSERT_GT(keys.size(), 49990u);
  for (size_t n = 0; n < keys.size(); n++) {
    long i;
    ASSERT_EQ(map.Get(keys[n].first, keys[n].second, i), 1);
    ASSERT_EQ(i, (long)n);
  }
}

double Snap(double x) { return std::floor(x * 100.0 + 0.5) / 100.0; }

TEST(HPatchMap, MappingsLetNearbyParametersShareAKey) {
  KvHPatchMap map(Snap, nullptr);
  map.Set(0.5, 0.25, KvVector3(1, 2, 3));
  long i = -1;
  EXPECT_EQ(map.Get(0.501, 0.25, i), 1);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(map.Get(0.5, 0.251, i), 0);  // v is not mapped
}

TEST(HPatchMap, LookupThroughTheHierarchy) {
  KvHPatchMap fresh(nullptr, nullptr);
  KvVector3 out(9, 9, 9);
  fresh.Parametrize(0.5, 0.5, out);
  fresh.Parametrize(-1, -1, out);  // the root's corners hold no value yet
  EXPECT_EQ(out, KvVector3(9, 9, 9));

  KvHPatchMap map(nullptr, nullptr);
  Build(map, Linear);
  EXPECT_EQ(map.valuesX->GetSize(), 6);  // the shared corners are stored once
  map.Parametrize(0.25, 0.5, out);
  EXPECT_NEAR(out.x, 0.25, 1e-7);
  EXPECT_NEAR(out.z, 1.25, 1e-7);
  map.Parametrize(0.5, 0.75, out);  // on the shared border
  EXPECT_NEAR(out.x, 0.5, 1e-7);
  EXPECT_NEAR(out.y, 0.75, 1e-7);
  out = KvVector3(9, 9, 9);
  map.Parametrize(1.01, 0.5, out);
  map.Parametrize(0.5, -0.01, out);
  map.Parametrize(std::nan(""), 0.5, out);
  EXPECT_EQ(out, KvVector3(9, 9, 9));
}

TEST(HPatchMap, PruneCollapsesOnlyWithinTheTolerance) {
  KvHPatchMap map(nullptr, nullptr);
  Build(map, Bumpy);
  map.Prune(0.0);
  EXPECT_EQ(map.root->childCount, 2);
  map.Prune(map.root->children, 100.0);  // a leaf: nothing changes
  // Every corner lies within sqrt(3) of corner 0 (0, 0, 0), and the variance
  // is the largest squared distance: (1, 1, 1).
  EXPECT_DOUBLE_EQ(map.Variance(map.root, KvVector3()), 3.0);
  map.Prune(1.732);  // 1.732^2 < 3: not within
  EXPECT_NE(map.root->children, nullptr);
  map.Prune(1.7321);
  EXPECT_EQ(map.root->children, nullptr);
  EXPECT_EQ(map.root->childCount, 0);
}

// A surface that counts its parametrisations; the mapping is a straight
// line or a quarter circle of radius 1.
class Curve : public KvObject {
 public:
  bool straight;
  mutable long calls = 0;
  explicit Curve(bool s) : KvObject(nullptr), straight(s) {}
  void PParametrize(double u, double v, KvVector3 &p) const override {
    calls++;
    if (straight)
      p = KvVector3(3 * u, 4 * v, 0);
    else
      p = KvVector3(std::cos(u * M_PI / 2), std::sin(u * M_PI / 2), v);
  }
};

double Polyline(const Curve &c, long n) {
  double length = 0.0, u = 0.0;
  KvVector3 p, q;
  c.PParametrize(0, 0, p);
  for (long i = 0; i < n; i++) {
    u += 1.0 / n;
    c.PParametrize(u, 0, q);
    length += (q - p).Length();
    p = q;
  }
  return length;
}

TEST(IntegrateLength, RefinesUntilTheLengthSettles) {
  Curve arc(false), line(true);
  EXPECT_NEAR(KvIntegrateLength(&arc, 0, 0, 1, 0.0, 1.0), Polyline(arc, 10), 1e-12);
  EXPECT_EQ(arc.calls, 11 + 11);
  // A straight mapping: the second pass finds no change.
  line.calls = 0;
  double l = KvIntegrateLength(&line, 0, 0, 1, 1, 1e-6);
  EXPECT_NEAR(l, 5.0, 1e-12);
  EXPECT_EQ(line.calls, 11 + 21);
  // A tight tolerance on the arc converges towards pi / 2.
  EXPECT_NEAR(KvIntegrateLength(&arc, 0, 0, 1, 0.0001, 1e-7), M_PI / 2, 1e-5);
  // A segment along u only has a zero v step: it stops after 20 segments.
  arc.calls = 0;
  KvIntegrateLength(&arc, 0, 0, 1, 0, 1e-9);
  EXPECT_EQ(arc.calls, 11 + 21);
  arc.calls = 0;
  KvIntegrateLength(&arc, 1, 0, 0, 1, 1e-9);
  EXPECT_EQ(arc.calls, 11 + 21);
}

}  // namespace
