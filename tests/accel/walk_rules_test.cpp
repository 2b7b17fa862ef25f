// The cell walk's own rules: crossing ties, start-cell clamping and the
// inverse-direction guard.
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
  kv_accel::InverseDirection(KvVector3(0.5, 1e-9, -1e-9), inv);
  EXPECT_EQ(inv.x, 2.0);
  EXPECT_EQ(inv.y, 1e8);
  EXPECT_EQ(inv.z, -1e8);
  kv_accel::InverseDirection(KvVector3(0.0, -0.0, -2.0), inv);
  EXPECT_EQ(inv.x, 1e8);
  EXPECT_EQ(inv.y, 1e8);  // -0.0 >= 0
  EXPECT_EQ(inv.z, -0.5);
}

}  // namespace
