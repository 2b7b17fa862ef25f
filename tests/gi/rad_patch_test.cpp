// Corner-value patches: rectangle lookup and pruning, triangle containment
// (small triangles included), shared borders and edges, single precision.
#include <gtest/gtest.h>

#include <random>

#include "gi/rad_patch.h"

namespace {

const KvVector3 kUnset(9, 9, 9);

TEST(RadTriangle, ContainmentAndCornerValues) {
  // The unit triangle and the same shape with legs of 1e-4 at (0.3, 0.6).
  const double scales[2] = {1.0, 1e-4};
  for (double k : scales) {
    double u0 = k == 1.0 ? 0.0 : 0.3, v0 = k == 1.0 ? 0.0 : 0.6;
    KvRadHemiTriangle tri;
    tri.SetUV(u0, v0, u0 + k, v0, u0, v0 + k);
    tri.SetB(KvVector3(0, 0, 0), KvVector3(1, 0, 0), KvVector3(0, 1, 0));
    KvVector3 out = kUnset;
    tri.Parametrize(u0 + 0.5 * k, v0 + 0.5 * k, out);  // on the long edge
    EXPECT_NEAR(out.x, 0.5, 1e-3) << k;
    EXPECT_NEAR(out.y, 0.5, 1e-3) << k;
    tri.Parametrize(u0 + k, v0, out);  // corner 1
    EXPECT_NEAR(out.x, 1.0, 1e-3) << k;
    EXPECT_NEAR(out.y, 0.0, 1e-3) << k;
    out = kUnset;
    tri.Parametrize(u0 + 0.6 * k, v0 + 0.5 * k, out);
    tri.Parametrize(u0 - 0.1 * k, v0 + 0.5 * k, out);
    tri.Parametrize(0.9, 0.9, out);  // far away from either triangle
    EXPECT_EQ(out, kUnset) << k;
  }
}

TEST(RadTriangle, APointOnASharedEdgeIsAnsweredByOneTriangle) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  for (int trial = 0; trial < 200; trial++) {
    // Two triangles A B C and C B D share the edge B C.
    double size = trial % 2 ? 1e-3 : 1.0;
    double au = u(rng), av = u(rng);
    double bu = au + size * u(rng), bv = av - size * u(rng);
    double cu = au - size * u(rng), cv = av + size * u(rng);
    double du = bu + cu - au, dv = bv + cv - av;
    KvRadTriangle first, second;
    first.SetUV(au, av, bu, bv, cu, cv);
    second.SetUV(cu, cv, bu, bv, du, dv);
    first.SetBf(KvVector3(1, 1, 1), KvVector3(1, 1, 1), KvVector3(1, 1, 1));
    second.SetBf(KvVector3(2, 2, 2), KvVector3(2, 2, 2), KvVector3(2, 2, 2));
    for (int i = 0; i <= 20; i++) {
      double l = i / 20.0;
      KvVector3 bf = kUnset, bb = kUnset;
      double pu = bu + l * (cu - bu), pv = bv + l * (cv - bv);
      first.Parametrize(pu, pv, bf, bb);
      second.Parametrize(pu, pv, bf, bb);
      EXPECT_NE(bf, kUnset) << "trial " << trial << " at " << l;
      EXPECT_NE(bb, kUnset);
    }
  }
}

TEST(RadTriangle, ChildrenAnswerInsideTheirParent) {
  KvRadTriangle root;
  root.SetUV(0, 0, 2, 0, 0, 2);
  root.SetBf(KvVector3(), KvVector3(), KvVector3());
  root.SetBb(KvVector3(), KvVector3(), KvVector3());
  root.children = new KvRadTriangle[4];
  const double c[4][6] = {
      {0, 0, 1, 0, 0, 1}, {1, 0, 2, 0, 1, 1}, {0, 1, 1, 1, 0, 2}, {1, 1, 0, 1, 1, 0}};
  for (int i = 0; i < 4; i++) {
    KvRadTriangle &t = root.children[i];
    t.SetUV(c[i][0], c[i][1], c[i][2], c[i][3], c[i][4], c[i][5]);
    t.SetBf(KvVector3(i, 0, 0), KvVector3(i, 0, 0), KvVector3(i, 0, 0));
    t.SetBb(KvVector3(0, i, 0), KvVector3(0, i, 0), KvVector3(0, i, 0));
  }
  KvVector3 bf = kUnset, bb = kUnset;
  root.Parametrize(1.5, 0.25, bf, bb);
  EXPECT_EQ(bf, KvVector3(1, 0, 0));
  EXPECT_EQ(bb, KvVector3(0, 1, 0));
  root.Parametrize(0.6, 0.6, bf, bb);  // the middle child, listed last
  EXPECT_EQ(bf, KvVector3(3, 0, 0));
  root.Parametrize(0.5, 0.5, bf, bb);  // on the middle child's edge: it stands
  EXPECT_EQ(bf, KvVector3(3, 0, 0));
}

