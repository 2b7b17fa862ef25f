// The bicubic patch mesh: basis matrices, patch counts, evaluation with
// steps, wrap and weights, normals, texture map, region and trimmer, Init's
// step warning and the rays through its engine.
#include <gtest/gtest.h>

#include <cmath>

#include "objects/parametric/bspline.h"
#include "objects/parametric/spline_basis.h"
#include "tests/objects/parametric/spline_test_util.h"

using kvobj::CollectingScene;
using kvobj::List;
using kvspline::Array;
using kvspline::Grid;
using kvspline::Point;

namespace {

// The uniform cubic B-spline weights of the four control values at s.
void BSplineWeights(double s, double w[4]) {
  const double r = 1.0 - s;
  w[0] = r * r * r / 6.0;
  w[1] = (3 * s * s * s - 6 * s * s + 4) / 6.0;
  w[2] = (-3 * s * s * s + 3 * s * s + 3 * s + 1) / 6.0;
  w[3] = s * s * s / 6.0;
}

// A mesh made by the factory from a grid, with extra parameters.
KvBSpline *Mesh(CollectingScene &cs, long nu, long nv, const std::vector<KvVector3> &points,
                std::initializer_list<KvArgType> extra = {}) {
  KvArgList args = List({"size", nu, nv, "points", Array(points)});
  for (const KvArgType &e : extra)
    args.Add(e);
  return cs.New<KvBSpline>("bspline", args);
}

std::vector<KvVector3> Plane(long nu, long nv) {
  return Grid(nu, nv, [](long a, long b) { return KvVector3(a, b, 0.1 * a * b - 0.2 * b * b); });
}

}  // namespace

TEST(SplineBasis, MatricesAndWhatEachInterpolates) {
  const double bezier[16] = {-1, 3, -3, 1, 3, -6, 3, 0, -3, 3, 0, 0, 1, 0, 0, 0};
  const double bspline[16] = {-1.0 / 6, 0.5, -0.5, 1.0 / 6, 0.5,     -1,      0.5,     0,
                              -0.5,     0,   0.5,  0,       1.0 / 6, 2.0 / 3, 1.0 / 6, 0};
  const double catmull[16] = {-0.5, 1.5, -1.5, 0.5, 1, -2.5, 2, -0.5, -0.5, 0, 0.5, 0, 0, 1, 0, 0};
  for (int k = 0; k < 16; k++) {
    EXPECT_EQ(bezier[k], KvBezierBasis().m[k]) << k;
    EXPECT_EQ(bspline[k], KvBSplineBasis().m[k]) << k;
    EXPECT_EQ(catmull[k], KvCatmullRomBasis().m[k]) << k;
  }
  // Hermite (p0, t0, p1, t1): value p0 at 0 and p1 at 1, slope t0 and t1.
  const KvMatrix4 h = KvHermiteBasis();
  auto value = [&](double s, const double g[4], bool slope) {
    const double S[4] = {slope ? 3 * s * s : s * s * s, slope ? 2 * s : s * s, slope ? 1 : s,
                         slope ? 0 : 1.0};
    double out = 0;
    for (int j = 0; j < 4; j++)
      for (int k = 0; k < 4; k++)
        out += S[k] * h(k, j) * g[j];
    return out;
  };
  const double g[4] = {2.0, -1.0, 5.0, 3.0};
  EXPECT_DOUBLE_EQ(2.0, value(0, g, false));
  EXPECT_DOUBLE_EQ(5.0, value(1, g, false));
  EXPECT_DOUBLE_EQ(-1.0, value(0, g, true));
  EXPECT_DOUBLE_EQ(3.0, value(1, g, true));
}

TEST(BSpline, PatchCountsAndWhatFits) {
  struct Case {
    long n, step;
    unsigned char wrap;
    long patches;
    bool fits;
  } cases[] = {
      {4, 1, 0, 1, true}, {7, 1, 0, 4, true},  {3, 1, 0, 0, false},   {5, 1, 1, 5, true},
      {3, 1, 1, 3, true}, {2, 1, 1, 2, false}, {7, 3, 0, 2, true},    {6, 3, 0, 1, true},
      {4, 3, 1, 2, true}, {6, 2, 0, 2, true},  {5, 2, 0, 1, true},    {3, 2, 0, 0, false},
      {4, 2, 1, 3, true}, {2, 2, 1, 2, false}, {-4, 1, 0, -3, false}, {0, 3, 1, 1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " step " << c.step << " wrap " << int(c.wrap));
    EXPECT_EQ(c.patches, KvBSplinePatchCount(c.n, c.step, c.wrap));
    EXPECT_EQ(c.fits, KvBSplineDirectionFits(c.n, c.step, c.wrap));
  }
  EXPECT_FALSE(KvBSplineDirectionFits(8, 4, 0));
  EXPECT_FALSE(KvBSplineDirectionFits(long(1) << 62, 1, 0));
}

