// KvPoly: closed forms, Sturm isolation, bracketing, the split into
// multiplicities, the degree limits and the chain steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "objects/primitives/poly.h"

namespace {

KvPoly FromRoots(const std::vector<double> &roots, double lead = 1.0) {
  std::vector<double> c = {lead};
  for (double r : roots) {
    std::vector<double> next(c.size() + 1, 0.0);
    for (size_t i = 0; i < c.size(); i++) {
      next[i + 1] += c[i];
      next[i] -= r * c[i];
    }
    c = next;
  }
  KvPoly p;
  for (long i = long(c.size()) - 1; i >= 0; i--)
    p.SetCoefficient(i, c[i]);
  return p;
}

KvPoly Coeffs(std::vector<double> c) {
  KvPoly p;
  for (long i = long(c.size()) - 1; i >= 0; i--)
    p.SetCoefficient(i, c[i]);
  return p;
}

}  // namespace

TEST(KvPoly, WorkedRootsOfBothSolveForms) {
  double roots[8];
  KvPoly cubic = FromRoots({-1.0, 0.5, 2.0});
  ASSERT_EQ(3, cubic.Solve(roots, 1e-10));
  EXPECT_NEAR(-1.0, roots[0], 1e-8);
  EXPECT_NEAR(0.5, roots[1], 1e-8);
  EXPECT_NEAR(2.0, roots[2], 1e-8);

  // The root at the right end of the interval is not counted; a linear one is.
  KvPoly odd = Coeffs({0.0, -1.0, 0.0, 1.0});
  ASSERT_EQ(1, odd.Solve(roots, 0.0, 1.0, 1e-8));
  EXPECT_NEAR(0.0, roots[0], 1e-9);
  ASSERT_EQ(1, Coeffs({-1.0, 1.0}).Solve(roots, 0.0, 1.0, 1e-8));
  EXPECT_EQ(1.0, roots[0]);

  KvPoly square = Coeffs({-1.0, 0.0, 1.0});
  ASSERT_EQ(2, square.Solve(roots, -2.0, 2.0, 1e-8));
  EXPECT_EQ(-1.0, roots[0]);
  EXPECT_EQ(1.0, roots[1]);
  EXPECT_EQ(1, square.Solve(roots, -2.0, 2.0, 3.0));  // the second is within eps
  EXPECT_EQ(0, Coeffs({1.0, 0.0, 1.0}).Solve(roots, 1e-8));
  ASSERT_EQ(1, Coeffs({1.0, -2.0, 1.0}).Solve(roots, 1e-8));
  EXPECT_EQ(1.0, roots[0]);

  KvPoly empty;
  EXPECT_EQ(-1, empty.Solve(roots, 1e-8));
  EXPECT_EQ(-1, empty.Solve(roots, 0.0, 1.0, 1e-8));
  EXPECT_EQ(0, empty.Solve(roots, 1.0, 0.0, 1e-8));
  EXPECT_EQ(0, cubic.Solve(roots, 1.0, 0.0, 1e-8));
  EXPECT_EQ(0.0, empty.Eval(3.0));
  EXPECT_EQ(cubic.Eval(0.25), cubic[0.25]);
}

TEST(KvPoly, DoubleRootWarnsThenIsFoundByHalving) {
  KvPoly p = FromRoots({1.0, 1.0, 3.0});
  double roots[3];
  testing::internal::CaptureStderr();
  long n = p.Solve(roots, 0.0, 2.0, 1e-8);
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(1, n);
  EXPECT_EQ(1.0, roots[0]);
  EXPECT_EQ(
      "\nError (KvWarning):\nKvPoly::Bracket / (KvPFloat a, KvPFloat b, KvPFloat eps)\nno root\n\n",
      err);
}

TEST(KvPoly, SplitGivesMultiplicitiesCappedAtTheDegree) {
  double out[3] = {0, 0, 7};
  ASSERT_EQ(2, Coeffs({1.0, -2.0, 1.0}).Split(out, 1e-9));
  EXPECT_EQ(1.0, out[0]);
  EXPECT_EQ(1.0, out[1]);
  EXPECT_EQ(7.0, out[2]);
  // A tolerance so large that every Taylor coefficient passes stays within
  // degree entries.
  double capped[3] = {0, 0, 7};
  ASSERT_EQ(2, Coeffs({-1.0, 0.0, 1.0}).Split(capped, 1e9));
  EXPECT_EQ(7.0, capped[2]);
  KvPoly empty;
  EXPECT_EQ(-1, empty.Split(out, 1e-9));
}

