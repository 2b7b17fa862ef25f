// The micro-primitives: hits with the surface's (u, v), bounds, overlap
// tests, trimming, the folded quad, and the mended cases (small facets,
// shared edges).
#include <gtest/gtest.h>

#include <cmath>

#include "scene/node.h"
#include "scene/ray.h"
#include "scene/scene.h"
#include "surface_engine/micro_primitive.h"
#include "tests/surface_engine/surface_test_util.h"

namespace {

using kvse::FunctionSurface;

struct MicroPrimitiveTest : ::testing::Test {
  KvScene scene{1024};
  FunctionSurface *surface = new FunctionSurface(&scene, kvse::Plane);
};

// A triangle in z = z0 with corners (0,0), (1,0), (0,1) and the vertex
// parameters (0,0), (1,0), (0,1).
SE2_Triangle MakeTriangle(KvObject *surface, double z0 = 1.0, double size = 1.0) {
  SE2_Triangle t(surface);
  t.SetVertex(0, KvVector3(0, 0, z0), 0, 0);
  t.SetVertex(1, KvVector3(size, 0, z0), 1, 0);
  t.SetVertex(2, KvVector3(0, size, z0), 0, 1);
  t.Init();
  return t;
}

// The unit square in z = 0 over the rectangle (2, 4)-(3, 6), P0 lifted by
// fold along z (which folds triangle A and leaves B flat).
SE2_TPatch MakeQuad(KvObject *surface, double fold = 0.0) {
  SE2_TPatch q(surface);
  q.SetRectangle(KvVector2(2, 4), KvVector2(3, 6));
  q.SetCorner(0, KvVector3(0, 0, fold));
  q.SetCorner(1, KvVector3(1, 0, 0));
  q.SetCorner(2, KvVector3(1, 1, 0));
  q.SetCorner(3, KvVector3(0, 1, 0));
  q.Init();
  return q;
}

KvRay Down(double x, double y) { return KvRay(KvVector3(x, y, 5), KvVector3(0, 0, -1)); }

TEST_F(MicroPrimitiveTest, TriangleCentroidHitFillsTheRecord) {
  SE2_Triangle t = MakeTriangle(surface);
  KvNode node;
  node.normal = KvVector3(7, 7, 7);
  node.channel = 3;
  KvRay ray(KvVector3(1.0 / 3, 1.0 / 3, 0), KvVector3(0, 0, 1));
  ASSERT_EQ(t.Intersect(ray, node, 0.0, 10.0), 1);
  EXPECT_NEAR(node.u, 1.0 / 3, 1e-7);
  EXPECT_NEAR(node.v, 1.0 / 3, 1e-7);
  EXPECT_NEAR(node.distance, 1.0, 1e-12);
  EXPECT_NEAR(node.point.z, 1.0, 1e-12);
  EXPECT_EQ(node.geometricPoint.z, node.point.z);
  EXPECT_NEAR(node.geometricNormal.z, 1.0, 1e-7);
  EXPECT_EQ(node.object, surface);
  EXPECT_EQ(node.primitive, static_cast<KvMetaObject *>(&t));
  // Fields the primitive does not own are kept.
  EXPECT_EQ(node.normal.x, 7.0);
  EXPECT_EQ(node.channel, 3);
}

TEST_F(MicroPrimitiveTest, TriangleBoxIsWidenedAlongItsFlatAxis) {
  SE2_Triangle t = MakeTriangle(surface);
  KvVector3 lo, hi;
  t.BoundingBox(lo, hi);
  EXPECT_DOUBLE_EQ(lo.z, 1.0 - 1e-8);
  EXPECT_DOUBLE_EQ(hi.z, 1.0 + 1e-8);
  EXPECT_EQ(lo.x, 0.0);
  EXPECT_EQ(hi.y, 1.0);
  KvVector3 c;
  double r;
  t.BoundingSphere(c, r);
  EXPECT_NEAR(c.x, 1.0 / 3, 1e-12);
  EXPECT_NEAR(r, std::sqrt(5.0) / 3, 1e-12);
}

// Edges, vertices and both ends of the distance range count as hits; just
// outside and parallel rays do not.
TEST_F(MicroPrimitiveTest, TriangleBoundariesCountAsHits) {
  SE2_Triangle t = MakeTriangle(surface);
  struct Case {
    double x, y, tmin, tmax;
    int hit;
  } cases[] = {
      {0.5, 0.0, 0, 10, 1},    {0.0, 0.5, 0, 10, 1},     {0.5, 0.5, 0, 10, 1},
      {0.0, 0.0, 0, 10, 1},    {1.0, 0.0, 0, 10, 1},     {0.0, 1.0, 0, 10, 1},
      {0.2, 0.2, 4, 4, 1},     {0.2, 0.2, 4.0001, 9, 0}, {0.2, 0.2, 0, 3.9999, 0},
      {0.5, 0.5001, 0, 10, 0}, {-0.0001, 0.5, 0, 10, 0},
  };
  for (const Case &c : cases) {
    KvNode node;
    EXPECT_EQ(t.Intersect(Down(c.x, c.y), node, c.tmin, c.tmax), c.hit)
        << c.x << " " << c.y << " " << c.tmin << " " << c.tmax;
  }
  KvNode node;
  EXPECT_EQ(t.Intersect(KvRay(KvVector3(-1, 0.2, 1), KvVector3(1, 0, 0)), node, -10, 10), 0);
}

TEST_F(MicroPrimitiveTest, AllHitsReportCrossingsBehindTheOrigin) {
  SE2_Triangle t = MakeTriangle(surface);
  KvNodeStack stack;
  KvRay ray(KvVector3(0.2, 0.2, 3), KvVector3(0, 0, 1));
  EXPECT_EQ(t.Intersect(ray, stack), 1);
  ASSERT_EQ(stack.count, 1);
  EXPECT_NEAR(stack.nodes[0].distance, -2.0, 1e-12);
  EXPECT_EQ(stack.nodes[0].object, surface);
  EXPECT_EQ(stack.nodes[0].channel, 0);
  // A folded quad appends one record per half, both behind the origin here.
  SE2_TPatch q = MakeQuad(surface, 1.0);
  KvVector3 a(1.0 / 3, 1.0 / 3, 1.0 / 3), b(2.0 / 3, 2.0 / 3, 0.0);
  KvVector3 dir = (b - a).Normalize();
  KvNodeStack both;
  EXPECT_EQ(q.Intersect(KvRay(b + dir * 2.0, dir), both), 2);
  ASSERT_EQ(both.count, 2);
  EXPECT_NEAR(both.nodes[0].distance, -2.0 - (b - a).Length(), 1e-6);
  EXPECT_NEAR(both.nodes[1].distance, -2.0, 1e-6);
}

// A surface whose trimming rejects the point, or that keeps the base
// answer of IsContaining (u, v), is never hit.
TEST_F(MicroPrimitiveTest, TrimmedPointsAreNoHits) {
  surface->keep = [](double u, double v) { return u + v > 0.5; };
  SE2_Triangle t = MakeTriangle(surface);
  KvNode node;
  EXPECT_EQ(t.Intersect(Down(0.1, 0.1), node, 0, 10), 0);
  EXPECT_EQ(t.Intersect(Down(0.4, 0.4), node, 0, 10), 1);
  KvNodeStack stack;
  EXPECT_EQ(t.Intersect(Down(0.1, 0.1), stack), 0);

  kvse::UntrimmedBase *base = new kvse::UntrimmedBase(&scene);
  SE2_Triangle bt = MakeTriangle(base);
  SE2_TPatch bq = MakeQuad(base);
  EXPECT_EQ(bt.Intersect(Down(0.2, 0.2), node, 0, 10), 0);
  EXPECT_EQ(bq.Intersect(Down(0.2, 0.2), node, 0, 10), 0);
  EXPECT_EQ(bq.Intersect(Down(0.2, 0.2), stack), 0);
  // Engine 2's quad makes the trimming test in its parameter step.
  double u, v;
  EXPECT_EQ(bq.IParametrize(0, KvVector3(0.2, 0.2, 0), u, v), 0);
  EXPECT_EQ(static_cast<SE_TPatch &>(bq).IParametrize(0, KvVector3(0.2, 0.2, 0), u, v), 1);
  EXPECT_NEAR(u, 2.2, 1e-6);
  EXPECT_NEAR(v, 4.4, 1e-6);
}

TEST_F(MicroPrimitiveTest, QuadCentreGivesTheRectangleCentreFromEitherHalf) {
  SE2_TPatch q = MakeQuad(surface);
  for (long half = 0; half < 2; half++) {
    double u = 0, v = 0;
    ASSERT_EQ(q.IParametrize(half, KvVector3(0.5, 0.5, 0), u, v), 1);
    EXPECT_NEAR(u, 2.5, 1e-6);
    EXPECT_NEAR(v, 5.0, 1e-6);
  }
  KvNode node;
  ASSERT_EQ(q.Intersect(Down(0.5, 0.5), node, 0, 10), 1);
  EXPECT_NEAR(node.u, 2.5, 1e-6);
  EXPECT_NEAR(node.v, 5.0, 1e-6);
  // Away from the diagonal each half maps back onto its half of the
  // rectangle.
  ASSERT_EQ(q.Intersect(Down(0.9, 0.8), node, 0, 10), 1);
  EXPECT_NEAR(node.u, 2.9, 1e-6);
  EXPECT_NEAR(node.v, 5.6, 1e-6);
  ASSERT_EQ(q.Intersect(Down(0.1, 0.3), node, 0, 10), 1);
  EXPECT_NEAR(node.u, 2.1, 1e-6);
  EXPECT_NEAR(node.v, 4.6, 1e-6);
  // The sub-unit corner box and the four-corner sphere.
  KvVector3 c;
  double r;
  q.BoundingSphere(c, r);
  EXPECT_NEAR(c.x, 0.5, 1e-12);
  EXPECT_NEAR(r, std::sqrt(0.5), 1e-12);
}

// Folded along P1-P3: a ray that meets the plane of the nearer half outside
// it is hit on the other half.
TEST_F(MicroPrimitiveTest, FoldedQuadIsHitOnTheOtherHalf) {
  SE2_TPatch q = MakeQuad(surface, 1.0);
  // Triangle A (P0, P1, P3) lies in x + y + z = 1, triangle B in z = 0.  A
  // ray from below over B meets A's plane first, outside A.
  KvRay ray(KvVector3(0.8, 0.8, -5), KvVector3(0, 0, 1));
  KvNode node;
  ASSERT_EQ(q.Intersect(ray, node, 0, 10), 1);
  EXPECT_NEAR(node.distance, 5.0, 1e-9);
  EXPECT_NEAR(std::fabs(node.geometricNormal.z), 1.0, 1e-7);
  EXPECT_NEAR(node.u, 2.8, 1e-6);
  EXPECT_NEAR(node.v, 5.6, 1e-6);
  // Over A from above, A is hit.
  ASSERT_EQ(q.Intersect(Down(0.1, 0.1), node, 0, 10), 1);
  EXPECT_NEAR(node.distance, 4.2, 1e-6);
}

// A facet 1e-4 across is hit only inside itself (its frame is divided,
// though its determinant is below 1e-6).
TEST_F(MicroPrimitiveTest, SmallFacetIsHitOnlyInsideItself) {
  const double s = 1e-4;
  SE2_Triangle t = MakeTriangle(surface, 1.0, s);
  KvNode node;
  EXPECT_EQ(t.Intersect(Down(0.25 * s, 0.25 * s), node, 0, 10), 1);
  EXPECT_NEAR(node.u, 0.25, 1e-3);
  EXPECT_EQ(t.Intersect(Down(0.6 * s, 0.6 * s), node, 0, 10), 0);
  EXPECT_EQ(t.Intersect(Down(3 * s, 0.1 * s), node, 0, 10), 0);
  EXPECT_EQ(t.Intersect(Down(0.5, 0.5), node, 0, 10), 0);
  double b1, b2;
  EXPECT_EQ(t.IParametrize(KvVector3(0.25 * s, 0.25 * s, 1), b1, b2), 1);
  EXPECT_NEAR(b1, 0.25, 1e-3);
  EXPECT_EQ(t.IParametrize(KvVector3(0.6 * s, 0.6 * s, 1), b1, b2), 0);
  EXPECT_EQ(t.IParametrize(KvVector3(0.5, 0.5, 1), b1, b2), 0);
  // A truly degenerate facet is never hit.
  SE2_Triangle flat(surface);
  flat.SetVertex(0, KvVector3(0, 0, 1), 0, 0);
  flat.SetVertex(1, KvVector3(1, 0, 1), 1, 0);
  flat.SetVertex(2, KvVector3(2, 0, 1), 0, 1);
  flat.Init();
  for (double x : {0.0, 0.5, 1.0, 1.5})
    EXPECT_EQ(flat.Intersect(Down(x, 0.0), node, -10, 10), 0);
}

// Rays through the shared diagonal of a quad, at awkward float positions,
// all hit one of its halves.
TEST_F(MicroPrimitiveTest, QuadDiagonalIsWatertight) {
  SE2_TPatch q(surface);
  q.SetRectangle(KvVector2(0, 0), KvVector2(1, 1));
  q.SetCorner(0, KvVector3(0.1, 0.2, 0.3));
  q.SetCorner(1, KvVector3(1.3, 0.1, 0.1));
  q.SetCorner(2, KvVector3(1.1, 1.7, 0.7));
  q.SetCorner(3, KvVector3(-0.1, 1.3, 0.2));
  q.Init();
  KvVector3 p1 = q.Corner(1), p3 = q.Corner(3);
  KvVector3 dir = KvVector3(0.1, -0.2, -1).Normalize();
  for (int i = 0; i <= 1000; i++) {
    KvVector3 x = p1 + (p3 - p1) * (i / 1000.0);
    KvNode node;
    EXPECT_EQ(q.Intersect(KvRay(x - dir * 3.0, dir), node, 0, 10), 1) << i;
  }
}

TEST_F(MicroPrimitiveTest, OverlapTests) {
  SE2_Triangle t = MakeTriangle(surface);
  // A vertex misses the box by less than a tenth of its diagonal: accepted.
  EXPECT_EQ(t.IntersectBox(KvVector3(1.05, -0.5, 0.5), KvVector3(2, 0.5, 1.5)), 1);
  // Far from the plane: rejected; cut by the plane beside the triangle:
  // accepted, the test being conservative.
  EXPECT_EQ(t.IntersectBox(KvVector3(0, 0, 3), KvVector3(1, 1, 4)), 0);
  EXPECT_EQ(t.IntersectBox(KvVector3(0.6, 0.6, 1.3), KvVector3(0.9, 0.9, 1.6)), 0);
  EXPECT_EQ(t.IntersectBox(KvVector3(0.6, 0.6, 0.5), KvVector3(0.9, 0.9, 1.5)), 1);
  EXPECT_EQ(t.IntersectSphere(KvVector3(0.2, 0.2, 1.5), 0.6), 1);
  EXPECT_EQ(t.IntersectSphere(KvVector3(0.2, 0.2, 1.5), 0.4), 0);
  SE2_TPatch q = MakeQuad(surface);
  EXPECT_EQ(q.IntersectBox(KvVector3(0.9, 0.9, -1), KvVector3(2, 2, 1)), 1);
  EXPECT_EQ(q.IntersectBox(KvVector3(1.1, 0, -1), KvVector3(2, 1, 1)), 0);
  EXPECT_EQ(q.IntersectSphere(KvVector3(0.5, 0.5, 0.5), 0.5), 1);
  EXPECT_EQ(q.IntersectSphere(KvVector3(0.5, 0.5, 0.5), 0.4), 0);
  EXPECT_EQ(q.IntersectSphere(KvVector3(3, 3, 0), 2.0), 0);
}

}  // namespace
