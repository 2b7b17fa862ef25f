// Ray against box: the quick test, the face tests and the exit-face test.
#include <gtest/gtest.h>

#include "foundation/ray_box.h"

namespace {

const KvVector3 kMin(0, 0, 0), kMax(1, 1, 1);

KvVector3 Reciprocal(const KvVector3 &d) {
  return KvVector3(d.x != 0 ? 1 / d.x : 0, d.y != 0 ? 1 / d.y : 0, d.z != 0 ? 1 / d.z : 0);
}

TEST(RayBox, QuickTestCases) {
  struct Case {
    KvVector3 o, d;
    double dist;
    int expected;
  } cases[] = {
      {{-5, 0.5, 0.5}, {1, 0, 0}, 0, 1},
      {{-5, 0.5, 0.5}, {1, 0, 0}, 5, 1},
      {{-5, 0.5, 0.5}, {1, 0, 0}, 6, 0},
      // Origin inside or on a face: always 1.
      {{0.5, 0.5, 0.5}, {0, 0, 1}, 100, 1},
      {{0, 0.5, 0.5}, {-1, 0, 0}, 100, 1},
      // Below on x and moving away: 0 whatever the other axes say.
      {{-1, 0.5, 0.5}, {-1, 0, 0}, 0, 0},
      // Passing beside the box with x below: answered 1 (conservative).
      {{-1, -5, 0.5}, {0, 1, 0}, 0, 1},
      // Only the far side of a below or above axis is checked: conservative 1.
      {{-5, 3, 0.5}, {1, 0, 0}, 0, 1},
      // Misses seen on the winning plane's other axes.
      {{-5, -1, 0.5}, {1, 1, 0}, 0, 0},
      {{-5, 3, 0.5}, {1, -0.1, 0}, 0, 0},
      // Hitting the box diagonally from above.
      {{2, 2, 2}, {-1, -1, -1}, 0, 1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(KvIntersectBox(KvRay(c.o, c.d), kMin, kMax, c.dist), c.expected)
        << c.o.x << "," << c.o.y << "," << c.o.z << " d " << c.d.x << "," << c.d.y << "," << c.d.z
        << " D " << c.dist;
}

TEST(RayBox, FaceTestFromOutside) {
  KvRay ray(KvVector3(-5, 0.5, 0.5), KvVector3(1, 0, 0));
  KvVector3 out(9, 9, 9);
  EXPECT_EQ(KvIntersectBox(ray, kMin, kMax, out, 0), 0);
  EXPECT_EQ(out, KvVector3(0, 0.5, 0.5));
  // The same with caller-supplied reciprocals.
  out = KvVector3(9, 9, 9);
  EXPECT_EQ(KvIntersectBox(ray, kMin, kMax, Reciprocal(ray.direction), out, 0), 0);
  EXPECT_EQ(out, KvVector3(0, 0.5, 0.5));
  // Entry nearer than the distance: no face, out untouched.
  out = KvVector3(9, 9, 9);
  EXPECT_EQ(KvIntersectBox(ray, kMin, kMax, out, 6), -1);
  EXPECT_EQ(out, KvVector3(9, 9, 9));
  // Entering through the top face.
  KvRay down(KvVector3(0.25, 0.75, 3), KvVector3(0, 0, -2));
  EXPECT_EQ(KvIntersectBox(down, kMin, kMax, out, 0), 5);
  EXPECT_EQ(out, KvVector3(0.25, 0.75, 1));
  // A miss and a box too far away to be reported.
  EXPECT_EQ(KvIntersectBox(KvRay(KvVector3(-5, 3, 0.5), KvVector3(1, 0, 0)), kMin, kMax, out, 0),
            -1);
  KvVector3 farMin(1e5, 0, 0), farMax(1e5 + 1, 1, 1);
  EXPECT_EQ(
      KvIntersectBox(KvRay(KvVector3(0, 0.5, 0.5), KvVector3(1, 0, 0)), farMin, farMax, out, 0),
      -1);
}

TEST(RayBox, FaceTestFromInsideFindsTheExit) {
  KvVector3 out;
  EXPECT_EQ(
      KvIntersectBox(KvRay(KvVector3(0.5, 0.5, 0.5), KvVector3(0, -1, 0)), kMin, kMax, out, 50), 2);
  EXPECT_EQ(out, KvVector3(0.5, 0, 0.5));
  // The x crossing lies off its face, so the y face is the exit.
  EXPECT_EQ(KvIntersectBox(KvRay(KvVector3(0.5, 0.9, 0.5), KvVector3(1, 1, 0)), kMin, kMax, out, 0),
            3);
  EXPECT_DOUBLE_EQ(out.x, 0.6);
  EXPECT_EQ(out.y, 1);
  // On a face counts as inside.
  EXPECT_EQ(KvIntersectBox(KvRay(KvVector3(0, 0.5, 0.5), KvVector3(1, 0, 0)), kMin, kMax, out, 0),
            1);
  // No usable direction: no exit.
  KvVector3 untouched(7, 7, 7);
  EXPECT_EQ(KvIntersectBox(KvRay(KvVector3(0.5, 0.5, 0.5), KvVector3(1e-9, 0, 0)), kMin, kMax,
                           untouched, 0),
            -1);
  EXPECT_EQ(untouched, KvVector3(7, 7, 7));
}

TEST(RayBox, FastExitSkipsTheEntryFace) {
  KvVector3 d(1, 0, 0), out;
  KvRay ray(KvVector3(0.5, 0.5, 0.5), d);
  EXPECT_EQ(KvFastIntersectBox(ray, kMin, kMax, 0, Reciprocal(d), out), 1);
  EXPECT_EQ(out, KvVector3(1, 0.5, 0.5));
  EXPECT_EQ(KvFastIntersectBox(ray, kMin, kMax, 1, Reciprocal(d), out), -1);
  KvVector3 back(-1, 0, 0);
  EXPECT_EQ(
      KvFastIntersectBox(KvRay(KvVector3(1, 0.5, 0.5), back), kMin, kMax, 1, Reciprocal(back), out),
      0);
  EXPECT_EQ(out, KvVector3(0, 0.5, 0.5));
}

}  // namespace
