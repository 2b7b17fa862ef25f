#include "objects/parametric/nurbs_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A degree-p curve over the given points and knots.
void Make(KvNURBSCurve &c, long p, const std::vector<KvVector3> &points,
          const std::vector<double> &knots) {
  c.count = long(points.size());
  c.degree = p;
  c.SetPoints(points.data());
  c.SetKnots(knots.data());
}

}  // namespace

TEST(NurbsCurve, StraightLineLengthEndsAndExtrapolation) {
  KvNURBSCurve c;
  Make(c, 1, {{0, 0, 1}, {3, 4, 1}}, {0, 0, 1, 1});
  EXPECT_NEAR(5.0, c.Length(0.0, 1.0), 1e-12);
  EXPECT_EQ(0.0, c.Length(0.5, 0.5));
  EXPECT_EQ(0.0, c.Length(0.8, 0.2));
  KvVector2 p;
  c.Parametrize(7.0, p);  // clamped to the last knot: the end point
  EXPECT_EQ(KvVector2(3, 4), p);
  c.Parametrize(0.0, p);
  EXPECT_EQ(KvVector2(0, 0), p);
  c.Parametrize(-0.5, p);  // not clamped below: the first span goes on
  EXPECT_NEAR(-1.5, p.x, 1e-12);
  EXPECT_NEAR(-2.0, p.y, 1e-12);
}

TEST(NurbsCurve, RationalFlagFollowsTheWeights) {
  KvNURBSCurve c;
  Make(c, 1, {{0, 0, 1}, {1, 1, 1}}, {0, 0, 1, 1});
  EXPECT_EQ(0, c.rational);
  Make(c, 1, {{0, 0, 1}, {1, 1, 1.0000001}}, {0, 0, 1, 1});
  EXPECT_EQ(1, c.rational);
  const KvVector2 flat[2] = {{0, 0}, {2, 0}};
  c.SetPoints(flat);
  EXPECT_EQ(0, c.rational);
  EXPECT_EQ(1.0, c.points[1].z);
}

TEST(NurbsCurve, SpansOfAClampedCubic) {
  KvNURBSCurve c;
  Make(c, 3, std::vector<KvVector3>(5, KvVector3(0, 0, 1)), {0, 0, 0, 0, 0.5, 1, 1, 1, 1});
  EXPECT_EQ(3, c.FindSpan(0.2));
  EXPECT_EQ(4, c.FindSpan(0.5));
  EXPECT_EQ(4, c.FindSpan(1.0));
  double N[4];
  c.BasisFuns(3, 0.2, N);
  EXPECT_NEAR(1.0, N[0] + N[1] + N[2] + N[3], 1e-12);
}

TEST(NurbsCurve, RationalQuarterCircleStaysOnTheCircle) {
  // Weights 1, sqrt(1/2), 1 with the middle point stored multiplied by its
  // weight: the exact quarter of the unit circle.
  const double w = std::sqrt(0.5);
  KvNURBSCurve c;
  Make(c, 2, {{1, 0, 1}, {w, w, w}, {0, 1, 1}}, {0, 0, 0, 1, 1, 1});
  EXPECT_EQ(1, c.rational);
  for (double t = 0.0; t <= 1.0; t += 0.125) {
    KvVector2 p;
    c.Parametrize(t, p);
    EXPECT_NEAR(1.0, p.Length(), 1e-12) << t;
  }
  EXPECT_NEAR(M_PI / 2, c.Length(0.0, 1.0), 0.01 * M_PI / 2);
}
