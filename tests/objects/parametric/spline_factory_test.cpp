// The "bspline" and "nurbs" factories: the reports of each list, the
// settings they store, and the lists they refuse so that nothing is read
// past an array.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "objects/parametric/bspline.h"
#include "objects/parametric/nurbs.h"
#include "objects/parametric/spline_basis.h"
#include "tests/objects/parametric/spline_test_util.h"

using kvobj::CollectingScene;
using kvobj::List;
using kvspline::Array;
using kvspline::Grid;

namespace {

std::vector<KvVector3> Points(long n) {
  return Grid(n, 1, [](long a, long) { return KvVector3(a, 0.5 * a, 0); });
}

// n homogeneous points of weight 1 but the one at `at`, of weight w.
std::vector<KvVector4> Weighted(long n, long at, double w) {
  std::vector<KvVector4> p;
  for (const KvVector3 &q : Points(n))
    p.push_back(KvVector4(q.x, q.y, q.z, 1.0));
  p[at] = KvVector4(p[at].x * w, p[at].y * w, p[at].z * w, w);
  return p;
}

const std::vector<double> kCubic = {0, 0, 0, 0, 1, 1, 1, 1};

// A list of a 4 x 4 surface followed by the extra entries.
KvArgList Square(std::initializer_list<KvArgType> extra, bool knots = false) {
  KvArgList args = List({"size", 4L, 4L, "points", Array(Points(16))});
  if (knots) {
    args.Add("knots");
    args.Add(Array(kCubic));
    args.Add(Array(kCubic));
  }
  for (const KvArgType &e : extra)
    args.Add(e);
  return args;
}

}  // namespace

