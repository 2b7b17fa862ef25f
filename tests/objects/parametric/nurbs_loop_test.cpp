#include "objects/parametric/nurbs_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "trim_fixtures.h"

using kvtest::Polygon;
using kvtest::ReadyLoop;
using kvtest::Segment;
using kvtest::Square;

namespace {

// Even-odd rule on the polygon through the points.
bool EvenOdd(const std::vector<KvVector2> &p, double u, double v) {
  bool in = false;
  for (size_t k = 0, j = p.size() - 1; k < p.size(); j = k++)
    if ((p[k].y > v) != (p[j].y > v) &&
        u < (p[j].x - p[k].x) * (v - p[k].y) / (p[j].y - p[k].y) + p[k].x)
      in = !in;
  return in;
}

double DistanceToEdges(const std::vector<KvVector2> &p, double u, double v) {
  double best = 1e30;
  for (size_t k = 0; k < p.size(); ++k) {
    const KvVector2 a = p[k], b = p[(k + 1) % p.size()], q(u, v);
    const KvVector2 ab = b - a;
    double t = ((q.x - a.x) * ab.x + (q.y - a.y) * ab.y) / ab.SqLength();
    t = std::min(1.0, std::max(0.0, t));
    best = std::min(best, (a + ab * t - q).Length());
  }
  return best;
}

double SignedArea(const std::vector<KvVector2> &p) {
  double a = 0.0;
  for (size_t k = 0; k < p.size(); ++k) {
    const KvVector2 &s = p[k], &e = p[(k + 1) % p.size()];
    a += s.x * e.y - s.y * e.x;
  }
  return a;
}

// A star-shaped polygon: n corners at increasing angles around c with
// random radii; simple in either direction.
std::vector<KvVector2> Star(std::mt19937 &rng, long n, KvVector2 c, bool cw) {
  std::uniform_real_distribution<double> radius(0.2, 1.0), jitter(0.1, 0.9);
  std::vector<KvVector2> p;
  for (long k = 0; k < n; ++k) {
    const double a = 2 * M_PI * (double(k) + jitter(rng)) / double(n);
    const double r = radius(rng);
    p.push_back(KvVector2(c.x + r * std::cos(a), c.y + r * std::sin(a)));
  }
  if (cw)
    std::reverse(p.begin(), p.end());
  return p;
}

}  // namespace

