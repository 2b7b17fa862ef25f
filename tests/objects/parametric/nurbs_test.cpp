// The rational B-spline surface: default knots, spans through the surface,
// evaluation onto an exact cylinder, the domain and its clamping, the
// trimmer's box narrowing the region, and rays through the engine.
#include <gtest/gtest.h>

#include <cmath>

#include "objects/parametric/nurbs.h"
#include "tests/objects/parametric/spline_test_util.h"

using kvobj::CollectingScene;
using kvobj::List;
using kvspline::Array;
using kvspline::Grid;
using kvspline::Point;

namespace {

const double kHalfRoot2 = std::sqrt(0.5);

// The quarter cylinder of radius 1 from the x axis to the y axis, z from 0
// to 2: degree 2 along u with the weights 1, sqrt(1/2), 1 (coordinates
// given premultiplied by their weight), degree 1 along v.
KvArgList QuarterCylinder(std::initializer_list<KvArgType> extra = {}) {
  std::vector<KvVector4> points;
  for (double z : {0.0, 2.0}) {
    points.emplace_back(1, 0, z, 1);
    points.emplace_back(kHalfRoot2, kHalfRoot2, z * kHalfRoot2, kHalfRoot2);
    points.emplace_back(0, 1, z, 1);
  }
  KvArgList args =
      List({"size", 3L, 2L, "degree", 2L, 1L, "points", Array(points), "knots",
            Array(std::vector<double>{0, 0, 0, 1, 1, 1}), Array(std::vector<double>{0, 0, 1, 1})});
  for (const KvArgType &e : extra)
    args.Add(e);
  return args;
}

// A bicubic surface over 5 x 5 points with the clamped knots (0, 0, 0, 0,
// 0.5, 1, 1, 1, 1) scaled by span both ways.
KvArgList Clamped(double span, std::initializer_list<KvArgType> extra = {}) {
  std::vector<double> k = {0, 0, 0, 0, 0.5 * span, span, span, span, span};
  KvArgList args = List(
      {"size", 5L, 5L, "points",
       Array(Grid(5, 5, [](long a, long b) { return KvVector3(a, b, 0.2 * a * a - 0.1 * b); })),
       "knots", Array(k), Array(k)});
  for (const KvArgType &e : extra)
    args.Add(e);
  return args;
}

}  // namespace

TEST(NURBS, DefaultKnotVector) {
  double knots[8] = {};
  KvDefaultKnotVector(5, 2, knots);
  const double expected[8] = {0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1};
  for (int k = 0; k < 8; k++)
    EXPECT_DOUBLE_EQ(expected[k], knots[k]) << k;
  // Where the two ends meet (n <= p) the ones win.
  double small[5] = {9, 9, 9, 9, 9};
  KvDefaultKnotVector(2, 2, small);
  const double meet[5] = {0, 0, 1, 1, 1};
  for (int k = 0; k < 5; k++)
    EXPECT_EQ(meet[k], small[k]) << k;
  KvDefaultKnotVector(-1, 2, small);
  EXPECT_EQ(0.0, small[0]);
}

TEST(NURBS, SpansAndBasisThroughTheSurface) {
  CollectingScene cs;
  // Degree 1 over (0, 0, 0.5, 1, 1), three points along u.
  auto *linear = cs.New<KvNURBS>(
      "nurbs",
      List({"size", 3L, 2L, "degree", 1L, 1L, "points",
            Array(Grid(3, 2, [](long a, long b) { return KvVector3(a, b, 0); })), "knots",
            Array(std::vector<double>{0, 0, 0.5, 1, 1}), Array(std::vector<double>{0, 0, 1, 1})}));
  ASSERT_TRUE(linear->IsUsable());
  EXPECT_EQ(2, linear->UFindSpan(0.5));
  EXPECT_EQ(1, linear->UFindSpan(0.25));
  auto *cubic = cs.New<KvNURBS>("nurbs", Clamped(1.0));
  ASSERT_TRUE(cubic->IsUsable());
  EXPECT_EQ(3, cubic->UFindSpan(0.2));
  EXPECT_EQ(4, cubic->UFindSpan(0.5));
  EXPECT_EQ(4, cubic->UFindSpan(1.0));
  double n[4];
  cubic->VBasisFuns(cubic->VFindSpan(0.7), 0.7, n);
  EXPECT_NEAR(1.0, n[0] + n[1] + n[2] + n[3], 1e-15);
  // Linear x along the control columns: degree 1 interpolates them.
  EXPECT_NEAR(1.0, Point(*linear, 0.5, 0.3).x, 1e-15);
  EXPECT_NEAR(0.5, Point(*linear, 0.25, 0.3).x, 1e-15);
}

