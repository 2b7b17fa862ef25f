// Surface photon k-d tree: leaves kept by count, coincidence and a one-sided
// mean; gathering of whole leaves; the direction search against brute force.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "foundation/random.h"
#include "gi/photon_tree.h"
#include "scene/object.h"

namespace {

// A surface whose point at (u, v) is origin + (scale u, scale v, u v).
class Sheet : public KvObject {
 public:
  KvVector3 origin;
  double scale;
  explicit Sheet(double s = 10.0, KvVector3 o = KvVector3())
      : KvObject(nullptr), origin(o), scale(s) {}
  void PParametrize(double u, double v, KvVector3 &p) const override {
    p = origin + KvVector3(scale * u, scale * v, u * v);
  }
};

KvPhoton On(KvObject *object, uint16_t u, uint16_t v, const KvVector3 &dir = KvVector3(0, 0, 1)) {
  KvPhoton p{};
  p.object = object;
  p.u = u;
  p.v = v;
  KvPackDirection(dir, p.azimuth, p.elevation);
  return p;
}

KvVector3 PositionOf(const KvPhoton *p) {
  KvVector3 q;
  p->object->PParametrize(p->u / 65535.0, p->v / 65535.0, q);
  return q;
}

TEST(PhotonTree, SmallOrCoincidentSetsStayOneLeaf) {
  Sheet sheet;
  KvPhotonTree few(8), same(8);
  for (int i = 0; i < 7; i++)
    few.Insert(On(&sheet, (uint16_t)(i * 5000), 100));
  for (int i = 0; i < 40; i++)
    same.Insert(On(&sheet, 1234, 4321));
  few.Sort();
  same.Sort();
  EXPECT_EQ(few.lowChild, nullptr);
  EXPECT_EQ(few.count, 7);
  EXPECT_EQ(same.lowChild, nullptr);
  EXPECT_EQ(same.count, 40);
  EXPECT_EQ(same.GetSize(), 40);
  // Eight photons reach the bucket size and split on the longest axis (u).
  KvPhotonTree eight(8);
  for (int i = 0; i < 8; i++)
    eight.Insert(On(&sheet, (uint16_t)(i * 5000), 100));
  eight.Sort();
  ASSERT_NE(eight.lowChild, nullptr);
  EXPECT_EQ(eight.axis, 0);
  EXPECT_EQ(eight.count, 0);
  EXPECT_EQ(eight.lowChild->count + eight.highChild->count, 8);
}

TEST(PhotonTree, AMeanOnTheBoxFaceKeepsALeaf) {
  // Around 1e17 doubles are 16 apart: the mean of 1e17, 1e17 and 1e17 + 16
  // rounds to 1e17, so no photon lies below it.
  Sheet far(16.0 * 65535.0, KvVector3(1e17, 0, 0));
  KvPhotonTree tree(2);
  tree.Insert(On(&far, 0, 0));
  tree.Insert(On(&far, 0, 0));
  tree.Insert(On(&far, 1, 0));
  KvPointerArray<KvPhoton *> out;
  tree.Search(KvVector3(), 10, out);
  EXPECT_EQ(tree.lowChild, nullptr);
  EXPECT_EQ(out.GetSize(), 3);
}

TEST(PhotonTree, GatheringTakesWholeLeavesThatStillFit) {
  Sheet sheet;
  KvPhotonTree leaf(8);
  for (int i = 0; i < 3; i++)
    leaf.Insert(On(&sheet, (uint16_t)(i * 1000), 0));
  KvPointerArray<KvPhoton *> out;
  leaf.Search(KvVector3(), 3, out);  // a leaf of exactly the wanted count
  EXPECT_EQ(out.GetSize(), 0);
  leaf.Search(KvVector3(), 4, out);
  EXPECT_EQ(out.GetSize(), 3);
  // Earlier entries count against the wanted number.
  KvPointerArray<KvPhoton *> held;
  held.Add(nullptr);
  leaf.Search(KvVector3(), 4, held);
  EXPECT_EQ(held.GetSize(), 1);

  // Two leaves of 4 along u: the one on the point's side comes first, and
  // the search stops once the output holds the wanted count.
  KvPhotonTree tree(5);
  for (int i = 0; i < 8; i++)
    tree.Insert(On(&sheet, (uint16_t)(i * 8000), 0));
  KvPointerArray<KvPhoton *> nearHigh;
  tree.Search(KvVector3(9, 0, 0), 5, nearHigh);
  ASSERT_EQ(nearHigh.GetSize(), 4);
  for (long i = 0; i < 4; i++)
    EXPECT_GE(PositionOf(nearHigh[i]).x, tree.split);
  KvPointerArray<KvPhoton *> both;
  tree.Search(KvVector3(0, 0, 0), 9, both);
  EXPECT_EQ(both.GetSize(), 8);
  EXPECT_LT(PositionOf(both[0]).x, tree.split);
  // A point on the split plane visits the high side first.
  KvPointerArray<KvPhoton *> onSplit;
  tree.Search(KvVector3(tree.split, 0, 0), 5, onSplit);
  ASSERT_EQ(onSplit.GetSize(), 4);
  EXPECT_GE(PositionOf(onSplit[0]).x, tree.split);
}

TEST(PhotonTree, DirectionSearchAgreesWithBruteForce) {
  KvRVectorInit();
  Sheet a(10.0), b(5.0, KvVector3(2, 2, 0));
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> uv(0, 65535);
  std::normal_distribution<double> g;
  KvPhotonTree tree(6);
  std::vector<KvPhoton> all;
  for (int i = 0; i < 1500; i++) {
    KvVector3 d(g(rng), g(rng), g(rng));
    KvPhoton p = On(i % 3 ? &a : &b, (uint16_t)uv(rng), (uint16_t)uv(rng), d.Normalize());
    all.push_back(p);
    tree.Insert(p);
  }
  for (int trial = 0; trial < 30; trial++) {
    KvVector3 p(rng() % 1000 / 100.0, rng() % 1000 / 100.0, 0.5);
    KvVector3 d = KvVector3(g(rng), g(rng), g(rng)).Normalize();
    double r = 0.5 + trial * 0.1, tol = 0.3 + trial * 0.05;
    std::multiset<std::pair<int, int>> want, got;
    for (const KvPhoton &ph : all)
      if ((p - PositionOf(&ph)).SqLength() < r * r &&
          (d - KvDecodeDirection(ph.azimuth, ph.elevation)).SqLength() < tol * tol)
        want.insert({ph.u, ph.v});
    KvPointerArray<KvPhoton *> out;
    tree.Search(p, d, r, tol, out);
    for (long i = 0; i < out.GetSize(); i++)
      got.insert({out[i]->u, out[i]->v});
    EXPECT_EQ(got, want) << "trial " << trial;
  }
  // A photon exactly at the distance, or exactly at the chord distance, is
  // not returned.
  KvPhotonTree edge(8);
  Sheet unit(1.0);
  edge.Insert(On(&unit, 65535, 0, KvVector3(0, 0, 1)));
  KvPointerArray<KvPhoton *> out;
  edge.Search(KvVector3(0, 0, 0), KvVector3(0, 0, 1), 1.0, 0.5, out);
  edge.Search(KvVector3(1, 0, 0), KvVector3(0, 0, 1), 1.0, 0.0, out);
  EXPECT_EQ(out.GetSize(), 0);
  edge.Search(KvVector3(1, 0, 0), KvVector3(0, 0, 1), 1.0, 1e-6, out);
  EXPECT_EQ(out.GetSize(), 1);
}

TEST(PhotonTree, PhotonsInsertedAfterTheBuildAreKeptButNotFound) {
  Sheet sheet;
  KvPhotonTree tree(4);
  for (int i = 0; i < 10; i++)
    tree.Insert(On(&sheet, (uint16_t)(i * 6000), 0));
  KvPointerArray<KvPhoton *> out;
  tree.Search(KvVector3(), 100, out);
  EXPECT_EQ(out.GetSize(), 10);
  tree.Insert(On(&sheet, 0, 0));
  EXPECT_EQ(tree.GetSize(), 11);
  KvPointerArray<KvPhoton *> again;
  tree.Search(KvVector3(), 100, again);
  EXPECT_EQ(again.GetSize(), 10);
}

}  // namespace