TEST(BSpline, OnePatchOfSixteenPointsEndsAtSEqualOne) {
  CollectingScene cs;
  std::vector<KvVector3> points = Plane(4, 4);
  KvBSpline *mesh = Mesh(cs, 4, 4, points);
  ASSERT_NE(nullptr, mesh);
  mesh->Init();
  EXPECT_EQ(1, mesh->GetPatchesU());
  EXPECT_EQ(1, mesh->GetPatchesV());
  for (double u : {0.0, 0.3, 1.0})
    for (double v : {0.0, 0.6, 1.0}) {
      double a[4], b[4];
      BSplineWeights(u, a);
      BSplineWeights(v, b);
      KvVector3 expected(0, 0, 0);
      for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
          expected = expected + points[j + 4 * i] * (a[j] * b[i]);
      kvobj::ExpectNear(expected, Point(*mesh, u, v), 1e-13);
    }
  // B-splines reproduce the linear x = column: 1 + s.
  EXPECT_NEAR(2.0, Point(*mesh, 1.0, 0.5).x, 1e-13);
  EXPECT_NEAR(1.0, Point(*mesh, 0.0, 0.5).x, 1e-13);
}

TEST(BSpline, StepsAndWrapChooseTheControlColumns) {
  // Moving one control column changes exactly the patches that read it.
  auto moved = [](long nu, long column, std::initializer_list<KvArgType> extra, double u) {
    CollectingScene cs;
    std::vector<KvVector3> points = Plane(nu, 4);
    KvBSpline *base = Mesh(cs, nu, 4, points, extra);
    for (long b = 0; b < 4; b++)
      points[column + nu * b].z += 1.0;
    KvBSpline *other = Mesh(cs, nu, 4, points, extra);
    base->Init();
    other->Init();
    return std::fabs(Point(*base, u, 0.5).z - Point(*other, u, 0.5).z) > 1e-9;
  };
  // 7 x 4 Bezier points with step 3: columns 0-3 below u = 0.5, 3-6 from it.
  auto bezier = {KvArgType("basis"),
                 KvArgType(KvBezierBasis()),
                 KvArgType(KvBSplineBasis()),
                 KvArgType("step"),
                 KvArgType(3L),
                 KvArgType(1L)};
  EXPECT_TRUE(moved(7, 1, bezier, 0.25));
  EXPECT_FALSE(moved(7, 1, bezier, 0.75));
  EXPECT_FALSE(moved(7, 5, bezier, 0.25));
  EXPECT_TRUE(moved(7, 5, bezier, 0.75));
  EXPECT_FALSE(moved(7, 1, bezier, 0.5));
  {
    CollectingScene cs;
    KvBSpline *mesh = Mesh(cs, 7, 4, Plane(7, 4), bezier);
    mesh->Init();
    EXPECT_EQ(2, mesh->GetPatchesU());
    EXPECT_EQ(1, mesh->GetPatchesV());
  }
  // Wrapped, step 1, five columns: five patches, the last on 4, 0, 1, 2.
  auto wrapped = {KvArgType("wrap"), KvArgType(1L), KvArgType(0L)};
  {
    CollectingScene cs;
    KvBSpline *mesh = Mesh(cs, 5, 4, Plane(5, 4), wrapped);
    mesh->Init();
    EXPECT_EQ(5, mesh->GetPatchesU());
  }
  for (long column : {4, 0, 1, 2})
    EXPECT_TRUE(moved(5, column, wrapped, 0.9)) << column;
  EXPECT_FALSE(moved(5, 3, wrapped, 0.9));
}

TEST(BSpline, ParametersBeyondTheMeshExtendTheEndPatches) {
  CollectingScene cs;
  KvBSpline *mesh = Mesh(cs, 6, 4, Plane(6, 4));
  mesh->Init();
  ASSERT_EQ(3, mesh->GetPatchesU());
  // x reproduces 1 + u * 3 on the linear columns, also outside [0, 1].
  for (double u : {-2.0, -0.5, 1.5, 40.0})
    EXPECT_NEAR(1.0 + 3.0 * u, Point(*mesh, u, 0.5).x, 1e-9) << u;
  KvVector3 p = Point(*mesh, NAN, 0.5);
  EXPECT_TRUE(std::isnan(p.x));
}