TEST(SplineFactories, ReportsOfEachList) {
  const std::string id = "wrong type for parameter id";
  struct Case {
    const char *type;
    KvArgList args;
    std::vector<std::string> messages;
  } cases[] = {
      {"bspline", List({}), {"zero dimensional field"}},
      {"nurbs",
       List({}),
       {"zero dimensional field", "wrong knots array size for the u parameter",
        "wrong knots array size for the v parameter"}},
      {"bspline", Square({}), {}},
      {"nurbs", Square({}, true), {}},
      {"bspline", List({"size", 4L, 4L, "points", Array(Points(15))}), {"wrong points array size"}},
      {"nurbs",
       Square({"degree", 2L, 2L}, true),
       {"wrong knots array size for the u parameter",
        "wrong knots array size for the v parameter"}},
      {"bspline",
       Square({"step", 3L, "x"}),
       {"wrong types for \"step\" parameter", id, "unknown parameter x\n"}},
      {"nurbs", Square({"step", 1L, 1L}, true), {"unknown parameter step\n", id, id}},
      {"bspline", Square({"curvature"}), {"wrong type for \"curvature\" parameter"}},
      {"bspline", Square({"uniform", 0.5}), {"wrong type for \"uniform\" parameter", id}},
      {"bspline", Square({"wrap", 1L}), {"wrong types for \"wrap\" parameter", id}},
      {"bspline",
       Square({"basis", KvBezierBasis(), 2L}),
       {"wrong types for \"basis\" parameter", id, id}},
      {"bspline", Square({"points", 4L}), {"wrong type for \"points\" parameter", id}},
      {"bspline",
       Square({"texture", KvArgType(3, std::vector<KvVector2>(3).data())}),
       {"wrong array size for \"texture\" parameter"}},
      {"nurbs",
       Square({"region", KvArgType(1, std::vector<KvVector2>(1).data())}, true),
       {"wrong array size for \"region\" parameter"}},
      {"nurbs",
       Square({"region", 0.1, 0.2, 0.9}, true),
       {"wrong type for \"region\" parameter", id, id, id}},
      {"nurbs",
       Square({"knots", Array(kCubic)}, true),
       {"wrong types for \"knots\" parameter", id}},
      {"nurbs",
       Square({"caching", "on"}, true),
       {"wrong type for \"caching\" parameter", "unknown parameter on\n"}},
      {"bspline", Square({"trimmer", 3L}), {"bad trimmer handle 3 for \"trimmer\" parameter"}},
      {"bspline", Square({"size", 4.0, 4L}), {"wrong types for \"size\" parameter", id, id}},
      // Meshes whose patches would read outside their points.
      {"bspline",
       List({"size", 3L, 4L, "points", Array(Points(12))}),
       {"too few points for a patch along u"}},
      {"bspline",
       List({"size", 4L, 2L, "wrap", 0L, 1L, "points", Array(Points(8))}),
       {"too few points for a patch along v"}},
      // Degrees and knots the span search and basis cannot take.
      {"nurbs",
       List({"size", 65L, 1L, "degree", 64L, 0L, "points", Array(Points(65)), "knots",
             Array(std::vector<double>(130, 0.0)), Array(std::vector<double>{0, 1})}),
       {"degree out of range for the u parameter"}},
      {"nurbs",
       List({"size", 2L, 2L, "degree", -1L, 1L, "points", Array(Points(4)), "knots",
             Array(std::vector<double>{0, 1}), Array(std::vector<double>{0, 0, 1, 1})}),
       {"degree out of range for the u parameter"}},
      {"nurbs",
       List({"size", 3L, 4L, "points", Array(Points(12)), "knots",
             Array(std::vector<double>{0, 0, 0, 0, 1, 1, 1}), Array(kCubic)}),
       {"too few points for the degree of the u parameter"}},
      {"nurbs",
       Square({"knots", Array(kCubic), Array(std::vector<double>{0, 0, 0, 0.6, 0.5, 1, 1, 1})}),
       {"decreasing knots for the v parameter"}},
      // Weights through which a rational surface goes to infinity.
      {"bspline",
       List({"size", 4L, 4L, "points", Array(Weighted(16, 5, 0.0))}),
       {"non-positive weight in \"points\" parameter"}},
      {"nurbs",
       Square({"points", Array(Weighted(16, 15, -0.5))}, true),
       {"non-positive weight in \"points\" parameter"}},
      // A weight past the points used is never read.
      {"bspline",
       List({"size", 4L, 4L, "points", Array(Weighted(17, 16, 0.0))}),
       {"wrong points array size"}},
      // Knots whose parameter range is a single value.
      {"nurbs",
       Square({"knots", Array(std::vector<double>(8, 0.5)), Array(kCubic)}),
       {"no knot span of non-zero length for the u parameter"}},
      {"nurbs",
       Square({"knots", Array(kCubic), Array(std::vector<double>{0, 0, 0, 1, 1, 1, 1, 2})}),
       {"no knot span of non-zero length for the v parameter"}},
      // Sizes whose product or knot count would wrap in 32 bits.
      {"bspline",
       List({"size", 2147483647L, 2147483647L, "points", Array(Points(16))}),
       {"wrong points array size"}},
      {"bspline",
       List({"size", 65536L, 65536L, "points", Array(Points(16))}),
       {"wrong points array size"}},
      {"nurbs",
       List({"size", 4L, 4L, "degree", LONG_MAX, 3L, "points", Array(Points(16)), "knots",
             Array(kCubic), Array(kCubic)}),
       {"wrong knots array size for the u parameter", "degree out of range for the u parameter"}},
  };
  for (Case &c : cases) {
    CollectingScene cs;
    SCOPED_TRACE(testing::Message() << c.type << " case " << (&c - cases));
    long handle = cs.scene.NewObject(c.type, c.args);
    EXPECT_GE(handle, 0);
    EXPECT_EQ(c.messages, kvobj::messages);
    for (const std::string &where : kvobj::locations)
      EXPECT_EQ(std::string(c.type) == "nurbs" ? "KvNURBSFactory::Create()"
                                               : "KvBSplineFactory::Create()",
                where);
    // Whatever was refused, preparing and tracing stays inside the arrays.
    cs.scene.AddObject(handle);
    cs.scene.Initialize();
    KvRay ray(KvVector3(1, 0.5, 5), KvVector3(0, 0, -1));
    KvNode node;
    cs.scene.Trace(ray, node, 1e-6, 1e9);
  }
}

