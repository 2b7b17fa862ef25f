// Vectors, matrices and the transform builders.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/matrix.h"
#include "foundation/transform.h"
#include "foundation/vector.h"

namespace {

const double kPi = 3.141592653589793;

void ExpectNear(const KvVector3 &a, const KvVector3 &b, double eps = 1e-12) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

void ExpectRows(const KvTransform &t, const double (&rows)[16], double eps = 1e-12) {
  for (int i = 0; i < 16; i++)
    EXPECT_NEAR(t.m[i], rows[i], eps) << "element (" << i / 4 << "," << i % 4 << ")";
}

KvMatrix3 Inverse3(const KvMatrix3 &a) {
  KvTransform t;
  t.Identity();
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      t(i, j) = a(i, j);
  KvTransform inv;
  KvInvertTransform(t, inv);
  return inv.Upper3x3();
}

}  // namespace

TEST(Vector, LengthsCrossAndNormalise) {
  EXPECT_EQ(KvVector3().Length(), 0.0);
  KvVector3 z;
  z.Normalize();
  EXPECT_EQ(z, KvVector3(0, 0, 0));
  EXPECT_DOUBLE_EQ(KvVector3(2, 3, 6).Length(), 7.0);
  EXPECT_DOUBLE_EQ(KvVector2(3, 4).SqLength(), 25.0);
  EXPECT_DOUBLE_EQ(KvVector4(1, 1, 1, 1).Length(), 2.0);
  KvVector2 z2;
  z2.Normalize();
  EXPECT_EQ(z2, KvVector2(0, 0));

  KvVector3 out;
  EXPECT_EQ(&Cross(KvVector3(1, 0, 0), KvVector3(0, 1, 0), out), &out);
  EXPECT_EQ(out, KvVector3(0, 0, 1));
  KvVector3 a(1.5, -2, 7);
  Cross(a, a, out);
  EXPECT_EQ(out, KvVector3(0, 0, 0));
  KvVector3 x(1, 0, 0);
  Cross(x, KvVector3(0, 1, 0), x);  // output aliasing an input
  EXPECT_EQ(x, KvVector3(0, 0, 1));
}

TEST(Matrix, DefaultIsZeroAndMultiply) {
  KvMatrix4 m4;
  for (double v : m4.m)
    EXPECT_EQ(v, 0.0);
  KvTransform t;
  for (double v : t.m)
    EXPECT_EQ(v, 0.0);

  KvMatrix3 id = KvMatrix3::IdentityMatrix(), m, out;
  for (int i = 0; i < 9; i++)
    m.m[i] = i + 1;
  KvVector3 v(3, -1, 2), vo;
  Multiply(id, v, vo);
  EXPECT_EQ(vo, v);
  Multiply(m, v, vo);
  EXPECT_EQ(vo, KvVector3(7, 19, 31));
  Multiply(m, id, out);
  EXPECT_EQ(out, m);
  Multiply(m, m, out);
  EXPECT_EQ(out(0, 0), 30.0);
  EXPECT_EQ(out(2, 1), 7 * 2 + 8 * 5 + 9 * 8);
  KvMatrix3 sq = m;
  Multiply(sq, sq, sq);
  EXPECT_EQ(sq, out);
}

