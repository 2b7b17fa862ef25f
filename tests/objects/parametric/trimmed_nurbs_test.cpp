// A flat "nurbs" square trimmed by a "nurbs-loop" and by a "nurbs-loop-set"
// with a hole, all created by name: the region, the kept points and the
// rays through both engines.
#include <gtest/gtest.h>

#include <vector>

#include "objects/parametric/nurbs.h"
#include "tests/objects/parametric/spline_test_util.h"
#include "trim_fixtures.h"

using kvobj::CollectingScene;
using kvspline::Array;

namespace {

// The plane z = 0 with x = u and y = v over [0, 1]^2, trimmed by handle.
KvArgList FlatSquare(long trimmer, long caching) {
  std::vector<KvVector3> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  return kvtest::List({"size", 2L, 2L, "degree", 1L, 1L, "points", Array(points), "knots",
                       Array(std::vector<double>{0, 0, 1, 1}),
                       Array(std::vector<double>{0, 0, 1, 1}), "trimmer", trimmer, "caching",
                       caching});
}

}  // namespace

TEST(TrimmedNURBS, OutlineAndHoleThroughTheScene) {
  for (long caching : {0L, 1L}) {
    SCOPED_TRACE(caching);
    CollectingScene cs;
    long outer, hole;
    kvtest::NewLoop(cs.scene, kvtest::Square(0.1, 0.1, 0.9, 0.9), 0.0, &outer);
    kvtest::NewLoop(cs.scene, kvtest::Square(0.4, 0.4, 0.6, 0.6, true), 0.0, &hole);
    const long pair[2] = {outer, hole};
    const long set =
        cs.scene.NewTrimmer("nurbs-loop-set", kvtest::List({"loops", KvArgType(2, pair)}));
    ASSERT_GE(set, 0);
    auto *outlined = cs.New<KvNURBS>("nurbs", FlatSquare(outer, caching));
    auto *holed = cs.New<KvNURBS>("nurbs", FlatSquare(set, caching));
    ASSERT_TRUE(outlined && holed);
    EXPECT_TRUE(kvobj::messages.empty());
    for (long t = 0; t < cs.scene.GetTrimmerCount(); ++t)
      cs.scene.GetTrimmer(t)->Init();
    outlined->Init();
    holed->Init();

    // The counter-clockwise loop narrows the region to its box, grown by a
    // tenth of 0.8 on every side; the set keeps the whole region.
    double r[4];
    outlined->BoundingBox(r[0], r[1], r[2], r[3]);
    EXPECT_NEAR(0.02, r[0], 1e-7);
    EXPECT_NEAR(0.02, r[1], 1e-7);
    EXPECT_NEAR(0.98, r[2], 1e-7);
    EXPECT_NEAR(0.98, r[3], 1e-7);
    holed->BoundingBox(r[0], r[1], r[2], r[3]);
    EXPECT_EQ(0.0, r[0]);
    EXPECT_EQ(1.0, r[3]);

    struct Probe {
      double u, v;
      bool outlinedKeeps, holedKeeps;
    } probes[] = {{0.5, 0.5, true, false},   {0.2, 0.2, true, true},  {0.05, 0.5, false, false},
                  {0.5, 0.95, false, false}, {0.45, 0.7, true, true}, {0.55, 0.45, true, false}};
    for (const Probe &p : probes) {
      EXPECT_EQ(p.outlinedKeeps, outlined->IsContaining(p.u, p.v) != 0) << p.u << " " << p.v;
      EXPECT_EQ(p.holedKeeps, holed->IsContaining(p.u, p.v) != 0) << p.u << " " << p.v;
      // A ray straight down meets each surface exactly where it keeps the
      // point.
      KvRay ray(KvVector3(p.u, p.v, 1.0), KvVector3(0, 0, -1));
      KvNode node;
      EXPECT_EQ(p.outlinedKeeps, outlined->Intersect(ray, node, 1e-6, 1e9) != 0)
          << p.u << " " << p.v;
      EXPECT_EQ(p.holedKeeps, holed->Intersect(ray, node, 1e-6, 1e9) != 0) << p.u << " " << p.v;
    }
  }
}