TEST(SplineFactories, RefusedWeightsAndKnotRangesLeaveASurfaceThatShowsNothing) {
  CollectingScene cs;
  // Weight 1 everywhere is seen; a zero weight or a single-valued knot
  // range leaves the surface unusable.
  EXPECT_TRUE(
      cs.New<KvNURBS>("nurbs", Square({"points", Array(Weighted(16, 3, 1.0))}, true))->IsUsable());
  EXPECT_FALSE(
      cs.New<KvNURBS>("nurbs", Square({"points", Array(Weighted(16, 3, 0.0))}, true))->IsUsable());
  KvNURBS *flat = cs.New<KvNURBS>(
      "nurbs", Square({"knots", Array(kCubic), Array(std::vector<double>(8, 2.0))}));
  EXPECT_FALSE(flat->IsUsable());
  // Set directly, such knots are not used either.
  flat->SetKnots(kCubic.data(), kCubic.data());
  EXPECT_TRUE(flat->IsUsable());
  std::vector<double> single(8, 1.0);
  flat->SetKnots(kCubic.data(), single.data());
  EXPECT_FALSE(flat->IsUsable());
}

TEST(SplineFactories, SettingsReachTheSurface) {
  CollectingScene cs;
  cs.scene.SetErrorHandler(kvtest::Record);
  kvtest::reports.clear();
  auto *old = cs.New<KvBSpline>("bspline", Square({"tolerance", 0.01}));
  ASSERT_EQ(1u, kvtest::reports.size());
  EXPECT_EQ("old \"tolerance\" parameter prototype: remapped", kvtest::reports[0].message);
  EXPECT_EQ(0, kvtest::reports[0].level);
  cs.scene.SetErrorHandler(kvobj::Collect);
  EXPECT_DOUBLE_EQ(0.01, old->GetTolerance(0));
  EXPECT_DOUBLE_EQ(0.04, old->GetTolerance(1));
  EXPECT_DOUBLE_EQ(0.05, old->GetTolerance(2));
  kvobj::messages.clear();
  auto *nurbs = cs.New<KvNURBS>(
      "nurbs", Square({"tolerance", 0.01, 0.2, 0.03, "curvature", 0.3, "subdivision", 2L, 5L,
                       "uniform", 7L, "caching", 1L, "degree", 3L, 3L},
                      true));
  EXPECT_TRUE(kvobj::messages.empty());
  EXPECT_DOUBLE_EQ(0.2, nurbs->GetTolerance(1));
  EXPECT_DOUBLE_EQ(0.03, nurbs->GetTolerance(2));
  EXPECT_DOUBLE_EQ(0.3, nurbs->GetCurvature());
  EXPECT_EQ(2, nurbs->GetMinDepth());
  EXPECT_EQ(5, nurbs->GetMaxDepth());
  EXPECT_EQ(1, nurbs->GetUniform());
  EXPECT_EQ(1, nurbs->GetCaching());
  EXPECT_TRUE(nurbs->IsUsable());

  struct Wrap {
    long u, v;
    unsigned char wu, wv;
  } wraps[] = {{1, 0, 1, 0}, {256, 1, 0, 1}, {257, 2, 1, 2}};
  for (const Wrap &w : wraps) {
    auto *mesh = cs.New<KvBSpline>("bspline", Square({"wrap", w.u, w.v, "step", 1L, 3L}));
    EXPECT_EQ(w.wu, mesh->GetWrapU());
    EXPECT_EQ(w.wv, mesh->GetWrapV());
    EXPECT_EQ(3, mesh->GetStepV());
  }

  // The three forms of "region" and of "texture" agree.
  const KvVector2 corners[4] = {KvVector2(0, 0.5), KvVector2(2, 0.5), KvVector2(0, 1.5),
                                KvVector2(2, 1.5)};
  const KvArgList regions[] = {
      Square({"region", 0.1, 0.2, 0.9, 0.8, "texture", 0.0, 0.5, 2.0, 0.5, 0.0, 1.5, 2.0, 1.5}),
      Square({"region", KvVector2(0.1, 0.2), KvVector2(0.9, 0.8), "texture", corners[0], corners[1],
              corners[2], corners[3]}),
      Square({"region", KvArgType(2, std::vector<KvVector2>{{0.1, 0.2}, {0.9, 0.8}}.data()),
              "texture", KvArgType(4, corners)}),
  };
  for (const KvArgList &list : regions) {
    auto *mesh = cs.New<KvBSpline>("bspline", list);
    double r[4];
    mesh->BoundingBox(r[0], r[1], r[2], r[3]);
    EXPECT_EQ(double(0.1f), r[0]);
    EXPECT_EQ(double(0.8f), r[3]);
    double s, t;
    mesh->tUVParametrize(0.5, 0.5, s, t);
    EXPECT_DOUBLE_EQ(1.0, s);
    EXPECT_DOUBLE_EQ(1.0, t);
  }

  // With both kinds of "points" the vector4 array is used.
  std::vector<KvVector4> weighted = kvspline::Weighted(Points(16), 2.0);
  weighted[0].x = 7.0;
  auto *both = cs.New<KvBSpline>(
      "bspline", List({"size", 4L, 4L, "points", Array(weighted), "points", Array(Points(16))}));
  ASSERT_TRUE(both->HasPoints());
  EXPECT_EQ(7.0, both->GetPoints()[0].x);
  EXPECT_TRUE(both->IsRational());
}

