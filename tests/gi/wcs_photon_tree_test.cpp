// World-space photon map: builds, k-nearest searches against brute force,
// limits, selectors and degenerate splits.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "gi/wcs_photon_tree.h"

namespace {

KvWCSPhoton At(float x, float y, float z) {
  KvWCSPhoton p{};
  p.position[0] = x;
  p.position[1] = y;
  p.position[2] = z;
  return p;
}

double Sq(const KvWCSPhoton *p, const KvVector3 &q) {
  double dx = p->position[0] - q.x, dy = p->position[1] - q.y, dz = p->position[2] - q.z;
  return dx * dx + dy * dy + dz * dz;
}

struct Queue {
  std::vector<KvWCSPhoton *> photons;
  std::vector<double> distances;
  KvWCSPhotonQueue q;
  explicit Queue(long k) : photons(k + 1), distances(k + 1) {
    q = {k, 0, photons.data(), distances.data()};
  }
};

// Keeps photons whose x is not above a bound and counts what it is asked.
class XSelector : public KvWCSPhotonSelector {
 public:
  double maxX;
  long asked = 0;
  explicit XSelector(double m) : maxX(m) {}
  unsigned char Select(const KvWCSPhoton *p) override {
    asked++;
    return p->position[0] <= maxX;
  }
};

TEST(WCSPhotonTree, KNearestSearchesAgreeWithBruteForce) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-5.0f, 5.0f);
  KvWCSPhotonTree tree(8);
  std::vector<KvWCSPhoton> all;
  for (int i = 0; i < 3000; i++) {
    // Clustered and duplicated points exercise degenerate buckets.
    KvWCSPhoton p = i % 10 == 0 ? At(1, 1, 1) : At(u(rng), u(rng), i % 3 == 0 ? 0.0f : u(rng));
    all.push_back(p);
    tree.Insert(p);
  }
  XSelector sel(2.0);
  for (int trial = 0; trial < 60; trial++) {
    KvVector3 q(u(rng) * 1.2, u(rng) * 1.2, u(rng) * 1.2);
    long k = 1 + trial % 40;
    double limit = trial % 2 ? 4.0 : 1e10;
    KvWCSPhotonSelector *s = trial % 3 == 0 ? &sel : nullptr;
    std::vector<double> want;
    for (const KvWCSPhoton &p : all)
      if (Sq(&p, q) < limit && (!s || p.position[0] <= 2.0))
        want.push_back(Sq(&p, q));
    std::sort(want.begin(), want.end());
    if ((long)want.size() > k)
      want.resize(k);
    for (int form = 0; form < 3; form++) {
      Queue r(k);
      if (form == 0)
        tree.PrSearch(q, limit, r.q, s);
      else if (form == 1)
        tree.Search(q, limit, r.q, s);
      else if (limit == 1e10)
        tree.Search(q, r.q, s);
      else
        continue;
      ASSERT_EQ(r.q.count, (long)want.size()) << "form " << form << " trial " << trial;
      for (long i = 0; i < r.q.count; i++) {
        EXPECT_DOUBLE_EQ(r.q.distances[i], want[i]) << "form " << form << " trial " << trial;
        EXPECT_DOUBLE_EQ(Sq(r.q.photons[i], q), r.q.distances[i]);
      }
    }
  }
  EXPECT_EQ(tree.nodeCount % 2, 0);
}

TEST(WCSPhotonTree, BucketSizeAndDegenerateBoxesDecideLeaves) {
  KvWCSPhotonTree exact(4), below(4), point(4);
  for (int i = 0; i < 4; i++)
    exact.Insert(At(i, 0, 0));
  for (int i = 0; i < 3; i++)
    below.Insert(At(i, 0, 0));
  for (int i = 0; i < 100; i++)
    point.Insert(At(2, 2, 2));
  Queue r(1);
  exact.PrSearch(KvVector3(), 1e10, r.q, nullptr);
  below.PrSearch(KvVector3(), 1e10, r.q, nullptr);
  point.PrSearch(KvVector3(), 1e10, r.q, nullptr);
  EXPECT_NE(exact.root->lowChild, nullptr);
  EXPECT_EQ(below.root->lowChild, nullptr);
  EXPECT_EQ(point.root->lowChild, nullptr);
  EXPECT_EQ(point.root->photons.GetSize(), 100);
  // Equal extents on x and y split x; the mean 1.5 sends 2 and 3 high.
  KvWCSPhotonTree tie(4);
  const float pts[4][2] = {{0, 0}, {1, 3}, {2, 0}, {3, 3}};
  for (auto &p : pts)
    tie.Insert(At(p[0], p[1], 0));
  tie.Search(KvVector3(), r.q, nullptr);
  EXPECT_EQ(tie.root->axis, 0);
  EXPECT_FLOAT_EQ(tie.root->split, 1.5f);
  EXPECT_EQ(tie.root->highChild->photons.GetSize(), 2);
  // A coordinate equal to the split goes high.
  KvWCSPhotonTree eq(3);
  for (float x : {0.0f, 1.0f, 2.0f})
    eq.Insert(At(x, 0, 0));
  eq.Search(KvVector3(), r.q, nullptr);
  EXPECT_EQ(eq.root->lowChild->photons.GetSize(), 1);
  EXPECT_EQ(eq.root->highChild->photons.GetSize(), 2);
}