TEST(BSpline, WeightsMakeTheMeshRational) {
  CollectingScene cs;
  std::vector<KvVector3> points = Plane(4, 4);
  std::vector<KvVector4> weighted = kvspline::Weighted(points);
  auto *plain = cs.New<KvBSpline>("bspline", List({"size", 4L, 4L, "points", Array(weighted)}));
  EXPECT_FALSE(plain->IsRational());
  weighted[5].w = 2.0;
  auto *mesh = cs.New<KvBSpline>("bspline", List({"size", 4L, 4L, "points", Array(weighted)}));
  EXPECT_TRUE(mesh->IsRational());
  mesh->Init();
  // The coordinates enter as stored; only the sum divides by the weights.
  const double u = 0.4, v = 0.7;
  double a[4], b[4];
  BSplineWeights(u, a);
  BSplineWeights(v, b);
  KvVector3 sum(0, 0, 0);
  double w = 0;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) {
      sum = sum + points[j + 4 * i] * (a[j] * b[i]);
      w += a[j] * b[i] * weighted[j + 4 * i].w;
    }
  kvobj::ExpectNear(sum * (1.0 / w), Point(*mesh, u, v), 1e-13);
}

TEST(BSpline, StepFourWarnsAtEveryInitAndLeavesNoEngine) {
  CollectingScene cs;
  KvBSpline *mesh = Mesh(cs, 8, 4, Plane(8, 4), {"step", 4L, 1L});
  EXPECT_TRUE(kvobj::messages.empty());
  testing::internal::CaptureStderr();
  mesh->Init();
  mesh->Init();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(2, kvspline::Count(err, "UStep value is out of range"));
  EXPECT_EQ(2, kvspline::Count(err, "KvBSpline::Init()"));
  EXPECT_EQ(2, kvspline::Count(err, "Error (KvWarning)"));
  EXPECT_EQ(nullptr, mesh->GetEngine());
  // Without an engine: a miss, an empty box, no overlap.
  KvNode node;
  EXPECT_FALSE(mesh->Intersect(KvRay(KvVector3(2, 1, 5), KvVector3(0, 0, -1)), node, 0, 1e9));
  KvVector3 lo, hi;
  mesh->BoundingBox(lo, hi);
  EXPECT_GT(lo.x, hi.x);
  EXPECT_FALSE(mesh->IntersectBox(KvVector3(-10, -10, -10), KvVector3(10, 10, 10)));
  EXPECT_FALSE(mesh->IntersectSphere(KvVector3(0, 0, 0), 100));

  // A good mesh has an engine; a later bad step takes it away again.
  KvBSpline *good = Mesh(cs, 4, 4, Plane(4, 4));
  good->Init();
  EXPECT_NE(nullptr, good->GetEngine());
  good->SetStep(1, 5);
  testing::internal::CaptureStderr();
  good->Init();
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(1, kvspline::Count(err, "VStep value is out of range"));
  EXPECT_EQ(nullptr, good->GetEngine());
  EXPECT_FALSE(good->Intersect(KvRay(KvVector3(1.5, 1.5, 5), KvVector3(0, 0, -1)), node, 0, 1e9));
}

TEST(BSpline, NormalsDerivativesAndTexture) {
  CollectingScene cs;
  // A flat mesh in z = 0, x along u and y along v.
  KvBSpline *mesh = Mesh(cs, 5, 5, Grid(5, 5, [](long a, long b) { return KvVector3(a, b, 0); }));
  mesh->Init();
  for (double u : {0.0, 0.1, 0.5, 0.9, 1.0})
    for (double v : {0.0, 0.2, 0.8, 1.0}) {
      KvVector3 n, du, dv;
      mesh->NParametrize(u, v, n);
      mesh->dUParametrize(u, v, du);
      mesh->dVParametrize(u, v, dv);
      EXPECT_GT(n.z, 0.0) << u << " " << v;
      EXPECT_NEAR(0.0, n.x, 1e-15);
      EXPECT_GT(du.x, 0.0);
      EXPECT_GT(dv.y, 0.0);
      // Differences over one step of 1e-6 on a mesh two units across.
      EXPECT_NEAR(2e-6, du.x, 1e-9);
    }
  KvNode node;
  mesh->Parametrize(0.3, 0.6, node);
  kvobj::ExpectNear(Point(*mesh, 0.3, 0.6), node.point, 0);
  kvobj::ExpectNear(node.point, node.geometricPoint, 0);
  EXPECT_GT(node.normal.z, 0.0);
  EXPECT_EQ(0.3, node.u);
  EXPECT_EQ(0.6, node.v);
  double s, t;
  mesh->tUVParametrize(0.3, 0.6, s, t);
  EXPECT_DOUBLE_EQ(0.3, s);
  EXPECT_DOUBLE_EQ(0.6, t);

  // A collapsed row (a pole at v = 0) still gives a normal through the
  // diagonal.
  KvBSpline *cone = Mesh(cs, 4, 4,
                         Grid(4, 4,
                              [](long a, long b) {
                                double r = b == 0 ? 0.0 : b;
                                return KvVector3(r * std::cos(a * 0.4), r * std::sin(a * 0.4), b);
                              }),
                         {"basis", KvBezierBasis(), KvBezierBasis(), "step", 3L, 3L});
  cone->Init();
  KvVector3 n;
  cone->NParametrize(0.5, 0.0, n);
  EXPECT_GT(n.SqLength(), 0.0);
}