TEST(SplineFactories, RefusedListsKeepNoPoints) {
  CollectingScene cs;
  // Too few points: none are copied, and the surface never gets an engine.
  auto *few = cs.New<KvBSpline>("bspline", List({"size", 4L, 4L, "points", Array(Points(15))}));
  EXPECT_FALSE(few->HasPoints());
  few->Init();
  EXPECT_EQ(nullptr, few->GetEngine());
  // More points than the sizes need: the first size u x size v are used.
  auto *many = cs.New<KvBSpline>("bspline", List({"size", 4L, 4L, "points", Array(Points(20))}));
  EXPECT_TRUE(many->HasPoints());
  many->Init();
  EXPECT_NE(nullptr, many->GetEngine());
  auto *huge = cs.New<KvBSpline>(
      "bspline", List({"size", 2147483647L, 2147483647L, "points", Array(Points(16))}));
  EXPECT_FALSE(huge->HasPoints());
  EXPECT_EQ(2147483647L, huge->GetSizeU());
  auto *degree64 = cs.New<KvNURBS>(
      "nurbs", List({"size", 65L, 1L, "degree", 64L, 0L, "points", Array(Points(65)), "knots",
                     Array(std::vector<double>(130, 0.0)), Array(std::vector<double>{0, 1})}));
  EXPECT_FALSE(degree64->IsUsable());
  degree64->Init();
  EXPECT_EQ(nullptr, degree64->GetEngine());
  // A short knot array is not copied at all.
  auto *shortKnots = cs.New<KvNURBS>(
      "nurbs", Square({"knots", Array(std::vector<double>{0, 0, 1}), Array(kCubic)}));
  EXPECT_EQ(nullptr, shortKnots->GetKnotsU());
  EXPECT_EQ(nullptr, shortKnots->GetKnotsV());
  // Degree 63 is the most the scratch takes.
  std::vector<double> knots(128, 0.0);
  for (int k = 64; k < 128; k++)
    knots[k] = 1.0;
  auto *degree63 = cs.New<KvNURBS>(
      "nurbs", List({"size", 64L, 1L, "degree", 63L, 0L, "points", Array(Points(64)), "knots",
                     Array(knots), Array(std::vector<double>{0, 1})}));
  EXPECT_TRUE(degree63->IsUsable());
  EXPECT_NEAR(31.5, kvspline::Point(*degree63, 0.5, 0.5).x, 1e-9);
}

TEST(SplineFactories, NonFiniteBasisIsRefused) {
  CollectingScene cs;
  KvMatrix4 bad = KvBezierBasis();
  bad.m[5] = NAN;
  EXPECT_EQ(-1, cs.scene.NewObject("bspline", Square({"basis", bad, KvBezierBasis()})));
  ASSERT_EQ(1u, kvobj::messages.size());
  EXPECT_EQ("non-finite value for \"basis\" parameter", kvobj::messages[0]);
}