TEST(NURBS, RationalQuarterCylinderIsExact) {
  CollectingScene cs;
  auto *cylinder = cs.New<KvNURBS>("nurbs", QuarterCylinder());
  ASSERT_TRUE(cylinder->IsRational());
  for (double u = 0.0; u <= 1.0; u += 0.0625)
    for (double v : {0.0, 0.3, 1.0}) {
      KvVector3 p = Point(*cylinder, u, v);
      EXPECT_NEAR(1.0, std::hypot(p.x, p.y), 1e-12) << u;
      EXPECT_NEAR(2.0 * v, p.z, 1e-12);
    }
  kvobj::ExpectNear(KvVector3(1, 0, 0), Point(*cylinder, 0, 0), 1e-15);
  kvobj::ExpectNear(KvVector3(kHalfRoot2, kHalfRoot2, 2), Point(*cylinder, 0.5, 1), 1e-15);
  // The normal points away from the axis: dP/du runs round towards y, dP/dv
  // up.
  for (double u : {0.1, 0.5, 0.9}) {
    KvVector3 n, p = Point(*cylinder, u, 0.5);
    cylinder->NParametrize(u, 0.5, n);
    EXPECT_GT(Dot(n, KvVector3(p.x, p.y, 0)), 0.0) << u;
  }
}

TEST(NURBS, DomainClampsFromAboveOnlyAndMapsTexture) {
  CollectingScene cs;
  auto *surface = cs.New<KvNURBS>("nurbs", Clamped(2.0));
  // Above the last knot: the edge of the surface.
  kvobj::ExpectNear(Point(*surface, 2.0, 1.0), Point(*surface, 7.5, 1.0), 0);
  kvobj::ExpectNear(Point(*surface, 1.0, 2.0), Point(*surface, 1.0, 3.0), 0);
  // Below the first: the first span's polynomial, continued.
  KvVector3 below = Point(*surface, -0.5, 1.0), edge = Point(*surface, 0.0, 1.0);
  EXPECT_LT(below.x, edge.x - 0.1);
  // The texture spans the whole knot domain.
  double s, t;
  surface->tUVParametrize(2.0, 1.0, s, t);
  EXPECT_DOUBLE_EQ(1.0, s);
  EXPECT_DOUBLE_EQ(0.5, t);
  surface->tUVParametrize(0.5, 0.0, s, t);
  EXPECT_DOUBLE_EQ(0.25, s);
  // The default region stays in knot units: only [0, 1] x [0, 1] is made.
  surface->Init();
  KvVector3 lo, hi;
  surface->BoundingBox(lo, hi);
  KvVector3 far = Point(*surface, 1.0, 1.0);
  EXPECT_NEAR(far.x, hi.x, 1e-5);
  EXPECT_NEAR(far.y, hi.y, 1e-5);
  EXPECT_LT(hi.x, Point(*surface, 2.0, 2.0).x - 1.0);
}

