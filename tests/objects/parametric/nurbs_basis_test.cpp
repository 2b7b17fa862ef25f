#include "objects/parametric/nurbs_basis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

TEST(NurbsBasis, SpansOfWorkedKnotVectors) {
  struct Case {
    std::vector<double> knots;
    long n, p;
    double u;
    long span;
  } cases[] = {
      {{0, 0, 0, 0, 1, 1, 1, 1}, 4, 3, 0.0, 3},
      {{0, 0, 0, 0, 1, 1, 1, 1}, 4, 3, 0.7, 3},
      {{0, 0, 0, 0, 1, 1, 1, 1}, 4, 3, 1.0, 3},
      {{0, 0, 0.5, 1, 1}, 3, 1, 0.5, 2},
      {{0, 0, 0.5, 1, 1}, 3, 1, 0.25, 1},
      {{0, 0, 0, 0, 0.5, 1, 1, 1, 1}, 5, 3, 0.2, 3},
      {{0, 0, 0, 0, 0.5, 1, 1, 1, 1}, 5, 3, 0.5, 4},
      {{0, 0, 0, 0, 0.5, 1, 1, 1, 1}, 5, 3, 1.0, 4},
      {{0, 0, 0, 0, 0.5, 1, 1, 1, 1}, 5, 3, -3.0, 3},
      {{0, 0, 0, 0, 0.5, 1, 1, 1, 1}, 5, 3, 7.0, 4},
  };
  for (const Case &c : cases)
    EXPECT_EQ(KvFindKnotSpan(c.knots.data(), c.n, c.p, c.u), c.span) << "u = " << c.u;
}

TEST(NurbsBasis, ValuesSumToOneAndMatchBernstein) {
  const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
  double N[4];
  const double u = 0.3;
  KvBasisValues(knots, 3, 3, u, N);
  const double s = 1 - u;
  EXPECT_NEAR(N[0], s * s * s, 1e-15);
  EXPECT_NEAR(N[1], 3 * u * s * s, 1e-15);
  EXPECT_NEAR(N[2], 3 * u * u * s, 1e-15);
  EXPECT_NEAR(N[3], u * u * u, 1e-15);

  const double clamped[] = {0, 0, 0, 0, 0.5, 1, 1, 1, 1};
  for (double v : {0.0, 0.2, 0.5, 0.8, 1.0}) {
    const long i = KvFindKnotSpan(clamped, 5, 3, v);
    KvBasisValues(clamped, 3, i, v, N);
    EXPECT_NEAR(N[0] + N[1] + N[2] + N[3], 1.0, 1e-14) << v;
  }
}

TEST(NurbsBasis, UsableKnotVectors) {
  const double good[] = {0, 0, 0.5, 1, 1};
  const double down[] = {0, 0, 0.7, 0.5, 1};
  const double nan[] = {0, 0, NAN, 1, 1};
  EXPECT_TRUE(KvKnotVectorUsable(good, 3, 1));
  EXPECT_FALSE(KvKnotVectorUsable(down, 3, 1));
  EXPECT_FALSE(KvKnotVectorUsable(nan, 3, 1));
  EXPECT_FALSE(KvKnotVectorUsable(good, 1, 3));   // fewer points than degree + 1
  EXPECT_FALSE(KvKnotVectorUsable(good, 3, -1));  // negative degree
  EXPECT_FALSE(KvKnotVectorUsable(good, 100, 64));
}
