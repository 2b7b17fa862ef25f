// Position-only photon tree: the searches against brute force, marks carried
// through the results, and photons sharing one position.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "gi/shd_photon_tree.h"

namespace {

KvShdPhoton At(float x, float y, float z, unsigned char mark) {
  KvShdPhoton p{};
  p.position[0] = x;
  p.position[1] = y;
  p.position[2] = z;
  p.mark = mark;
  return p;
}

double Sq(const KvShdPhoton *p, const KvVector3 &q) {
  double dx = p->position[0] - q.x, dy = p->position[1] - q.y, dz = p->position[2] - q.z;
  return dx * dx + dy * dy + dz * dz;
}

// The mark every test photon carries: a function of its position.
unsigned char MarkOf(const KvShdPhoton *p) {
  return (unsigned char)((int)(p->position[0] * 1000.0f) * 31 + (int)(p->position[1] * 1000.0f));
}

TEST(ShdPhotonTree, SearchesAgreeWithBruteForceAndKeepMarks) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-4.0f, 4.0f);
  KvShdPhotonTree tree(6);
  std::vector<KvShdPhoton> all;
  for (int i = 0; i < 2000; i++) {
    KvShdPhoton p = i % 7 == 0 ? At(0.5f, 0.5f, 0.5f, 0) : At(u(rng), u(rng), u(rng), 0);
    p.mark = MarkOf(&p);
    all.push_back(p);
    tree.Insert(p);
  }
  for (int trial = 0; trial < 40; trial++) {
    KvVector3 q(u(rng), u(rng), u(rng));
    long k = 1 + trial % 25;
    double limit = trial % 2 ? 2.0 : 1e10;
    std::vector<double> want;
    for (const KvShdPhoton &p : all)
      if (Sq(&p, q) < limit)
        want.push_back(Sq(&p, q));
    std::sort(want.begin(), want.end());
    if ((long)want.size() > k)
      want.resize(k);
    for (int form = 0; form < 3; form++) {
      std::vector<KvShdPhoton *> ph(k);
      std::vector<double> d(k);
      KvShdPhotonQueue r{k, 0, ph.data(), d.data()};
      if (form == 0)
        tree.PrSearch(q, limit, r);
      else if (form == 1)
        tree.Search(q, limit, r);
      else if (limit == 1e10)
        tree.Search(q, r);
      else
        continue;
      ASSERT_EQ(r.count, (long)want.size()) << "form " << form << " trial " << trial;
      for (long i = 0; i < r.count; i++) {
        EXPECT_DOUBLE_EQ(r.distances[i], want[i]);
        EXPECT_EQ(r.photons[i]->mark, MarkOf(r.photons[i]));
      }
    }
    // Radius search: every photon strictly closer than the radius.
    double radius = 0.5 + 0.05 * trial;
    long inside = 0;
    for (const KvShdPhoton &p : all)
      inside += Sq(&p, q) < radius * radius;
    KvPointerArray<KvShdPhoton *> out;
    tree.Search(q, radius, out);
    ASSERT_EQ(out.GetSize(), inside);
    for (long i = 0; i < out.GetSize(); i++) {
      EXPECT_LT(Sq(out[i], q), radius * radius);
      EXPECT_EQ(out[i]->mark, MarkOf(out[i]));
    }
  }
}

TEST(ShdPhotonTree, PhotonsAtOnePositionStayOneLeaf) {
  KvShdPhotonTree tree(4);
  for (int i = 0; i < 50; i++)
    tree.Insert(At(1, 2, 3, (unsigned char)i));
  std::vector<KvShdPhoton *> ph(50);
  std::vector<double> d(50);
  KvShdPhotonQueue r{50, 0, ph.data(), d.data()};
  tree.PrSearch(KvVector3(1, 2, 3), 1.0, r);
  EXPECT_EQ(tree.root->lowChild, nullptr);
  EXPECT_EQ(tree.root->photons.GetSize(), 50);
  ASSERT_EQ(r.count, 50);
  // Every mark comes back once.
  std::vector<int> marks;
  for (long i = 0; i < r.count; i++)
    marks.push_back(r.photons[i]->mark);
  std::sort(marks.begin(), marks.end());
  for (int i = 0; i < 50; i++)
    EXPECT_EQ(marks[i], i);
  // A photon at exactly the radius is not returned.
  KvPointerArray<KvShdPhoton *> out;
  tree.Search(KvVector3(1, 2, 4), 1.0, out);
  EXPECT_EQ(out.GetSize(), 0);
}

TEST(ShdPhotonTree, EmptyTreeFindsNothing) {
  KvShdPhotonTree tree(32);
  std::vector<KvShdPhoton *> ph(2);
  std::vector<double> d(2);
  KvShdPhotonQueue r{2, 0, ph.data(), d.data()};
  tree.Search(KvVector3(), r);
  KvPointerArray<KvShdPhoton *> out;
  tree.Search(KvVector3(), 10.0, out);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(out.GetSize(), 0);
}

}  // namespace