TEST(RadPatch, RectangleLookupUsesTheLaterChildOnABorder) {
  KvRadPatch root;
  root.SetUV(0, 0, 2, 1);
  EXPECT_FLOAT_EQ(root.uScale, 0.5f);
  root.children = new KvRadPatch[2];
  root.childCount = 2;
  root.children[0].SetUV(0, 0, 1, 1);
  root.children[1].SetUV(1, 0, 2, 1);
  for (int i = 0; i < 2; i++) {
    KvVector3 base(i * 10, 0, 0);
    KvRadPatch &p = root.children[i];
    p.SetBf(base, base + KvVector3(1, 0, 0), base + KvVector3(0, 1, 0), base + KvVector3(1, 1, 0));
    p.SetBb(base * 2, base * 2, base * 2, base * 2);
  }
  KvVector3 bf = kUnset, bb = kUnset;
  root.Parametrize(0.25, 0.75, bf, bb);
  EXPECT_DOUBLE_EQ(bf.x, 0.25);
  EXPECT_DOUBLE_EQ(bf.y, 0.75);
  EXPECT_EQ(bb, KvVector3(0, 0, 0));
  root.Parametrize(1.0, 0.5, bf, bb);  // on the shared border
  EXPECT_DOUBLE_EQ(bf.x, 10.0);
  EXPECT_EQ(bb, KvVector3(20, 0, 0));
  bf = bb = kUnset;
  root.Parametrize(2.5, 0.5, bf, bb);
  EXPECT_EQ(bf, kUnset);
  EXPECT_EQ(bb, kUnset);
}

TEST(RadHemiPatch, PruneAndVariance) {
  KvRadHemiPatch root;
  root.SetUV(0, 0, 1, 1);
  root.SetB(KvVector3(), KvVector3(0.1, 0, 0), KvVector3(), KvVector3());
  root.children = new KvRadHemiPatch[1];
  root.childCount = 1;
  root.children[0].SetUV(0, 0, 1, 1);
  root.children[0].SetB(KvVector3(), KvVector3(), KvVector3(0, 0.2, 0), KvVector3());
  root.children[0].children = new KvRadHemiPatch[1];
  root.children[0].childCount = 1;
  root.children[0].children[0].SetUV(0, 0, 1, 1);
  root.children[0].children[0].SetB(KvVector3(), KvVector3(), KvVector3(), KvVector3(0, 0, 0.5));
  EXPECT_DOUBLE_EQ(root.Variance(KvVector3()), 0.25);
  root.Prune(0.0);
  ASSERT_NE(root.children, nullptr);
  root.Prune(0.3);  // the grandchild's 0.5 lies beyond 0.3 of the child's corner 0
  ASSERT_NE(root.children[0].children, nullptr);
  root.Prune(0.51);
  EXPECT_EQ(root.children, nullptr);
  EXPECT_EQ(root.childCount, 0);
  KvVector3 out = kUnset;
  root.Parametrize(1, 0, out);
  EXPECT_DOUBLE_EQ(out.x, 0.1);
}

TEST(RadHemiPatchF, ValuesAreSinglePrecision) {
  KvRadHemiPatchF p;
  p.SetUV(0, 0, 1, 1);
  KvVector3 third(1.0 / 3.0, 0, 0);
  p.SetB(third, third, third, third);
  KvVector3 out;
  p.Parametrize(0.5, 0.5, out);
  EXPECT_EQ(out.x, (double)(1.0f / 3.0f));
  const float q[3] = {0, 0, 0};
  EXPECT_DOUBLE_EQ(p.Variance(q), (double)(1.0f / 3.0f) * (double)(1.0f / 3.0f));
  p.children = new KvRadHemiPatchF[1];
  p.childCount = 1;
  p.children[0].SetUV(0, 0, 1, 1);
  p.children[0].SetB(third, third, third, KvVector3(1, 0, 0));
  p.Prune(0.0);
  EXPECT_EQ(p.childCount, 1);
  p.Prune(0.7);
  EXPECT_EQ(p.children, nullptr);
}

}  // namespace