TEST(KvPoly, RandomPolynomialsOfDegreeThreeToEightGiveTheirRoots) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> pick(-5.0, 5.0);
  for (int degree = 3; degree <= 8; degree++)
    for (int trial = 0; trial < 20; trial++) {
      std::vector<double> known;
      while (long(known.size()) < degree) {
        double r = pick(rng);
        bool apart = true;
        for (double k : known)
          apart = apart && std::fabs(k - r) > 0.05;
        if (apart)
          known.push_back(r);
      }
      std::sort(known.begin(), known.end());
      KvPoly p = FromRoots(known, trial % 2 ? -2.5 : 1.0);
      double all[8], inside[8];
      ASSERT_EQ(degree, p.Solve(all, 1e-10)) << degree << " " << trial;
      ASSERT_EQ(degree, p.Solve(inside, -6.0, 6.0, 1e-10));
      for (int i = 0; i < degree; i++) {
        EXPECT_NEAR(known[i], all[i], 1e-6) << degree << " " << trial;
        EXPECT_NEAR(known[i], inside[i], 1e-6) << degree << " " << trial;
      }
      // Only the roots of a sub-interval.
      long expect = std::count_if(known.begin(), known.end(), [](double r) { return r >= 0.0; });
      EXPECT_EQ(expect, p.Solve(inside, 0.0, 6.0, 1e-10));
    }
}

TEST(KvPoly, DegreesAboveThirtyOneAreSolvedWithoutOverrun) {
  // x^40 - 1: the roots -1 and 1.
  KvPoly p;
  p.SetCoefficient(40, 1.0);
  p.SetCoefficient(0, -1.0);
  std::vector<double> roots(40, 9.0);
  ASSERT_EQ(2, p.Solve(roots.data(), 1e-10));
  EXPECT_NEAR(-1.0, roots[0], 1e-7);
  EXPECT_NEAR(1.0, roots[1], 1e-7);
  ASSERT_EQ(1, p.Solve(roots.data(), 0.0, 2.0, 1e-10));
  EXPECT_NEAR(1.0, roots[0], 1e-7);
  EXPECT_EQ(2, p.Split(roots.data(), 1e-9));
}

TEST(KvPoly, CoefficientsDerivativesAndChainSteps) {
  KvPoly p;
  p.SetCoefficient(4, 1.0);
  EXPECT_EQ(4, p.degree);
  EXPECT_EQ(0.0, p.coef[0]);
  p.SetCoefficient(4, 0.0);
  EXPECT_EQ(-1, p.degree);
  p.SetCoefficient(6, 0.0);
  EXPECT_EQ(-1, p.degree);

  KvPoly a = Coeffs({1.0, 2.0, 3.0}), b = Coeffs({0.0, 0.0, -3.0, 1.0});
  a += b;
  ASSERT_EQ(3, a.degree);
  EXPECT_EQ(2.0, a.coef[1]);
  EXPECT_EQ(0.0, a.coef[2]);
  a -= b;
  ASSERT_EQ(2, a.degree);
  KvPoly d;
  a.Derive(d);
  ASSERT_EQ(1, d.degree);
  EXPECT_EQ(2.0, d.coef[0]);
  EXPECT_EQ(6.0, d.coef[1]);

  double w[5];
  KvPoly cube = Coeffs({0.0, 0.0, 0.0, 1.0});  // x^3 at 2: 8, 12, 6, 1, 0
  EXPECT_EQ(8.0, cube.Eval(2.0, 4, w));
  EXPECT_EQ(12.0, w[1]);
  EXPECT_EQ(6.0, w[2]);
  EXPECT_EQ(1.0, w[3]);
  EXPECT_EQ(0.0, w[4]);

  // x^3 divided by 1 - x leaves 1, whatever the divisor's leading sign.
  KvPoly r;
  EXPECT_EQ(0, cube.SturmMod(Coeffs({1.0, -1.0}), r));
  EXPECT_NEAR(1.0, r.coef[0], 1e-15);
  EXPECT_EQ(0, cube.SturmMod(Coeffs({-1.0, 1.0}), r));
  EXPECT_NEAR(1.0, r.coef[0], 1e-15);

  KvPoly cubic = FromRoots({-1.0, 0.5, 2.0});
  std::vector<KvPoly> chain(4);
  long m = cubic.SturmBuild(chain.data());
  long minus, plus;
  EXPECT_EQ(3, cubic.SturmNumRoots(m, chain.data(), minus, plus));
  EXPECT_EQ(2, cubic.SturmNumChanges(m, chain.data(), 0.0) - plus);
  double roots[3];
  cubic.SturmRoots(m, chain.data(), 0.0, 3.0, cubic.SturmNumChanges(m, chain.data(), 0.0), plus,
                   roots, 1e-10);
  EXPECT_NEAR(0.5, roots[0], 1e-8);
  EXPECT_NEAR(2.0, roots[1], 1e-8);
  double root;
  EXPECT_EQ(1, cubic.Bracket(3.0, 1.0, root, 1e-12));
  EXPECT_NEAR(2.0, root, 1e-9);

  double lo, hi;
  limit(3, cubic.coef, lo, hi);
  EXPECT_LE(lo, -1.0);
  EXPECT_GE(hi, 2.0);
  double list[4] = {1.0, 3.0};
  EXPECT_TRUE(insert(2, list, 2.0, 1e-8));
  EXPECT_EQ(2.0, list[1]);
  EXPECT_EQ(3.0, list[2]);
  EXPECT_FALSE(insert(3, list, 2.0 + 1e-9, 1e-8));
}