// The default region is (0, 0)-(1, 1) in knot values: a surface whose
// knots run outside it, made without a region, warns once naming its range.
TEST(NURBS, DefaultRegionShortOfTheKnotsWarnsOnce) {
  const std::vector<double> shifted = {-1, -1, -1, -1, -0.5, 0.5, 0.5, 0.5, 0.5};
  const char *const wide =
      "\"region\" left at (0, 0)-(1, 1) draws part of the knot range (0, 0)-(2, 2): give "
      "\"region\" that range to draw the whole surface";
  struct Case {
    const char *what;
    KvArgList list;
    const char *warning;  // null: none
  };
  const Case cases[] = {
      {"knots within 0 to 1", Clamped(1.0), nullptr},
      {"knots to 2", Clamped(2.0), wide},
      {"knots to 2, caching off", Clamped(2.0, {"caching", 0L}), wide},
      {"knots to 2, region given", Clamped(2.0, {"region", 0.0, 0.0, 2.0, 2.0}), nullptr},
      {"knots to 2, a smaller region given", Clamped(2.0, {"region", 0.0, 0.0, 1.0, 1.0}),
       nullptr},
      {"knots from -1 along v",
       List({"size", 5L, 5L, "points",
             Array(Grid(5, 5, [](long a, long b) { return KvVector3(a, b, 0); })), "knots",
             Array(std::vector<double>{0, 0, 0, 0, 0.5, 1, 1, 1, 1}), Array(shifted)}),
       "\"region\" left at (0, 0)-(1, 1) draws part of the knot range (0, -1)-(1, 0.5): give "
       "\"region\" that range to draw the whole surface"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CollectingScene cs;
    cs.scene.SetErrorHandler(kvtest::Record);
    kvtest::reports.clear();
    auto *surface = cs.New<KvNURBS>("nurbs", c.list);
    ASSERT_TRUE(surface->IsUsable());
    surface->Init();
    surface->Init();
    if (c.warning) {
      ASSERT_EQ(1u, kvtest::reports.size());
      EXPECT_EQ(c.warning, kvtest::reports[0].message);
      EXPECT_EQ("KvNURBSFactory::Create()", kvtest::reports[0].location);
      EXPECT_EQ(0, kvtest::reports[0].level);
    } else {
      EXPECT_TRUE(kvtest::reports.empty());
    }
  }
  // A surface that cannot be drawn has nothing to warn about.
  CollectingScene cs;
  cs.New<KvNURBS>("nurbs", Clamped(2.0, {"size", 4L, 5L}));
  for (const std::string &m : kvobj::messages)
    EXPECT_EQ(std::string::npos, m.find("region")) << m;
}

TEST(NURBS, TrimmerBoxNarrowsTheRegion) {
  struct Case {
    double region[4], box[4];
    bool hasBox;
    double expected[4];
  } cases[] = {
      {{0, 0, 1, 1}, {0.2, 0.1, 0.9, 1.5}, true, {0.2, 0.1, 0.9, 1}},
      {{0.2, 0, 1, 1}, {0, 0.1, 0.8, 1.5}, true, {0.2, 0.1, 0.8, 1}},
      {{0, 0, 1, 1}, {0.2, 0.1, 0.9, 0.5}, false, {0, 0, 1, 1}},
  };
  for (const Case &c : cases) {
    CollectingScene cs;
    auto *trim =
        new kvspline::BoxTrimmer(&cs.scene, c.box[0], c.box[1], c.box[2], c.box[3], c.hasBox);
    auto *surface = cs.New<KvNURBS>(
        "nurbs", Clamped(1.0, {"region", c.region[0], c.region[1], c.region[2], c.region[3]}));
    surface->SetTrimmer(trim);
    surface->Init();
    surface->Init();
    double r[4];
    surface->BoundingBox(r[0], r[1], r[2], r[3]);
    for (int k = 0; k < 4; k++)
      EXPECT_EQ(double(float(c.expected[k])), r[k]) << k;
  }
}

TEST(NURBS, RaysMeetTheQuarterCylinderThroughTheEngine) {
  for (long caching : {0L, 1L}) {
    SCOPED_TRACE(caching);
    CollectingScene cs;
    auto *cylinder = cs.New<KvNURBS>("nurbs", QuarterCylinder({"caching", caching}));
    cylinder->Init();
    ASSERT_NE(nullptr, cylinder->GetEngine());
    EXPECT_EQ(caching ? static_cast<KvObject *>(cylinder->GetCachingEngine())
                      : static_cast<KvObject *>(cylinder->GetEagerEngine()),
              cylinder->GetEngine());
    long hits = 0;
    for (double angle = 0.05; angle < 1.55; angle += 0.1)
      for (double z = 0.1; z < 2.0; z += 0.3) {
        KvVector3 out(3 * std::cos(angle), 3 * std::sin(angle), z);
        KvRay ray(out, KvVector3(-std::cos(angle), -std::sin(angle), 0));
        KvNode node;
        if (!cylinder->Intersect(ray, node, 1e-6, 1e9))
          continue;
        hits++;
        // A flat piece departs from the arc by less than the curvature
        // setting (0.02) times its chord, here at most 0.16.
        EXPECT_NEAR(2.0, node.distance, 0.0032);
        EXPECT_NEAR(1.0, std::hypot(node.point.x, node.point.y), 0.0032);
        EXPECT_EQ(cylinder, node.object);
        KvVector3 p = Point(*cylinder, node.u, node.v);
        EXPECT_NEAR(0.0, (p - node.point).Length(), 5e-3);
      }
    EXPECT_EQ(15 * 7, hits);
  }
}

TEST(NURBS, ASurfaceThatCannotBeEvaluatedHasNoEngine) {
  CollectingScene cs;
  KvNURBS *surface = new KvNURBS(&cs.scene);
  surface->Init();
  EXPECT_EQ(nullptr, surface->GetEngine());
  kvobj::ExpectNear(KvVector3(0, 0, 0), Point(*surface, 0.5, 0.5), 0);
  // A good surface loses its engine when its sizes change under it.
  auto *good = cs.New<KvNURBS>("nurbs", Clamped(1.0));
  good->Init();
  EXPECT_NE(nullptr, good->GetEngine());
  good->SetSize(6, 5);
  EXPECT_FALSE(good->IsUsable());
  EXPECT_EQ(nullptr, good->GetEngine());
  good->Init();
  KvNode node;
  EXPECT_FALSE(good->Intersect(KvRay(KvVector3(2, 2, 5), KvVector3(0, 0, -1)), node, 0, 1e9));
}

TEST(NURBS, KnotsWithoutASpanStayHarmless) {
  // Equal knots leave every span empty: the basis divides by zero and the
  // points are not numbers, which both engines must take.
  for (long caching : {0L, 1L}) {
    CollectingScene cs;
    std::vector<double> flat(8, 0.5);
    long h = cs.scene.NewObject(
        "nurbs", List({"size", 4L, 4L, "caching", caching, "points",
                       Array(Grid(4, 4, [](long a, long b) { return KvVector3(a, b, 0); })),
                       "knots", Array(flat), Array(flat)}));
    cs.scene.AddObject(h);
    cs.scene.Initialize();
    KvRay ray(KvVector3(0.5, 0.5, 5), KvVector3(0, 0, -1));
    KvNode node;
    cs.scene.Trace(ray, node, 1e-6, 1e9);
    KvVector3 lo, hi;
    cs.scene.GetObject(h)->BoundingBox(lo, hi);
  }
}
