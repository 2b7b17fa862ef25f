// The meta-object box hierarchy: the chosen planes on known layouts, members
// lying in a plane, and nearest hits against brute force.
#include "accel/meta_bbox.h"
#include "alt_accel_shared.h"

namespace {

struct Cubes {
  std::vector<std::unique_ptr<TestCube>> cubes;
  KvMetaBBox box;
  void Add(const KvVector3 &lo, const KvVector3 &hi) { cubes.emplace_back(new TestCube(lo, hi)); }
  void Fill() {
    box.SetObjectCount((long)cubes.size());
    for (size_t i = 0; i < cubes.size(); ++i)
      box.SetObject((long)i, cubes[i].get());
  }
};

void SixCubes(Cubes &c) {
  for (double x : {0.0, 1.0, 2.0, 3.0, 30.0, 31.0})
    c.Add(KvVector3(x, 0, 0), KvVector3(x + 1, 1, 1));
  c.Fill();
}

TEST(MetaBBox, SixCubesSplitAtTheCheapestFace) {
  for (long threshold : {5L, 1L}) {
    SCOPED_TRACE(threshold);
    Cubes c;
    SixCubes(c);
    c.box.SetObjectThreshold(threshold);
    c.box.InitBBoxes(0L);
    const KvMetaBBox::Hierarchy &r = c.box.Root();
    ASSERT_TRUE(r.divided);
    EXPECT_EQ(r.axis, 0);
    EXPECT_EQ(r.position, 4.0);
    ASSERT_FALSE(r.child[0]->divided);
    ASSERT_FALSE(r.child[1]->divided);
    EXPECT_EQ(r.child[0]->count, 4);
    EXPECT_EQ(r.child[1]->count, 2);
    EXPECT_EQ(r.child[0]->max.x, 4.0);
    EXPECT_EQ(r.child[1]->min.x, 4.0);
    EXPECT_EQ(r.child[1]->max.x, 32.0);
    KvNode node;
    ASSERT_TRUE(
        c.box.Intersect(KvRay(KvVector3(40, 0.5, 0.5), KvVector3(-1, 0, 0)), node, 0, 1e10));
    EXPECT_EQ(node.primitive, c.cubes[5].get());
    EXPECT_DOUBLE_EQ(node.distance, 8.0);
    KvVector3 lo, hi;
    c.box.BoundingBox(lo, hi);
    EXPECT_EQ(lo.x, 0.0);
    EXPECT_EQ(hi.x, 32.0);
    EXPECT_TRUE(c.box.IntersectBox(KvVector3(32, 1, 1), KvVector3(40, 2, 2)));
    EXPECT_FALSE(c.box.IntersectBox(KvVector3(32.5, 0, 0), KvVector3(40, 2, 2)));
  }
}

TEST(MetaBBox, IdenticalBoxesStayOneLeaf) {
  Cubes c;
  for (int i = 0; i < 12; ++i)
    c.Add(KvVector3(0, 0, 0), KvVector3(1, 1, 1));
  c.Fill();
  c.box.InitBBoxes(0L);
  EXPECT_FALSE(c.box.Root().divided);
  EXPECT_EQ(c.box.Root().count, 12);
}

TEST(MetaBBox, MemberInTheSplitPlaneIsFoundFromBothSides) {
  Cubes c;
  for (double x : {0.0, 1.0, 2.0, 3.0, 30.0, 31.0})
    c.Add(KvVector3(x, 0, 0), KvVector3(x + 1, 1, 1));
  c.Add(KvVector3(4, 2, 2), KvVector3(4, 3, 3));  // a square in the plane x = 4
  c.Fill();
  c.box.InitBBoxes(0L);
  const KvMetaBBox::Hierarchy &r = c.box.Root();
  ASSERT_TRUE(r.divided);
  ASSERT_EQ(r.position, 4.0);
  KvNode node;
  ASSERT_TRUE(c.box.Intersect(KvRay(KvVector3(10, 2.5, 2.5), KvVector3(-1, 0, 0)), node, 0, 1e10));
  EXPECT_EQ(node.primitive, c.cubes[6].get());
  EXPECT_DOUBLE_EQ(node.distance, 6.0);
  ASSERT_TRUE(c.box.Intersect(KvRay(KvVector3(-5, 2.5, 2.5), KvVector3(1, 0, 0)), node, 0, 1e10));
  EXPECT_EQ(node.primitive, c.cubes[6].get());
  EXPECT_DOUBLE_EQ(node.distance, 9.0);
}

TEST(MetaBBox, CubesSharingFacesInTheSplitPlanesAgreeWithALinearScan) {
  for (unsigned seed : {7u, 8u, 9u}) {
    std::mt19937 rng(seed);
    auto cubes = GridCubes<KvMetaObject>(rng);
    KvMetaBBox box;
    box.SetObjectCount((long)cubes.size());
    for (size_t i = 0; i < cubes.size(); ++i)
      box.SetObject((long)i, cubes[i].get());
    box.InitBBoxes(0L);
    ASSERT_TRUE(box.Root().divided);
    auto query = [&](const KvRay &r, KvNode &n, double t0, double t1) {
      return box.Intersect(r, n, t0, t1);
    };
    EXPECT_EQ(0, SharedFaceDisagreements(cubes, query, rng, 4000)) << "seed " << seed;
  }
}

TEST(MetaBBox, NearestMatchesBruteForceAndTheGrid) {
  unsigned seed = 21;
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    std::mt19937 rng(seed++);
    MetaScene scene(rng, 300, kind > 0, kind > 1);
    KvMetaBBox box;
    box.SetObjectCount(scene.list.GetSize());
    for (long i = 0; i < scene.list.GetSize(); ++i)
      box.SetObject(i, scene.list[i]);
    box.InitBBoxes(0L);
    // With the wide member every plane costs the same to rounding, and the
    // root may stay one leaf.
    if (kind < 2) {
      ASSERT_TRUE(box.Root().divided);
    }
    scene.Compare([&](const KvRay &r, KvNode &n, double t0,
                      double t1) { return (long)box.Intersect(r, n, t0, t1); },
                  rng);
  }
}

}  // namespace
