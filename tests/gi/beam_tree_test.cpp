// Beam cache: the shared loose octree over the single-precision record, and
// the reuse rules of KvBeamReuse (ADC shortcut, query radius, the two
// strongest samples, the depth cut-off).
#include <gtest/gtest.h>

#include <cmath>

#include "gi/beam_tree.h"
#include "gi/loose_octree.h"
#include "scene/scene.h"

namespace {

KvBeamSample Sample(float x, float y, float z, const KvVector3 &dir, float grey, long depth = 0,
                    float weight = 1.0f) {
  KvBeamSample s;
  s.position[0] = x;
  s.position[1] = y;
  s.position[2] = z;
  s.direction[0] = (float)dir.x;
  s.direction[1] = (float)dir.y;
  s.direction[2] = (float)dir.z;
  s.color[0] = s.color[1] = s.color[2] = grey;
  s.radius = 1000.0f;
  s.spread = 0.5f;
  s.depth = depth;
  s.weight = weight;
  return s;
}

// A scene whose channel 0 has the given ADC value.
struct AdcScene {
  KvScene scene{1024};
  explicit AdcScene(double adc) { scene.ADCBegin(0, KvVector3(adc, adc, adc)); }
};

KvBeamTree *Root() { return new KvBeamTree(KvVector3(-1, -1, -1), KvVector3(1, 1, 1), 20); }

// The weight KvBeamReuse gives a sample at distance d with cosine c.
double Weight(double d, double c, double radius, double spread) {
  return (1.0 - d / 0.1) / std::sqrt(d / radius + (1.0 - c) / spread);
}

const KvVector3 kUp(0, 0, 1);
const KvVector3 kTilted = KvVector3(0.02, 0, 1).Normalize();

TEST(BeamTree, SplitsAndSearchesLikeTheIrradianceOctree) {
  KvBeamTree *tree = new KvBeamTree(KvVector3(0, 0, 0), KvVector3(8, 8, 8), 20);
  KvBeamSample big = Sample(4, 4, 4, kUp, 1);
  big.radius = 3.0f;  // larger than an eighth of the cell: never moves
  tree->Insert(big);
  for (int i = 0; i < 19; i++) {
    KvBeamSample s = Sample(1 + 0.01f * i, 1, 1, kUp, 1);
    s.radius = 0.1f;
    tree->Insert(s);
  }
  EXPECT_EQ(tree->children, nullptr);
  EXPECT_EQ(tree->keptCount, 1);
  KvBeamSample last = Sample(6, 6, 6, kUp, 1);
  last.radius = 0.1f;
  tree->Insert(last);  // the twentieth mover splits the root
  ASSERT_NE(tree->children, nullptr);
  EXPECT_EQ(tree->sampleCount, 1);
  EXPECT_EQ(tree->children[0].sampleCount, 19);
  EXPECT_EQ(tree->children[7].sampleCount, 1);
  KvPointerArray<KvBeamSample *> out;
  tree->Search(KvVector3(1.05, 1, 1), 0.2, 0, 1.0, out, 1);
  EXPECT_EQ(out.GetSize(), 19);  // the big sample is too far
  delete tree;
}

// Beam samples of no extent at one point fit every child down to any
// depth: the cutting ends, and every sample is found.
TEST(BeamTree, CoincidentSamplesOfNoExtentEndTheCutting) {
  KvBeamTree *tree = Root();
  for (int i = 0; i < 25; i++) {
    KvBeamSample s = Sample(0.3f, -0.6f, 0.1f, kUp, 1);
    s.radius = 0.0f;
    tree->Insert(s);
  }
  long depth = 0;
  for (const KvBeamTree *n = tree; n->children; depth++)
    n = &n->children[KvOctreeChildIndex(n->boxMin, n->boxMax, KvVector3(0.3f, -0.6f, 0.1f))];
  EXPECT_GT(depth, 0);
  EXPECT_LE(depth, KvLooseOctreeMaxDepth);
  KvPointerArray<KvBeamSample *> out;
  tree->Search(KvVector3(0.3f, -0.6f, 0.1f), 0.01, 0, 1.0, out, 1);
  EXPECT_EQ(out.GetSize(), 25);
  delete tree;
}

TEST(BeamReuse, AdcShortcutAndMisses) {
  KvBeamTree *tree = Root();
  tree->Insert(Sample(0, 0, 0, kUp, 1));
  tree->Insert(Sample(0, 0, 0, kTilted, 1));
  KvVector3 color(5, 5, 5);
  AdcScene tiny(1e-8);
  EXPECT_EQ(KvBeamReuse(&tiny.scene, tree, KvVector3(), kUp, 0.5, color, 0), 1);
  EXPECT_EQ(color, KvVector3(0, 0, 0));
  // A fresh root misses.
  KvBeamTree *empty = Root();
  AdcScene half(0.5);
  color = KvVector3(5, 5, 5);
  EXPECT_EQ(KvBeamReuse(&half.scene, empty, KvVector3(), kUp, 0.5, color, 0), 0);
  EXPECT_EQ(color, KvVector3(0, 0, 0));
  // One usable sample: the tilted one faces away and is skipped.
  KvBeamTree *single = Root();
  single->Insert(Sample(0, 0, 0, kUp, 1));
  single->Insert(Sample(0, 0, 0, -kUp, 1));
  color = KvVector3(5, 5, 5);
  EXPECT_EQ(KvBeamReuse(&half.scene, single, KvVector3(0.01, 0, 0), kUp, 0.5, color, 0), 0);
  EXPECT_EQ(color, KvVector3(0, 0, 0));
  delete tree;
  delete empty;
  delete single;
}

TEST(BeamReuse, TheTwoStrongestSamplesDecide) {
  AdcScene half(0.5);
  // The query radius is 0.1 * 0.1 / 0.5 = 0.020000000000000004: samples at
  // distance 0.02 are found (they would not be with 0.01 / 0.5).
  const KvVector3 p(0.02, 0, 0);
  double strong = Weight(0.02, 1.0, 1000.0, 0.5);
  double weak = Weight(0.02, (double)(float)kTilted.z, 1000.0, 0.5);
  ASSERT_GT(strong, weak);
  // Decreasing weight (a list is newest first): the weighted mean.
  KvBeamTree *decreasing = Root();
  decreasing->Insert(Sample(0, 0, 0, kTilted, 1.1f));
  decreasing->Insert(Sample(0, 0, 0, kUp, 1.0f));
  KvVector3 color;
  ASSERT_EQ(KvBeamReuse(&half.scene, decreasing, p, KvVector3(0, 0, 3), 0.5, color, 0), 1);
  double mean = (strong * 1.0 + weak * (double)1.1f) / (strong + weak);
  EXPECT_NEAR(color.x, mean, 1e-6);
  EXPECT_NEAR(color.z, mean, 1e-6);
  // Increasing weight: the stronger replaces the best, no second remains.
  KvBeamTree *increasing = Root();
  increasing->Insert(Sample(0, 0, 0, kUp, 1.0f));
  increasing->Insert(Sample(0, 0, 0, kTilted, 1.1f));
  EXPECT_EQ(KvBeamReuse(&half.scene, increasing, p, kUp, 0.5, color, 0), 0);
  EXPECT_EQ(color, KvVector3(0, 0, 0));
  // Colours too far apart for the ADC value: a miss.
  KvBeamTree *apart = Root();
  apart->Insert(Sample(0, 0, 0, kTilted, 2.0f));
  apart->Insert(Sample(0, 0, 0, kUp, 1.0f));
  EXPECT_EQ(KvBeamReuse(&half.scene, apart, p, kUp, 0.5, color, 0), 0);
  // A spread more than 0.1 away from the samples' uses none of them.
  EXPECT_EQ(KvBeamReuse(&half.scene, decreasing, p, kUp, 0.65, color, 0), 0);
  delete decreasing;
  delete increasing;
  delete apart;
}

TEST(BeamReuse, AHeadOfGreaterDepthHidesItsList) {
  AdcScene half(0.5);
  KvBeamTree *tree = Root();
  tree->Insert(Sample(0, 0, 0, kTilted, 1.0f));
  tree->Insert(Sample(0, 0, 0, kUp, 1.0f));
  KvVector3 color;
  EXPECT_EQ(KvBeamReuse(&half.scene, tree, KvVector3(0.01, 0, 0), kUp, 0.5, color, 0), 1);
  // A heavier sample of depth 1 stays in front of the lighter depth-0 ones.
  KvBeamTree *hidden = Root();
  hidden->Insert(Sample(0.5f, 0.5f, 0.5f, kUp, 1.0f, 1, 5.0f));
  hidden->Insert(Sample(0, 0, 0, kTilted, 1.0f));
  hidden->Insert(Sample(0, 0, 0, kUp, 1.0f));
  ASSERT_EQ(hidden->samples->depth, 1);
  EXPECT_EQ(KvBeamReuse(&half.scene, hidden, KvVector3(0.01, 0, 0), kUp, 0.5, color, 0), 0);
  delete tree;
  delete hidden;
}

// A cache over a scene far from the origin finds and blends the same
// samples as over the same scene at the origin: the samples' places are
// kept relative to the middle of the root's box once that lies far, where
// a float 1e7 from the origin is a unit coarse (1e5 away, 1/128).  The
// samples and queries sit on a 1/1024 grid, which a float holds exactly
// about the origin and about 1e3, so every offset gives the same bits.
TEST(BeamTree, AFarCacheFindsAndBlendsAsANearOne) {
  struct Found {
    long near = 0, all = 0, code = 0;
    KvVector3 color;
  };
  auto run = [](const KvVector3 &at) {
    KvBeamTree tree(at - KvVector3(1, 1, 1), at + KvVector3(1, 1, 1), 20);
    unsigned long state = 12345;
    auto grid = [&state]() {
      state = state * 6364136223846793005UL + 1442695040888963407UL;
      return (double)((long)((state >> 33) % 165) - 82) / 1024.0;
    };
    for (int i = 0; i < 1000; i++) {
      const KvVector3 p(grid(), grid(), grid());
      KvBeamSample s =
          Sample(0, 0, 0, KvVector3(0.01 * (i % 5), 0, 1).Normalize(), 1.0f + 0.001f * (i % 7));
      tree.Place(s.position, at + p);
      // Every other sample narrow, so that the cutting goes deep.
      s.radius = i % 2 ? 1000.0f : 0.03f;
      tree.Insert(s);
    }
    AdcScene half(0.5);
    std::vector<Found> found(200);
    for (Found &f : found) {
      const KvVector3 q = at + KvVector3(grid(), grid(), grid());
      KvPointerArray<KvBeamSample *> out;
      tree.Search(q, 0.03, 0, 0.0, out, 0);
      f.near = out.GetSize();
      out.SetSize(0);
      tree.Search(q, 0.03, 0, 0.0, out, 1);
      f.all = out.GetSize();
      f.code = KvBeamReuse(&half.scene, &tree, q, kUp, 0.5, f.color, 0);
    }
    return found;
  };
  const std::vector<Found> home = run(KvVector3(0, 0, 0));
  long reused = 0, seen = 0;
  for (const Found &f : home) {
    reused += f.code;
    seen += f.all;
  }
  // Most queries find samples, and most of those blend them.
  EXPECT_GT(seen, 1000);
  EXPECT_GT(reused, 100);
  for (const KvVector3 &way :
       {KvVector3(1, 0, 0), KvVector3(0, -1, 0), KvVector3(0, 0, 1), KvVector3(-1, 0.5, 0.25)})
    for (double offset : {1e3, 1e5, 1e7}) {
      SCOPED_TRACE(testing::Message() << way.x << " " << way.y << " " << way.z << " x " << offset);
      const std::vector<Found> away = run(way * offset);
      long differ = 0;
      for (size_t i = 0; i < home.size(); i++)
        differ += away[i].near != home[i].near || away[i].all != home[i].all ||
                  away[i].code != home[i].code || away[i].color != home[i].color;
      EXPECT_EQ(differ, 0);
    }
}

}  // namespace