TEST(NurbsLoop, UnitSquareInEveryOrderAndDirection) {
  const KvVector2 A(0, 0), B(1, 0), C(1, 1), D(0, 1);
  struct Case {
    const char *what;
    std::vector<Segment> segments;
    bool ccw;
  } cases[] = {
      {"counter-clockwise", Square(0, 0, 1, 1), true},
      {"clockwise", Square(0, 0, 1, 1, true), false},
      // Bottom, top, left, right; top and left run the other way.
      {"out of order", {{A, B}, {D, C}, {A, D}, {B, C}}, true},
      {"every curve reversed", {{B, A}, {C, B}, {D, C}, {A, D}}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    KvScene scene(1024);
    KvNURBSLoop *loop = ReadyLoop(scene, c.segments);
    ASSERT_TRUE(loop);
    EXPECT_EQ(c.ccw ? 0 : 1, loop->GetOrientation());
    EXPECT_EQ(c.ccw ? 1 : 0, loop->HasBoundingBox());
    EXPECT_EQ(c.ccw ? 1 : 0, loop->IsContaining(0.5, 0.5));
    EXPECT_EQ(c.ccw ? 0 : 1, loop->IsContaining(1.05, 0.5));
    EXPECT_EQ(c.ccw ? 0 : 1, loop->IsContaining(1.5, 0.5));
    double u0, v0, u1, v1;
    loop->BoundingBox(u0, v0, u1, v1);
    EXPECT_NEAR(-0.1, u0, 1e-12);
    EXPECT_NEAR(-0.1, v0, 1e-12);
    EXPECT_NEAR(1.1, u1, 1e-12);
    EXPECT_NEAR(1.1, v1, 1e-12);
  }
}

TEST(NurbsLoop, GapsAboveAMillionthAreAnOpenLoop) {
  auto withGap = [](double gap) {
    return std::vector<Segment>{
        {{0, 0}, {1, 0}}, {{1, gap}, {1, 1}}, {{1, 1}, {0, 1}}, {{0, 1}, {0, 0}}};
  };
  {
    KvScene scene(1024);
    KvNURBSLoop *loop = ReadyLoop(scene, withGap(5e-7));
    EXPECT_EQ(1, loop->IsContaining(0.5, 0.5));
  }
  EXPECT_EXIT(
      {
        KvScene scene(1024);
        ReadyLoop(scene, withGap(2e-6));
      },
      testing::ExitedWithCode(1), "KvNURBSLoop::Init\\(\\)\nopen loop");
}

TEST(NurbsLoop, FlatPolylinesAreRefused) {
  // Points that share one v, one u or one line enclose nothing and give no
  // grid.
  const std::vector<Segment> flat[] = {
      {{{0, 0}, {1, 0}}, {{1, 0}, {0, 0}}},
      {{{0.5, 0}, {0.5, 1}}, {{0.5, 1}, {0.5, 0}}},
      {{{0, 0}, {1, 1}}, {{1, 1}, {0, 0}}},
  };
  for (const auto &segments : flat)
    EXPECT_EXIT(
        {
          KvScene scene(1024);
          ReadyLoop(scene, segments);
        },
        testing::ExitedWithCode(1), "degenerate loop");
}

TEST(NurbsLoop, StraightCurveFlattensIntoEqualPieces) {
  KvNURBSCurve line;
  line.count = 2;
  line.degree = 1;
  const KvVector2 ends[2] = {{0, 0}, {1, 0}};
  line.SetPoints(ends);
  const double knots[4] = {0, 0, 1, 1};
  line.SetKnots(knots);
  struct Case {
    unsigned char reversed;
    double tolerance;
    std::vector<double> xs;
  } cases[] = {{0, 0.3, {0.25, 0.5, 0.75, 1.0}}, {1, 0.3, {0.75, 0.5, 0.25, 0.0}}};
  for (const Case &c : cases) {
    KvInstanceArray<KvVector2> points;
    ASSERT_TRUE(KvNURBSLoop::Split(&line, c.reversed, c.tolerance, points));
    ASSERT_EQ(long(c.xs.size()), points.GetSize());
    for (long k = 0; k < points.GetSize(); ++k)
      EXPECT_NEAR(c.xs[size_t(k)], points[k].x, 1e-12);
  }
  KvInstanceArray<KvVector2> points;
  ASSERT_TRUE(KvNURBSLoop::Split(&line, 0, 0.001, points));
  EXPECT_EQ(1024, points.GetSize());
}

TEST(NurbsLoop, TooFineATolerancePassesThePointLimit) {
  // A unit square at 2e-8 would need 2^28 points.
  EXPECT_EXIT(
      {
        KvScene scene(1024);
        ReadyLoop(scene, Square(0, 0, 1, 1), 2e-8);
      },
      testing::ExitedWithCode(1), "loop needs more than 1048576 points");
}

TEST(NurbsLoop, GridSizeFollowsPointCountAndBox) {
  // 1000 points around a box of w x 1 grow into a grid box of 1.2w x 1.2.
  auto ring = [](double w) {
    std::vector<KvVector2> p;
    for (long k = 0; k < 250; ++k) {
      const double t = double(k) / 250.0;
      p.push_back({t * w, 0});
    }
    for (long k = 0; k < 250; ++k)
      p.push_back({w, double(k) / 250.0});
    for (long k = 0; k < 250; ++k)
      p.push_back({w - double(k) / 250.0 * w, 1});
    for (long k = 0; k < 250; ++k)
      p.push_back({0, 1 - double(k) / 250.0});
    return p;
  };
  const std::vector<KvVector2> square = ring(1.0), wide = ring(10.0);
  NUGrid a(square.data(), 1000), b(wide.data(), 1000);
  EXPECT_EQ(9, a.nx);
  EXPECT_EQ(9, a.ny);
  EXPECT_EQ(9, b.nx);
  EXPECT_EQ(1, b.ny);
  // A query on the upper bound of the box falls into the last cell.
  EXPECT_EQ(0, a.IsContaining(a.upperU, a.upperV));
  EXPECT_EQ(0, a.IsContaining(a.upperU, 0.5));
  EXPECT_EQ(1, a.IsContaining(0.5, 0.5));
}

TEST(NurbsLoop, TinyBoxGetsACappedGridWithExactAnswers) {
  // 100 points around a box 0.001 wide would ask for over ten million cells.
  std::mt19937 rng(7);
  std::vector<KvVector2> p = Star(rng, 100, KvVector2(0, 0), false);
  for (KvVector2 &q : p)
    q *= 0.0005;
  NUGrid grid(p.data(), long(p.size()));
  EXPECT_LE(double(grid.nx) * double(grid.ny), NUGrid::kMaxCells);
  std::uniform_real_distribution<double> at(-0.0006, 0.0006);
  for (int k = 0; k < 2000; ++k) {
    const double u = at(rng), v = at(rng);
    if (DistanceToEdges(p, u, v) < 1e-9)
      continue;
    EXPECT_EQ(EvenOdd(p, u, v) ? 1 : 0, grid.IsContaining(u, v)) << u << " " << v;
  }
}

TEST(NurbsLoop, SharpVertexIsOrientedByArea) {
  // Counter-clockwise: the first rightmost point is left downwards.
  KvScene scene(1024);
  KvNURBSLoop *loop = ReadyLoop(scene, Polygon({{0, -1}, {1, 0}, {0, -0.5}}));
  EXPECT_EQ(0, loop->GetOrientation());
  EXPECT_EQ(1, loop->IsContaining(0.3, -0.5));
  EXPECT_EQ(0, loop->IsContaining(0.5, 0.0));
}

TEST(NurbsLoop, CellCrossingRules) {
  NUCell cell;
  cell.lowerU = 0;
  cell.upperU = 1;
  cell.lowerV = 0;
  cell.upperV = 1;
  double scratch[4];
  struct Case {
    const char *what;
    std::vector<Segment> segments;
    double v;
    long crossings;
  } cases[] = {
      {"vertex where the loop crosses the ray",
       {{{0.5, 0}, {0.5, 0.5}}, {{0.5, 0.5}, {0.6, 1}}},
       0.5,
       1},
      {"vertex where the loop only touches it",
       {{{0.3, 0}, {0.5, 0.5}}, {{0.5, 0.5}, {0.7, 0}}},
       0.5,
       1},
      {"horizontal segment on the ray", {{{0.2, 0.5}, {0.8, 0.5}}}, 0.5, 0},
      {"two separate crossings", {{{0.2, 0}, {0.2, 1}}, {{0.7, 1}, {0.8, 0}}}, 0.5, 2},
      {"ray outside the cell's rows", {{{0.2, 0}, {0.2, 1}}}, 1.5, 0},
  };
  for (const Case &c : cases) {
    NUCell fresh;
    fresh.lowerU = fresh.lowerV = 0;
    fresh.upperU = fresh.upperV = 1;
    for (const Segment &s : c.segments)
      fresh.AddSegment(s.a, s.b);
    EXPECT_EQ(c.crossings, fresh.Intersect(0.0, 0.9, c.v, scratch)) << c.what;
  }
  // A crossing on the border between two cells counts in each of them.
  NUCell right;
  right.lowerU = 1;
  right.upperU = 2;
  right.lowerV = 0;
  right.upperV = 1;
  cell.AddSegment({1, 0}, {1, 1});
  right.AddSegment({1, 0}, {1, 1});
  EXPECT_EQ(1, cell.Intersect(0.0, 1.5, 0.5, scratch));
  EXPECT_EQ(1, right.Intersect(0.0, 1.5, 0.5, scratch));
  // Segment arrays grow ten entries at a time.
  for (int k = 0; k < 11; ++k)
    right.AddSegment({1.5, 0}, {1.5, 1});
  EXPECT_EQ(12, right.count);
  EXPECT_EQ(20, right.capacity);
}

TEST(NurbsLoop, RandomSimplePolygonsAgreeWithEvenOdd) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> at(-1.3, 1.3);
  for (int shape = 0; shape < 24; ++shape) {
    const bool cw = shape % 2 == 1;
    const long n = 3 + shape * 3;
    std::vector<KvVector2> p = Star(rng, n, KvVector2(0.1, -0.2), cw);
    ASSERT_EQ(cw, SignedArea(p) < 0);
    KvScene scene(1024);
    // A tolerance above every edge keeps the corners as the polyline; a
    // few shapes are flattened finely.
    KvNURBSLoop *loop = ReadyLoop(scene, Polygon(p), shape % 6 == 0 ? 0.01 : 10.0);
    ASSERT_TRUE(loop);
    EXPECT_EQ(cw ? 1 : 0, loop->GetOrientation());
    for (int k = 0; k < 400; ++k) {
      const double u = at(rng) + 0.1, v = at(rng) - 0.2;
      if (DistanceToEdges(p, u, v) < 1e-6)
        continue;
      const bool kept = EvenOdd(p, u, v) != cw;
      ASSERT_EQ(kept ? 1 : 0, loop->IsContaining(u, v))
          << "shape " << shape << " " << u << " " << v;
    }
  }
}