TEST(Transform, AlignmentToZ) {
  struct Case {
    KvVector3 v;
    double rows[16];
  } cases[] = {
      {{0, 0, 5}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
      {{0, 0, -5}, {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}},
      {{3, 0, 0}, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
      {{-3, 0, 0}, {0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1}},
      // y and z below 1e-6 together: the X-axis branch.
      {{1, 1e-7, 0}, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.v.x << "," << c.v.y << "," << c.v.z);
    KvTransform t;
    t.AlignmentToZ(c.v);
    ExpectRows(t, c.rows);
    ExpectNear(t.Point(c.v), KvVector3(0, 0, c.v.Length()), 1e-6);
  }
  // A general direction goes to (0, 0, |v|) by a proper rotation.
  KvVector3 v(1, 2, -3);
  KvTransform t;
  t.AlignmentToZ(v);
  ExpectNear(t.Point(v), KvVector3(0, 0, v.Length()));
  KvMatrix3 r = t.Upper3x3();
  double det = r(0, 0) * (r(1, 1) * r(2, 2) - r(1, 2) * r(2, 1)) -
               r(0, 1) * (r(1, 0) * r(2, 2) - r(1, 2) * r(2, 0)) +
               r(0, 2) * (r(1, 0) * r(2, 1) - r(1, 1) * r(2, 0));
  EXPECT_NEAR(det, 1.0, 1e-12);
  // The zero vector gives a rotation, not NaNs.
  t.AlignmentToZ(KvVector3());
  for (double x : t.m)
    EXPECT_TRUE(std::isfinite(x));
}

TEST(Transform, AlignmentRotationsAndCamera) {
  KvTransform t;
  KvVector3 a(1, 2, 3), b(-2, 0.5, 4);
  t.AlignmentTo(a, a);
  ExpectRows(t, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  t.AlignmentTo(a, b);
  ExpectNear(t.Direction(a * (1 / a.Length())), b * (1 / b.Length()));

  t.RotationAroundZ(kPi / 2);
  ExpectNear(t.Point(KvVector3(1, 0, 0)), KvVector3(0, 1, 0));
  t.RotationAroundX(kPi / 2);
  ExpectNear(t.Point(KvVector3(0, 1, 0)), KvVector3(0, 0, 1));
  t.RotationAroundY(kPi / 2);
  ExpectNear(t.Point(KvVector3(0, 0, 1)), KvVector3(1, 0, 0));

  KvVector3 p(1, -2, 3), d(0.3, 1, -0.5);
  t.RotationAroundAxis(p, d, 1.1);
  for (double s : {-2.0, 0.0, 0.7, 5.0})
    ExpectNear(t.Point(p + d * s), p + d * s, 1e-12);
  KvVector3 off = t.Point(p + KvVector3(1, 0, 0));
  EXPECT_NEAR((off - p).Length(), 1.0, 1e-12);
  EXPECT_GT((off - p - KvVector3(1, 0, 0)).Length(), 0.1);

  KvVector3 e(1, 2, 3), f(0, 4, 1), u(0.2, 0.1, 1);
  t.WorldToCamera(e, f, u);
  ExpectNear(t.Point(e), KvVector3(0, 0, 0));
  ExpectNear(t.Point(e + f), KvVector3(0, f.Length(), 0));
  KvTransform t2;
  t2.WorldToCamera(e, f, u + f);
  ExpectRows(t2, {t.m[0], t.m[1], t.m[2], t.m[3], t.m[4], t.m[5], t.m[6], t.m[7], t.m[8], t.m[9],
                  t.m[10], t.m[11], t.m[12], t.m[13], t.m[14], t.m[15]});
  // x to the right of the view, z up.
  KvTransform t3;
  t3.WorldToCamera(KvVector3(), KvVector3(0, 1, 0), KvVector3(0, 0, 1));
  ExpectNear(t3.Point(KvVector3(1, 0, 0)), KvVector3(1, 0, 0));
  ExpectNear(t3.Point(KvVector3(0, 0, 1)), KvVector3(0, 0, 1));

  // Perspective: image coordinates n*x/(a*y), n*z/(b*y); depth 0 at n, 1 at f.
  t.Perspective(2, 1, 1, 11);
  auto project = [&](const KvVector3 &q) {
    double w = t(3, 0) * q.x + t(3, 1) * q.y + t(3, 2) * q.z + t(3, 3);
    KvVector3 h = t.Point(q);
    return KvVector3(h.x / w, h.y / w, h.z / w);
  };
  ExpectNear(project(KvVector3(2, 1, 1)), KvVector3(1, 0, 1));
  ExpectNear(project(KvVector3(-22, 11, 0)), KvVector3(-1, 1, 0));
}

TEST(Transform, NormalMatrixIsInverseTranspose) {
  KvNTransform nt;
  nt.Scaling(KvVector3(2, 4, 8));
  KvMatrix3 n = nt.GetNormalMatrix();
  EXPECT_EQ(n(0, 0), 0.5);
  EXPECT_EQ(n(1, 1), 0.25);
  EXPECT_EQ(n(2, 2), 0.125);
  nt.Scaling(KvVector3(0, 1, 1));
  EXPECT_TRUE(std::isinf(nt.GetNormalMatrix()(0, 0)));

  KvVector3 p(1, -2, 3), d(0.3, 1, -0.5), a(1, 2, 3), b(-2, 0.5, 4);
  KvNTransform builders[] = {
      KvNTransform().Identity(),
      KvNTransform().Scaling(KvVector3(2, -3, 0.5)),
      KvNTransform().Translation(KvVector3(4, 5, 6)),
      KvNTransform().RotationAroundX(0.3),
      KvNTransform().RotationAroundY(-1.2),
      KvNTransform().RotationAroundZ(2.5),
      KvNTransform().ReflectionOnXY(),
      KvNTransform().AlignmentToZ(a),
      KvNTransform().AlignmentTo(a, b),
      KvNTransform().RotationAroundAxis(p, d, 0.8),
      KvNTransform().WorldToCamera(p, d, KvVector3(0, 0, 1)),
  };
  for (size_t k = 0; k < sizeof builders / sizeof builders[0]; k++) {
    SCOPED_TRACE(k);
    KvMatrix3 inv = Inverse3(builders[k].GetTransform().Upper3x3());
    KvMatrix3 nm = builders[k].GetNormalMatrix();
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++)
        EXPECT_NEAR(nm(i, j), inv(j, i), 1e-12);
  }
  nt.Perspective(2, 1, 1, 11);
  EXPECT_EQ(nt.GetNormalMatrix(), KvMatrix3::IdentityMatrix());
  EXPECT_EQ(nt.GetTransform(), KvTransform().Perspective(2, 1, 1, 11));
  nt.Zero();
  EXPECT_EQ(nt.GetNormalMatrix(), KvMatrix3());
}

TEST(Transform, InverseAndSingularRule) {
  KvTransform t = KvTransform().Translation(KvVector3(1e4, -3, 2)) *
                  KvTransform().RotationAroundAxis(KvVector3(1, 2, 3), KvVector3(1, 1, 0), 0.7) *
                  KvTransform().Scaling(KvVector3(0.01, 0.02, 0.03));
  KvTransform inv;
  ASSERT_TRUE(KvInvertTransform(t, inv));
  KvTransform id = inv * t;
  ExpectRows(id, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1e-9);

  // A small uniform scale has a tiny determinant but is not singular.
  KvTransform small = KvTransform().Scaling(KvVector3(1e-3, 1e-3, 1e-3));
  ASSERT_TRUE(KvInvertTransform(small, inv));
  EXPECT_NEAR(inv(0, 0), 1e3, 1e-9);

  // Flat, degenerate and non-finite transforms are singular and give zero.
  KvTransform flat = KvTransform().Scaling(KvVector3(1, 1, 0));
  KvTransform dependent;
  dependent.Identity();
  dependent(1, 0) = 1;
  dependent(1, 1) = 0;
  KvTransform nan;
  nan.Identity();
  nan(0, 1) = NAN;
  KvTransform zero;
  for (const KvTransform *s : {&flat, &dependent, &nan, &zero}) {
    inv.Identity();
    EXPECT_FALSE(KvInvertTransform(*s, inv));
    EXPECT_EQ(inv, KvTransform());
  }
  // Scales whose determinant leaves the range of doubles still have their
  // inverse; one whose inverse would overflow has none.
  struct Extreme {
    KvVector3 scale, translation;
    bool invertible;
  } extremes[] = {
      {KvVector3(1e300, 1e300, 1e300), KvVector3(1e300, -2, 0), true},
      {KvVector3(1e-110, 1e-110, 1e-110), KvVector3(1, 2, 3), true},
      {KvVector3(-1e200, 1e200, 3e150), KvVector3(0, 0, 0), true},
      {KvVector3(1e300, 1e300, 1e-300), KvVector3(0, 0, 0), false},
      {KvVector3(1e-300, 1e-300, 1e-300), KvVector3(0, 0, 0), true},
  };
  for (const Extreme &e : extremes) {
    SCOPED_TRACE(e.scale.x);
    KvTransform big = KvTransform().Translation(e.translation) * KvTransform().Scaling(e.scale);
    EXPECT_EQ(e.invertible, KvInvertTransform(big, inv));
    if (!e.invertible)
      continue;
    EXPECT_DOUBLE_EQ(inv(0, 0), 1 / e.scale.x);
    EXPECT_DOUBLE_EQ(inv(2, 2), 1 / e.scale.z);
    EXPECT_DOUBLE_EQ(inv(0, 3), -e.translation.x / e.scale.x);
    EXPECT_DOUBLE_EQ(inv(1, 3), -e.translation.y / e.scale.y);
    EXPECT_EQ(inv(3, 3), 1.0);
  }
  KvTransform wide = KvTransform().Scaling(KvVector3(1e300, 1e300, 1e300));
  wide(3, 3) = 2;  // not affine
  ASSERT_TRUE(KvInvertTransform(wide, inv));
  EXPECT_DOUBLE_EQ(inv(1, 1), 1e-300);
  EXPECT_EQ(inv(3, 3), 0.5);
  // The perspective matrix is not affine but invertible.
  KvTransform persp = KvTransform().Perspective(2, 1, 1, 11);
  ASSERT_TRUE(KvInvertTransform(persp, inv));
  ExpectRows(inv * persp, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, 1e-12);
}
