// Photon sample octree: splitting at capacity down to level 8, the upper
// child on a centre plane, list order after a split, and the radius search.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gi/photon_sample_tree.h"

namespace {

KvPhotonSample At(float x, float y, float z, uint16_t tag = 0) {
  KvPhotonSample s{};
  s.position[0] = x;
  s.position[1] = y;
  s.position[2] = z;
  s.payloadWords[0] = tag;
  s.payloadBytes[3] = (unsigned char)tag;
  return s;
}

long ListLength(const KvPhotonSample *s) {
  long n = 0;
  for (; s; s = s->next)
    n++;
  return n;
}

TEST(PhotonSampleTree, TheCapacitySampleSplitsDownToLevelEight) {
  KvPhotonSampleTree tree(0.5, 3, KvVector3(0, 0, 0), KvVector3(8, 8, 8));
  tree.Insert(At(1, 1, 1));
  tree.Insert(At(7, 7, 7));
  EXPECT_EQ(tree.children, nullptr);
  EXPECT_EQ(tree.sampleCount, 2);
  tree.Insert(At(7, 1, 1));  // the third sample splits the root
  ASSERT_NE(tree.children, nullptr);
  EXPECT_EQ(tree.sampleCount, 0);
  EXPECT_EQ(tree.samples, nullptr);
  EXPECT_EQ(tree.children[0].sampleCount, 1);
  EXPECT_EQ(tree.children[7].sampleCount, 1);
  EXPECT_EQ(tree.children[4].sampleCount, 1);
  EXPECT_EQ(tree.children[4].boxMin.x, 4.0);
  EXPECT_EQ(tree.children[4].boxMax.y, 4.0);
  EXPECT_EQ(tree.children[4].radius, 0.5);
  EXPECT_EQ(tree.children[4].capacity, 3);
  // A sample on the centre plane x = 4 lands in the upper x half.
  tree.Insert(At(4, 1, 1));
  EXPECT_EQ(tree.children[4].sampleCount, 2);

  // Samples at one point split every level down to 8; the level-9 leaf
  // then keeps growing.
  KvPhotonSampleTree deep(0.5, 3, KvVector3(0, 0, 0), KvVector3(8, 8, 8));
  for (int i = 0; i < 10; i++)
    deep.Insert(At(1, 1, 1, (uint16_t)i));
  const KvPhotonSampleTree *node = &deep;
  long level = 1;
  while (node->children) {
    KvVector3 c = (node->boxMin + node->boxMax) * 0.5;
    node = &node->children[4 * (1 >= c.x) + 2 * (1 >= c.y) + (1 >= c.z)];
    level++;
  }
  EXPECT_EQ(level, 9);
  EXPECT_EQ(node->sampleCount, 10);
  EXPECT_EQ(ListLength(node->samples), 10);
}

TEST(PhotonSampleTree, ASplitReversesTheListOrderAndKeepsPayloads) {
  KvPhotonSampleTree tree(1.0, 4, KvVector3(0, 0, 0), KvVector3(8, 8, 8));
  tree.Insert(At(7, 7, 7, 100));
  tree.Insert(At(1, 1, 1, 1));
  tree.Insert(At(1, 2, 1, 2));
  tree.Insert(At(2, 1, 1, 3));  // fourth sample: split; the parent list was 3, 2, 1, 100
  ASSERT_NE(tree.children, nullptr);
  const KvPhotonSample *s = tree.children[0].samples;
  ASSERT_EQ(ListLength(s), 3);
  EXPECT_EQ(s->payloadWords[0], 1);
  EXPECT_EQ(s->next->payloadWords[0], 2);
  EXPECT_EQ(s->next->next->payloadWords[0], 3);
  EXPECT_EQ(s->next->next->payloadBytes[3], 3);
  EXPECT_EQ(tree.children[7].samples->payloadWords[0], 100);
}

TEST(PhotonSampleTree, SearchReturnsSamplesStrictlyInsideTheRadius) {
  KvPhotonSampleTree tree(1.0, 4, KvVector3(-8, -8, -8), KvVector3(8, 8, 8));
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-8.0f, 8.0f);
  std::vector<KvPhotonSample> all;
  for (int i = 0; i < 3000; i++) {
    KvPhotonSample s = At(u(rng), u(rng), u(rng), (uint16_t)i);
    all.push_back(s);
    tree.Insert(s);
  }
  for (int trial = 0; trial < 40; trial++) {
    KvVector3 p(u(rng), u(rng), u(rng));
    std::vector<int> want(all.size(), 0), got(all.size(), 0);
    for (size_t i = 0; i < all.size(); i++)
      want[i] =
          (p - KvVector3(all[i].position[0], all[i].position[1], all[i].position[2])).SqLength() <
          1.0;
    KvPointerArray<KvPhotonSample *> out;
    tree.Search(p, out);
    for (long i = 0; i < out.GetSize(); i++)
      got[out[i]->payloadWords[0]]++;
    EXPECT_EQ(got, want) << "trial " << trial;
  }
  // A sample at exactly the radius is not returned; earlier entries stay.
  KvPhotonSampleTree one(1.0, 4, KvVector3(-8, -8, -8), KvVector3(8, 8, 8));
  one.Insert(At(1, 0, 0));
  KvPointerArray<KvPhotonSample *> out;
  out.Add(nullptr);
  one.Search(KvVector3(0, 0, 0), out);
  EXPECT_EQ(out.GetSize(), 1);
  one.Search(KvVector3(0.5, 0, 0), out);
  EXPECT_EQ(out.GetSize(), 2);
}

TEST(PhotonSampleTree, TheUnlockedInsertionTakesTheSampleOver) {
  KvPhotonSampleTree tree(1.0, 2, KvVector3(0, 0, 0), KvVector3(8, 8, 8));
  KvPhotonSample *s = new KvPhotonSample(At(1, 1, 1));
  s->next = s;  // cleared by the insertion
  tree.Insert(s);
  EXPECT_EQ(tree.samples, s);
  EXPECT_EQ(s->next, nullptr);
  tree.Insert(new KvPhotonSample(At(6, 6, 6)));
  EXPECT_NE(tree.children, nullptr);
}

}  // namespace
