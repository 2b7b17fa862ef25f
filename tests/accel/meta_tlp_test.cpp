// The slab partition: slab counts and axes on a known layout, degenerate
// builds, the progress lines, and nearest hits against brute force.
#include "accel/meta_tlp.h"
#include "alt_accel_shared.h"

#include <string>

namespace {

struct CubeLattice {
  std::vector<std::unique_ptr<TestCube>> cubes;
  KvPointerArray<KvMetaObject *> list{10};
  // Unit cubes centred on {0.5, 2.5, 4.5}^3.
  CubeLattice() {
    for (double x : {0.5, 2.5, 4.5})
      for (double y : {0.5, 2.5, 4.5})
        for (double z : {0.5, 2.5, 4.5}) {
          KvVector3 c(x, y, z), h(0.5, 0.5, 0.5);
          cubes.emplace_back(new TestCube(c - h, c + h));
          list.Add(cubes.back().get());
        }
  }
};

std::time_t fakeNow = 0;
std::time_t StillClock() { return 0; }
std::time_t SteppingClock() { return fakeNow += 11; }

TEST(MetaTLP, LatticeIsCutAlongXThenYThenZ) {
  CubeLattice lattice;
  KvMetaTLP tlp;
  tlp.Build(nullptr, lattice.list, 1, 1, 0);
  ASSERT_NE(tlp.slabs, nullptr);
  EXPECT_EQ(tlp.leaf, nullptr);
  EXPECT_EQ(tlp.slabCount, 3);
  EXPECT_EQ(tlp.axis, 0);
  EXPECT_EQ(KvMetaTLP::boxCount, 1 + 3 + 9 + 27);
  for (long i = 0; i < 3; ++i) {
    KvMetaTLP *a = tlp.slabs[i];
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->slabCount, 3);
    EXPECT_EQ(a->axis, 1);
    for (long j = 0; j < 3; ++j) {
      KvMetaTLP *b = a->slabs[j];
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->slabCount, 3);
      EXPECT_EQ(b->axis, 2);
      for (long k = 0; k < 3; ++k) {
        KvMetaTLP *c = b->slabs[k];
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->slabs, nullptr);
        ASSERT_NE(c->leaf, nullptr);
        ASSERT_EQ(c->leaf->count, 1);
        // The cube of slab (i, j, k) sits in its node's box.
        KvVector3 lo, hi;
        c->leaf->objects[0]->BoundingBox(lo, hi);
        EXPECT_DOUBLE_EQ(lo.x, 2.0 * i);
        EXPECT_DOUBLE_EQ(lo.y, 2.0 * j);
        EXPECT_DOUBLE_EQ(lo.z, 2.0 * k);
      }
    }
  }
  EXPECT_GT(tlp.GetSize(), 40 * (long)sizeof(KvMetaTLP));
  // Along the lattice's diagonal row the first cube met is the nearest.
  KvRay ray(KvVector3(-1, 2.5, 4.5), KvVector3(1, 0, 0));
  KvNode node;
  ASSERT_TRUE(tlp.Intersect(ray, node, 0.0, 1e10));
  EXPECT_DOUBLE_EQ(node.distance, 1.0);
  EXPECT_EQ(node.primitive, lattice.list[5]);
  // Leaving that cube through its far face, the next one along is found.
  KvRay on(KvVector3(1, 2.5, 4.5), KvVector3(1, 0, 0), lattice.list[5]);
  ASSERT_TRUE(tlp.Intersect(on, node, 0.0, 1e10));
  EXPECT_EQ(node.primitive, lattice.list[14]);
  EXPECT_DOUBLE_EQ(node.distance, 1.0);
  KvNodeStack stack;
  EXPECT_EQ(tlp.Intersect(ray, stack), 0);
  EXPECT_EQ(stack.count, 0);
}

// A slab's list is made with the room its appends, ten slots at a time,
// would have grown it to: nine cubes in each of three slabs, each slab's
// list of nine in ten slots (a list of fewer than ten stays a list).
TEST(MetaTLP, SlabListsHaveTheRoomOfTenSlotGrowth) {
  std::vector<std::unique_ptr<TestCube>> cubes;
  KvPointerArray<KvMetaObject *> list{10};
  for (double x : {0.5, 10.5, 20.5})
    for (double y : {0.5, 2.5, 4.5})
      for (double z : {0.5, 2.5, 4.5}) {
        KvVector3 c(x, y, z), h(0.5, 0.5, 0.5);
        cubes.emplace_back(new TestCube(c - h, c + h));
        list.Add(cubes.back().get());
      }
  KvMetaTLP tlp;
  tlp.Build(nullptr, list, 3, 9, 0);
  ASSERT_NE(tlp.slabs, nullptr);
  ASSERT_EQ(tlp.slabCount, 3);
  EXPECT_EQ(tlp.axis, 0);
  for (long s = 0; s < 3; ++s) {
    KvMetaTLP *c = tlp.slabs[s];
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->slabs, nullptr);
    ASSERT_NE(c->leaf, nullptr);
    EXPECT_EQ(c->leaf->count, 9);
    EXPECT_EQ(c->leaf->capacity, 10);
    for (long i = 0; i < 9; ++i)
      EXPECT_EQ(c->leaf->objects[i], list[9 * s + i]);
  }
}

