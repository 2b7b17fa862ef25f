#include "objects/parametric/nurbs_loop_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trim_fixtures.h"

using kvtest::NewLoop;
using kvtest::Segment;
using kvtest::Square;

namespace {

struct Probe {
  double u, v;
  long kept;
};

// A prepared set of the given loops (created in this order) and type.
KvNURBSLoopSet *NewSet(KvScene &scene, const std::vector<std::vector<Segment>> &loops, long type) {
  std::vector<long> handles;
  for (const auto &l : loops) {
    long h = -1;
    NewLoop(scene, l, 0.0, &h);
    handles.push_back(h);
  }
  const long h = scene.NewTrimmer(
      "nurbs-loop-set",
      kvtest::List({"loops", KvArgType(long(handles.size()), handles.data()), "type", type}));
  EXPECT_GE(h, 0);
  auto *set = static_cast<KvNURBSLoopSet *>(scene.GetTrimmer(h));
  set->Init();
  return set;
}

void ExpectAnswers(KvNURBSLoopSet *set, const std::vector<Probe> &probes, const char *what) {
  for (const Probe &p : probes)
    EXPECT_EQ(p.kept, set->IsContaining(p.u, p.v)) << what << " at " << p.u << " " << p.v;
}

const std::vector<Segment> kOuter = Square(0, 0, 1, 1);
const std::vector<Segment> kHole = Square(0.4, 0.4, 0.6, 0.6, true);
const std::vector<Segment> kHoleCcw = Square(0.4, 0.4, 0.6, 0.6);
const std::vector<Probe> kHoleProbes = {{0.5, 0.5, 0}, {0.2, 0.2, 1}, {2, 2, 0}};

}  // namespace

TEST(NurbsLoopSet, OuterLoopWithAHoleInEitherOrder) {
  for (long type : {0L, 1L}) {
    KvScene scene(1024);
    ExpectAnswers(NewSet(scene, {kOuter, kHole}, type), kHoleProbes, "outer first");
    KvNURBSLoopSet *set = NewSet(scene, {kHole, kOuter}, type);
    ExpectAnswers(set, kHoleProbes, "hole first");
    // One top-level loop, the outer one, with the hole as its only child.
    const NUTree *top = set->GetTree()->child;
    ASSERT_TRUE(top && top->child);
    EXPECT_EQ(nullptr, top->next);
    EXPECT_EQ(0, top->loop->GetOrientation());
    EXPECT_EQ(1, top->child->loop->GetOrientation());
    EXPECT_EQ(nullptr, top->child->next);
  }
}

TEST(NurbsLoopSet, HoleRunningTheSameWayIsIncoherentWhenOriented) {
  KvScene scene(1024);
  ExpectAnswers(NewSet(scene, {kOuter, kHoleCcw}, 1), kHoleProbes, "nested");
  EXPECT_EXIT(
      {
        KvScene s(1024);
        NewSet(s, {kOuter, kHoleCcw}, 0);
      },
      testing::ExitedWithCode(1), "KvNURBSLoopSet::Init\\(\\)\nincoherent loops orientation");
}

TEST(NurbsLoopSet, SingleLoopsDisjointLoopsAndIslands) {
  KvScene scene(1024);
  const std::vector<Probe> inside = {{0.5, 0.5, 1}, {1.5, 0.5, 0}};
  const std::vector<Probe> outside = {{0.5, 0.5, 0}, {1.5, 0.5, 1}};
  ExpectAnswers(NewSet(scene, {kOuter}, 0), inside, "one ccw, oriented");
  ExpectAnswers(NewSet(scene, {kOuter}, 1), inside, "one ccw, nested");
  ExpectAnswers(NewSet(scene, {Square(0, 0, 1, 1, true)}, 0), outside, "one cw, oriented");
  ExpectAnswers(NewSet(scene, {Square(0, 0, 1, 1, true)}, 1), inside, "one cw, nested");
  const std::vector<Probe> two = {{0.5, 0.5, 1}, {2.5, 0.5, 1}, {1.5, 0.5, 0}};
  for (long type : {0L, 1L}) {
    KvNURBSLoopSet *set = NewSet(scene, {kOuter, Square(2, 0, 3, 1)}, type);
    ExpectAnswers(set, two, "two disjoint");
    EXPECT_TRUE(set->GetTree()->child->next);
  }
  const std::vector<Probe> island = {{0.5, 0.5, 1}, {0.42, 0.5, 0}, {0.2, 0.2, 1}, {2, 2, 0}};
  const auto islandLoop = Square(0.45, 0.45, 0.55, 0.55);
  ExpectAnswers(NewSet(scene, {kOuter, kHole, islandLoop}, 0), island, "island, oriented");
  ExpectAnswers(NewSet(scene, {islandLoop, kOuter, kHole}, 0), island, "island first");
  ExpectAnswers(NewSet(scene, {kOuter, kHole, islandLoop}, 7), island, "island, type 7");
}

TEST(NurbsLoopSet, OverlappingLoopsAreRefused) {
  EXPECT_EXIT(
      {
        KvScene s(1024);
        NewSet(s, {kOuter, Square(0.5, 0.5, 1.5, 1.5)}, 0);
      },
      testing::ExitedWithCode(1), "intersecting loops");
}

TEST(NurbsLoopSet, SetWithoutUsableLoopsKeepsEverything) {
  KvNURBSLoopSet bare(nullptr);
  bare.Init();
  EXPECT_EQ(1, bare.IsContaining(3, 3));
  EXPECT_EQ(0, bare.HasBoundingBox());
  // A loop without curves takes no place in the tree.
  KvScene scene(1024);
  KvNURBSLoop empty(nullptr);
  KvNURBSLoopSet set(nullptr);
  set.AddLoop(&empty);
  set.AddLoop(NewLoop(scene, kOuter));
  set.Init();
  EXPECT_EQ(0, set.IsContaining(3, 3));
  EXPECT_EQ(1, set.IsContaining(0.5, 0.5));
}