TEST(BSpline, RegionTrimmerAndProjection) {
  CollectingScene cs;
  KvBSpline *mesh = Mesh(cs, 4, 4, Plane(4, 4), {"region", 0.25, 0.0, 0.75, 1.0});
  EXPECT_TRUE(mesh->IsContaining(0.25, 0.5));
  EXPECT_FALSE(mesh->IsContaining(0.2, 0.5));
  double u0, v0, u1, v1;
  mesh->BoundingBox(u0, v0, u1, v1);
  EXPECT_EQ(0.25, u0);
  EXPECT_EQ(0.75, u1);
  mesh->SetRegion(0.1, 0.2, 0.9, 0.8);
  mesh->BoundingBox(u0, v0, u1, v1);
  EXPECT_EQ(double(0.1f), u0);
  EXPECT_EQ(double(0.8f), v1);

  // The trimmer is asked only inside the region, border included; the
  // patch mesh keeps its region whatever the trimmer's box.
  auto *trim = new kvspline::BoxTrimmer(&cs.scene, 0.3, 0.3, 0.5, 0.5);
  mesh->SetTrimmer(trim);
  EXPECT_TRUE(mesh->IsContaining(0.4, 0.4));
  EXPECT_FALSE(mesh->IsContaining(0.6, 0.4));
  EXPECT_EQ(2, trim->asked);
  EXPECT_FALSE(mesh->IsContaining(0.95, 0.4));
  EXPECT_FALSE(mesh->IsContaining(0.1f, 0.2f));
  EXPECT_EQ(3, trim->asked);
  mesh->Init();
  mesh->BoundingBox(u0, v0, u1, v1);
  EXPECT_EQ(double(0.1f), u0);

  // One projected rectangle per control point and direction.
  kvobj::RecordingCamera camera;
  mesh->SetRegion(0.0, 0.0, 1.0, 0.5);
  mesh->Project(camera, mesh);
  ASSERT_EQ(16u, camera.patches.size());
  EXPECT_DOUBLE_EQ(0.125, camera.patches[1][0].y);
  EXPECT_DOUBLE_EQ(0.25, camera.patches[0][1].x);
  EXPECT_DOUBLE_EQ(0.125, camera.patches[0][3].y);
  EXPECT_EQ(mesh, camera.surfaces[0]);
  // An empty or inverted region projects nothing.
  mesh->SetRegion(0.5, 0.0, 0.5, 1.0);
  mesh->Project(camera, mesh);
  mesh->SetRegion(0.7, 0.0, 0.2, 1.0);
  mesh->Project(camera, mesh);
  EXPECT_EQ(16u, camera.patches.size());
}

TEST(BSpline, RaysMeetTheCurvedMeshWhereItIs) {
  CollectingScene cs;
  auto height = [](double x, double y) { return 0.3 * std::sin(x) * std::cos(0.7 * y); };
  KvBSpline *mesh =
      Mesh(cs, 8, 8, Grid(8, 8, [&](long a, long b) { return KvVector3(a, b, height(a, b)); }),
           {"tolerance", 0.002, 0.02, 0.05});
  mesh->Init();
  ASSERT_NE(nullptr, mesh->GetEngine());
  long hits = 0;
  for (double x = 1.2; x < 5.8; x += 0.37)
    for (double y = 1.1; y < 5.9; y += 0.41) {
      KvNode node;
      KvRay ray(KvVector3(x, y, 5), KvVector3(0, 0, -1));
      if (!mesh->Intersect(ray, node, 1e-6, 1e9))
        continue;
      hits++;
      EXPECT_EQ(mesh, node.object);
      // The hit lies on the surface at its (u, v), within the tessellation.
      KvVector3 p = Point(*mesh, node.u, node.v);
      EXPECT_NEAR(p.x, node.point.x, 0.02);
      EXPECT_NEAR(p.y, node.point.y, 0.02);
      EXPECT_NEAR(p.z, node.point.z, 0.02);
    }
  EXPECT_EQ(13 * 12, hits);
  KvVector3 lo, hi;
  mesh->BoundingBox(lo, hi);
  EXPECT_NEAR(1.0, lo.x, 0.01);
  EXPECT_NEAR(6.0, hi.x, 0.01);
}