TEST(MetaTLP, EmptyAndSmallListsAreNotCut) {
  KvPointerArray<KvMetaObject *> none(1);
  KvMetaTLP empty;
  testing::internal::CaptureStderr();
  empty.Build(nullptr, none, 1, 1, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(empty.slabs, nullptr);
  KvNode node;
  EXPECT_EQ(empty.Intersect(KvRay(KvVector3(), KvVector3(1, 0, 0)), node, 0.0, 1e10), 0);

  CubeLattice lattice;
  KvMetaTLP tlp;
  testing::internal::CaptureStderr();
  tlp.Build(nullptr, lattice.list, 2, 27, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(tlp.slabs, nullptr);
  ASSERT_NE(tlp.leaf, nullptr);
  EXPECT_EQ(tlp.leaf->isLeaf, 0);  // a cluster tree of groups of 10
  EXPECT_EQ(KvMetaTLP::boxCount, 1);
  KvRay ray(KvVector3(2.5, 2.5, -3), KvVector3(0, 0, 1));
  ASSERT_TRUE(tlp.Intersect(ray, node, 0.0, 1e10));
  EXPECT_DOUBLE_EQ(node.distance, 3.0);
  // Building again replaces the old structure.
  tlp.Build(nullptr, lattice.list, 1, 1, 0);
  EXPECT_NE(tlp.slabs, nullptr);
  EXPECT_EQ(tlp.leaf, nullptr);
}

TEST(MetaTLP, ProgressLines) {
  CubeLattice lattice;
  KvMetaTLP tlp;
  auto wall = KvMetaTLP::clock;
  KvMetaTLP::clock = &StillClock;
  testing::internal::CaptureStderr();
  tlp.Build(nullptr, lattice.list, 1, 1, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "00:00:00 - TLP[0] 0/100\r00:00:00 - TLP 100/100 - boxes 40 - objects 27\n");

  // A clock ten seconds further on at every look writes every line.
  fakeNow = 0;
  KvMetaTLP::clock = &SteppingClock;
  testing::internal::CaptureStderr();
  tlp.Build(nullptr, lattice.list, 1, 1, 1);
  std::string out = testing::internal::GetCapturedStderr();
  KvMetaTLP::clock = wall;
  EXPECT_EQ(
      out.rfind("00:00:00 - TLP[0] 0/100\r00:00:11 - TLP[0] 0/100\r00:00:22 - TLP[0] 3/100", 0), 0u)
      << out;
  EXPECT_NE(out.find("\r00:14:51 - TLP[2] 96/100\r00:15:02 - TLP[-] 0/100"), std::string::npos)
      << out;
  EXPECT_NE(out.find(" - TLP 0/100 - boxes 14\r"), std::string::npos) << out;
  // The last of 3 * 27 + 27 + 3 + 1 looks at the clock.
  EXPECT_NE(out.find("\r00:20:21 - TLP 66/100 - boxes 40\r00:20:32 - TLP 100/100 - boxes 40 - "
                     "objects 27\n"),
            std::string::npos)
      << out;
}

TEST(MetaTLP, NearestMatchesBruteForceAndTheGrid) {
  struct Case {
    long a, b;
    bool far, wide;
  } cases[] = {{1, 4, false, false},
               {2, 1, false, false},
               {1, 10, true, false},
               {1, 3, false, true},
               {4, 50, true, true}};
  unsigned seed = 7;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "a " << c.a << " b " << c.b << " far " << c.far << " wide " << c.wide);
    std::mt19937 rng(seed++);
    MetaScene scene(rng, 300, c.far, c.wide);
    KvMetaTLP tlp;
    tlp.Build(nullptr, scene.list, c.a, c.b, 0);
    ASSERT_NE(tlp.slabs, nullptr);
    scene.Compare([&](const KvRay &r, KvNode &n, double t0,
                      double t1) { return tlp.Intersect(r, n, t0, t1); },
                  rng);
  }
}

}  // namespace