TEST(NurbsLoop, SampleTestsAgainstAnotherLoop) {
  KvScene scene(1024);
  KvNURBSLoop *outer = ReadyLoop(scene, Square(0, 0, 1, 1));
  KvNURBSLoop *inner = ReadyLoop(scene, Square(0.4, 0.4, 0.6, 0.6, true));
  KvNURBSLoop *apart = ReadyLoop(scene, Square(2, 0, 3, 1));
  KvNURBSLoop *overlap = ReadyLoop(scene, Square(0.5, 0.5, 1.5, 1.5));
  EXPECT_TRUE(inner->IsContainedInto(outer));
  EXPECT_FALSE(outer->IsContainedInto(inner));
  EXPECT_FALSE(apart->IsContainedInto(outer));
  // A loop without curves counts as inside any loop.
  EXPECT_TRUE(KvNURBSLoop(nullptr).IsContainedInto(inner));
  EXPECT_FALSE(inner->Intersect(outer));
  EXPECT_FALSE(outer->Intersect(apart));
  EXPECT_TRUE(overlap->Intersect(outer));
  EXPECT_TRUE(outer->Intersect(overlap));
}

TEST(NurbsLoop, LoopWithoutCurvesOrInitKeepsEverything) {
  KvScene scene(1024);
  KvNURBSLoop empty(nullptr);
  empty.Init();
  KvNURBSLoop *pending = kvtest::NewLoop(scene, Square(0, 0, 1, 1));
  for (KvNURBSLoop *loop : {&empty, pending}) {
    EXPECT_EQ(1, loop->IsContaining(5, 5));
    EXPECT_EQ(0, loop->HasBoundingBox());
    EXPECT_EQ(0, loop->GetOrientation());
    double u0, v0, u1, v1;
    loop->BoundingBox(u0, v0, u1, v1);
    EXPECT_EQ(0.0, u0);
    EXPECT_EQ(0.0, v0);
    EXPECT_EQ(1.0, u1);
    EXPECT_EQ(1.0, v1);
  }
  // The scene prepares its trimmers.
  scene.Initialize();
  EXPECT_EQ(0, pending->IsContaining(5, 5));
}

TEST(NurbsLoop, SquaresWhoseEdgesLieOnCellBorders) {
  // At the default tolerance these squares get 24, 12 and 48 columns, and
  // their left edge lies on the border of two cells: the row's crossing
  // count must take it once.
  for (double side : {0.5, 2.0, 0.125}) {
    KvScene scene(1024);
    KvNURBSLoop *loop = ReadyLoop(scene, Square(0, 0, side, side));
    long wrong = 0;
    for (double u = -0.09 * side; u < 1.09 * side; u += side * 0.0131)
      for (double v = -0.09 * side; v < 1.09 * side; v += side * 0.0137) {
        const bool in = u > 0 && u < side && v > 0 && v < side;
        wrong += loop->IsContaining(u, v) != (in ? 1 : 0);
      }
    EXPECT_EQ(0, wrong) << "side " << side << ", " << loop->GetGrid()->nx << " columns";
  }
}