TEST(WCSPhotonTree, MeanOnABoxFaceKeepsTheNodeALeaf) {
  // Float rounding puts the mean of these values on the top face, so every
  // photon would go high: the node must stay a leaf.
  KvWCSPhotonTree tree(2);
  float big = 16777216.0f;  // 2^24: big + 1 is not representable
  tree.Insert(At(big, 0, 0));
  tree.Insert(At(big, 0, 0));
  tree.Insert(At(big + 2.0f, 0, 0));
  Queue r(3);
  tree.PrSearch(KvVector3(big, 0, 0), 1e30, r.q, nullptr);
  EXPECT_EQ(tree.root->lowChild, nullptr);
  EXPECT_EQ(r.q.count, 3);
}

TEST(WCSPhotonTree, LimitsAreExclusiveAndSelectorSeesOnlyPhotonsBelowThem) {
  KvWCSPhotonTree tree(32);
  tree.Insert(At(1, 0, 0));
  tree.Insert(At(2, 0, 0));
  tree.Insert(At(3, 0, 0));
  Queue r(5);
  XSelector sel(100);
  tree.PrSearch(KvVector3(), 4.0, r.q, &sel);
  EXPECT_EQ(r.q.count, 1);  // the photon at squared distance 4 is not taken
  EXPECT_EQ(sel.asked, 1);
  KvPointerArray<KvWCSPhoton *> out;
  out.Add(nullptr);  // what the array held stays in front
  tree.Search(KvVector3(), 2.0, out, nullptr);
  ASSERT_EQ(out.GetSize(), 2);
  EXPECT_EQ(out[1]->position[0], 1.0f);
  // Refused photons take no place; capacity k returns at most k.
  XSelector odd(1.5);
  Queue r2(2);
  tree.Search(KvVector3(3, 0, 0), r2.q, &odd);
  ASSERT_EQ(r2.q.count, 1);
  EXPECT_EQ(r2.q.photons[0]->position[0], 1.0f);
  // Photons inserted after the first search are never found.
  tree.Insert(At(0, 0, 0));
  Queue r3(1);
  tree.PrSearch(KvVector3(), 1e10, r3.q, nullptr);
  EXPECT_EQ(r3.q.photons[0]->position[0], 1.0f);
}

TEST(WCSPhotonTree, EmptyMapAndZeroCapacityFindNothing) {
  KvWCSPhotonTree empty(32);
  Queue r(3);
  empty.PrSearch(KvVector3(), 1e10, r.q, nullptr);
  empty.Search(KvVector3(), r.q, nullptr);
  EXPECT_EQ(r.q.count, 0);
  KvWCSPhotonTree one(32);
  one.Insert(At(0, 0, 0));
  Queue none(0);
  one.PrSearch(KvVector3(), 1e10, none.q, nullptr);
  EXPECT_EQ(none.q.count, 0);
}

}  // namespace

// A map anchored at its scene's middle answers a scene placed 1e7 from the
// origin (where a float is a whole unit coarse) as it answers the same scene
// at the origin: the same photons, at the same distances, by every search.
TEST(WCSPhotonTree, AnAnchoredMapSearchesAFarSceneAsANearOne) {
  const KvVector3 far(1e7, -5e6, 2.5e6);
  KvWCSPhotonTree nearMap(4), farMap(4);
  farMap.anchor = far;
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int i = 0; i < 500; i++) {
    const KvVector3 p(u(rng), u(rng), u(rng) * 0.01);
    KvWCSPhoton a{}, b{};
    nearMap.Place(a.position, p);
    farMap.Place(b.position, p + far);
    a.color[0] = b.color[0] = (unsigned char)i;  // tells the photons apart
    a.color[1] = b.color[1] = (unsigned char)(i >> 8);
    nearMap.Insert(a);
    farMap.Insert(b);
  }
  auto id = [](const KvWCSPhoton *p) { return p->color[0] + 256 * p->color[1]; };
  for (int trial = 0; trial < 20; trial++) {
    const KvVector3 q(u(rng), u(rng), 0.0);
    const long k = 1 + trial % 8;
    for (int form = 0; form < 2; form++) {
      Queue a(k), b(k);
      if (form == 0) {
        nearMap.PrSearch(q, 0.1, a.q, nullptr);
        farMap.PrSearch(q + far, 0.1, b.q, nullptr);
      } else {
        nearMap.Search(q, a.q, nullptr);
        farMap.Search(q + far, b.q, nullptr);
      }
      ASSERT_EQ(b.q.count, a.q.count) << trial << " " << form;
      for (long i = 0; i < a.q.count; i++) {
        EXPECT_EQ(id(b.q.photons[i]), id(a.q.photons[i])) << trial << " " << form << " " << i;
        EXPECT_NEAR(b.q.distances[i], a.q.distances[i], 1e-6) << trial << " " << form << " " << i;
      }
    }
    KvPointerArray<KvWCSPhoton *> a(8), b(8);
    nearMap.Search(q, 0.2, a, nullptr);
    farMap.Search(q + far, 0.2, b, nullptr);
    EXPECT_EQ(b.GetSize(), a.GetSize()) << trial;
  }
}
