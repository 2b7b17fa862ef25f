// The cell walk's own rules: crossing ties, start-cell clamping, the
// inverse-direction guard and the cells a walk visits before it leaves.
#include "accel/accel_impl.h"
#include "accel/cseads.h"

#include <gtest/gtest.h>

namespace {

TEST(WalkRules, TiesGoToTheLaterAxis) {
  struct Case {
    double x, y, z;
    int axis;
  } cases[] = {{1, 2, 3, 0}, {2, 1, 3, 1}, {3, 2, 1, 2}, {1, 1, 2, 1},
               {1, 2, 1, 2}, {2, 1, 1, 2}, {1, 1, 1, 2}};
  for (const Case &c : cases) {
    const double t[3] = {c.x, c.y, c.z};
    EXPECT_EQ(kv_accel::NextAxis(t), c.axis) << c.x << " " << c.y << " " << c.z;
  }
}

TEST(WalkRules, StartCellAndInverseDirection) {
  EXPECT_EQ(kv_accel::CellIndex(-0.5, 4), 0);
  EXPECT_EQ(kv_accel::CellIndex(2.99, 4), 2);
  EXPECT_EQ(kv_accel::CellIndex(4.0, 4), 3);
  EXPECT_EQ(kv_accel::CellIndex(std::nan(""), 4), 0);
  KvVector3 inv;
  // Every component its own inverse but those at or below 1e-300 in size.
  kv_accel::InverseDirection(KvVector3(0.5, 1e-9, -1e-250), inv);
  EXPECT_EQ(inv.x, 2.0);
  EXPECT_EQ(inv.y, 1.0 / 1e-9);
  EXPECT_EQ(inv.z, -1.0 / 1e-250);
  kv_accel::InverseDirection(KvVector3(0.0, -0.0, -1e-310), inv);
  EXPECT_EQ(inv.x, 1.0 / 1e-300);
  EXPECT_EQ(inv.y, 1.0 / 1e-300);  // -0.0 >= 0
  EXPECT_EQ(inv.z, -1.0 / 1e-300);
}

// A ray from outside a thin box far from the origin that crosses the plane
// of one side face, then, barely falling, the top face's: it enters at the
// distance of that plane from its origin, to the rounding of a distance,
// and not off by the rounding of the offset over its slope.
TEST(WalkRules, EntryIsWhereTheFacePlaneIsCrossedFromTheOrigin) {
  for (double offset : {0.0, 5.0, 1e3, 1e6})
    for (double slope : {1e-3, 1e-6, 1e-9}) {
      SCOPED_TRACE(testing::Message() << "offset " << offset << " slope " << slope);
      struct {
        KvVector3 boxMin, boxMax;
      } g{{0.0, offset - 1e-6, 0.0}, {1.0, offset + 1e-6, 1.0}};
      const KvVector3 o(-1.0, offset + 1e-6 + 1.5 * slope, 0.5), d(1.0, -slope, 0.125);
      KvVector3 inv;
      kv_accel::InverseDirection(d, inv);
      const double dir[3] = {d.x, d.y, d.z};
      const int step[3] = {1, -1, 1};
      double p[3], t;
      ASSERT_TRUE(EnterBox(g, KvRay(o, d), dir, inv, step, p, t));
      const long double exact = ((long double)g.boxMax.y - o.y) / d.y;
      EXPECT_NEAR(t, (double)exact, 1e-15 * (double)exact);
      EXPECT_EQ(p[1], g.boxMax.y);
      EXPECT_NEAR(p[0], (double)(o.x + exact * d.x), 1e-15);
      EXPECT_NEAR(p[2], (double)(o.z + exact * d.z), 1e-15);
    }
}

// A 4 x 4 x 4 grid over [0, 4]^3 as the walk reads it.
struct SmallGrid {
  long counts[3] = {4, 4, 4};
  long resolution = 4, planeSize = 16;
  KvVector3 boxMin{0.0, 0.0, 0.0};
  double cellSize[3] = {1.0, 1.0, 1.0}, invCellSize[3] = {1.0, 1.0, 1.0};
};

TEST(WalkRules, WalkVisitsTheCellsInOrderAndLeavesAtEachFace) {
  // Start point, direction; each walk is checked against indices stepped
  // one by one and bounds-checked after every step.
  struct Case {
    double p[3], d[3];
  } cases[] = {
      {{0.5, 0.5, 0.5}, {1, 0, 0}},      {{3.5, 0.5, 0.5}, {-1, 0, 0}},
      {{0.5, 0.5, 0.5}, {0, 1, 0}},      {{0.5, 3.5, 2.5}, {0, -1, 0}},
      {{0.5, 0.5, 0.5}, {0, 0, 1}},      {{1.5, 2.5, 3.5}, {0, 0, -1}},
      {{0.1, 0.2, 0.3}, {1, 0.7, 0.3}},  {{3.9, 3.8, 3.7}, {-1, -0.7, -0.3}},
      {{0.2, 3.9, 0.1}, {0.3, -1, 0.9}}, {{2.0, 2.0, 2.0}, {0.5, 0.5, 0.5}},
      {{0.0, 0.0, 0.0}, {0, 0, 0}},      {{4.0, 4.0, 4.0}, {1, 1, 1}},
      {{0.0, 4.0, 2.0}, {-1, 1, 0}},     {{1.5, 1.5, 1.5}, {1e-9, 0, -2}},
  };
  const SmallGrid g;
  for (const Case &c : cases) {
    const KvVector3 d(c.d[0], c.d[1], c.d[2]);
    KvVector3 inv;
    kv_accel::InverseDirection(d, inv);
    const int step[3] = {kv_accel::Step(d.x), kv_accel::Step(d.y), kv_accel::Step(d.z)};
    kv_accel::CellWalk walk(g, KvVector3(c.p[0], c.p[1], c.p[2]), c.p, 0.0, step, inv);
    long idx[3];
    for (int a = 0; a < 3; ++a)
      idx[a] = kv_accel::CellIndex(c.p[a], 4);
    ASSERT_EQ(walk.slot, idx[0] + 4 * idx[1] + 16 * idx[2]) << c.p[0] << " " << c.p[1];
    int visited = 1;
    for (;;) {
      const int axis = walk.NextAxis();
      idx[axis] += step[axis];
      const bool inside = step[axis] != 0 && idx[axis] >= 0 && idx[axis] < 4;
      ASSERT_EQ(walk.Advance(axis), inside) << c.d[0] << " " << c.d[1] << " " << c.d[2];
      if (!inside)
        break;
      ++visited;
      ASSERT_EQ(walk.slot, idx[0] + 4 * idx[1] + 16 * idx[2]);
      ASSERT_LE(visited, 12);
    }
  }
}

}  // namespace
