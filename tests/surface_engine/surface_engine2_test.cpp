// The eager surface engine: what its split makes, its settings, its
// queries through the accelerator, and hits on tessellated test surfaces
// against the exact surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "accel/meta_cseads.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/scene.h"
#include "surface_engine/micro_primitive.h"
#include "surface_engine/surface_engine2.h"
#include "surface_engine/surface_split.h"
#include "tests/objects/object_test_util.h"
#include "tests/surface_engine/surface_test_util.h"

namespace {

using kvse::FunctionSurface;

struct Engine2Test : ::testing::Test {
  KvScene scene{1024};
  KvSurfaceEngine2 *engine = new KvSurfaceEngine2(&scene);
  FunctionSurface *Surface(FunctionSurface::PointFn f) { return new FunctionSurface(&scene, f); }
  long Count() const { return engine->GetMicroPrimitives().GetSize(); }
  KvMetaObject *At(long i) const { return engine->GetMicroPrimitives()[i]; }
};

// A tent along u: z rises to h at u = 0.5.
KvVector3 Tent(double u, double v) { return KvVector3(u, v, 0.5 - std::fabs(u - 0.5)); }

TEST_F(Engine2Test, FlatSquareGivesOneQuadPerStartRectangle) {
  FunctionSurface *s = Surface(kvse::Plane);
  s->nu = 2;
  s->nv = 3;
  engine->AddSurface(s, 1);
  engine->Init();
  ASSERT_EQ(Count(), 6);
  for (long i = 0; i < Count(); i++)
    EXPECT_NE(dynamic_cast<SE2_TPatch *>(At(i)), nullptr);
  // Outer loop u, inner loop v.
  auto *second = dynamic_cast<SE2_TPatch *>(At(1));
  EXPECT_FLOAT_EQ(second->ua, 0.0f);
  EXPECT_FLOAT_EQ(second->va, 1.0f / 3);
  EXPECT_FLOAT_EQ(second->ub, 0.5f);
  EXPECT_EQ(s->inits, 1);
}

TEST_F(Engine2Test, SubdivisionZeroMakesOnePrimitiveWithoutMidpoints) {
  FunctionSurface *s = Surface(kvse::Globe);
  engine->AddSurface(s, 0);
  engine->SetSubdivision(0, 0);
  engine->Init();
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(s->parametrizes, 4);  // the four corners, displaced evaluation
  EXPECT_EQ(s->pparametrizes, 0);
  EXPECT_EQ(s->inits, 0);
}

// A side collapsed to a pole becomes a triangle.
TEST_F(Engine2Test, CollapsedSidesGiveTriangles) {
  engine->AddSurface(Surface([](double u, double v) { return KvVector3(u * v, v, 0); }), 0);
  engine->AddSurface(Surface([](double u, double v) { return KvVector3(u * (1 - v), v, 0); }), 0);
  engine->SetSubdivision(0, 0);
  engine->Init();
  ASSERT_EQ(Count(), 2);
  auto *pole = dynamic_cast<SE2_Triangle *>(At(0));
  ASSERT_NE(pole, nullptr);
  // P0, P3, P2 with (ua, va), (ua, vb), (ub, vb).
  EXPECT_EQ(pole->Vertex(1).y, 1.0);
  EXPECT_EQ(pole->Vertex(1).x, 0.0);
  EXPECT_EQ(pole->Vertex(2).x, 1.0);
  EXPECT_EQ(pole->u[1], 0.0f);
  EXPECT_EQ(pole->v[1], 1.0f);
  EXPECT_EQ(pole->u[2], 1.0f);
  auto *top = dynamic_cast<SE2_Triangle *>(At(1));
  ASSERT_NE(top, nullptr);
  // P0, P1, P2 with (ua, va), (ub, va), (ub, vb).
  EXPECT_EQ(top->Vertex(1).x, 1.0);
  EXPECT_EQ(top->Vertex(1).y, 0.0);
  EXPECT_EQ(top->u[1], 1.0f);
  EXPECT_EQ(top->v[1], 0.0f);
  EXPECT_EQ(top->v[2], 1.0f);
}

// The measured length of the tent's u edges, as the edge test forms it.
double TentLength(double slack) {
  KvVector3 a = Tent(0, 0), b = Tent(1, 0), m = Tent(0.5, 0);
  return ((m - a).Length() + (b - m).Length()) * (1 + slack);
}

TEST_F(Engine2Test, ToleranceBoundariesAreStrict) {
  const double L = TentLength(0.1);
  struct Case {
    long minDepth;
    double t0, t1;
    long count;
  } cases[] = {
      // Below the minimum depth: a length equal to t0 is not fine and asks.
      {1, L, 0.1, 2},
      {1, std::nextafter(L, 1e9), 0.1, 1},
      // From the minimum depth on: a length equal to t1 asks nothing.
      {0, 0.002, L, 1},
      {0, 0.002, std::nextafter(L, 0.0), 2},
  };
  for (const Case &c : cases) {
    KvSurfaceEngine2 e(nullptr);
    FunctionSurface *s = Surface(Tent);
    e.AddSurface(s, 0);
    e.SetSubdivision(c.minDepth, 1);
    e.SetTolerance(c.t0, c.t1, 0.1);
    e.SetCurvature(-1);
    e.Init();
    EXPECT_EQ(e.GetMicroPrimitives().GetSize(), c.count) << c.minDepth << " " << c.t0;
    // A split in u alone: two quads side by side.
    if (c.count == 2) {
      auto *right = dynamic_cast<SE2_TPatch *>(e.GetMicroPrimitives()[1]);
      ASSERT_NE(right, nullptr);
      EXPECT_FLOAT_EQ(right->ua, 0.5f);
      EXPECT_FLOAT_EQ(right->va, 0.0f);
    }
  }
}

TEST_F(Engine2Test, EdgeTestOrderAndFlags) {
  KvSurfaceSplitSettings s;
  double L;
  KvVector3 a(0, 0, 0), b(1, 0, 0), bent(0.5, 0.5, 0), straight(0.5, 0.001, 0);
  EXPECT_TRUE(KvEdgeFine(s, a, b, bent, 0, L));
  EXPECT_FALSE(KvEdgeFine(s, a, b, bent, 1, L));
  EXPECT_NEAR(L, 2 * std::sqrt(0.5) * 1.1, 1e-12);
  EXPECT_TRUE(KvEdgeFine(s, a, b, straight, 1, L));
  s.SetCurvature(-1);
  EXPECT_FALSE(KvEdgeFine(s, a, b, straight, 1, L));
  s.SetCurvature(0.5);
  EXPECT_EQ(s.flatness, 0.25);
  // A collapsed edge with its midpoint elsewhere is never flat; with the
  // midpoint on it, it is fine by length.
  s = KvSurfaceSplitSettings();
  EXPECT_FALSE(KvEdgeFine(s, a, a, bent, 1, L));
  EXPECT_TRUE(KvEdgeFine(s, a, a, a, 1, L));
  EXPECT_EQ(KvEdgeMidpoint(1, KvVector2(0, 0), KvVector2(2, 4)).x, 2.0);
  EXPECT_EQ(KvEdgeMidpoint(3, KvVector2(0, 0), KvVector2(2, 4)).y, 2.0);
}

TEST_F(Engine2Test, DefaultsSplitACurvedSurfaceToTheMinimumDepthAndOn) {
  FunctionSurface *s = Surface(kvse::Globe);
  s->nu = 4;
  s->nv = 2;
  engine->AddSurface(s, 0);
  engine->Init();
  // Four levels of four-way splits on each of the eight start rectangles;
  // there the edges are flat enough.
  EXPECT_EQ(Count(), 8 * 256);
  long triangles = 0;
  for (long i = 0; i < Count(); i++)
    triangles += dynamic_cast<SE2_Triangle *>(At(i)) != nullptr;
  EXPECT_GT(triangles, 0);  // the poles
  // Without the flatness test, edges longer than t1 go on asking from the
  // minimum depth on, but not down to the maximum depth.
  engine->SetCurvature(-1);
  engine->Init();
  EXPECT_GT(Count(), 8 * 256);
  EXPECT_LT(Count(), 8 * 4096);
  engine->SetCurvature(0.02);
  engine->SetUniform(1);
  engine->SetSubdivision(2, 2);
  engine->SetCurvature(-1);
  engine->Init();
  EXPECT_EQ(Count(), 8 * 16);
}

// A rectangle that can no longer be halved is not split again, whatever
// the settings ask: the split ends instead of recursing without end.
TEST_F(Engine2Test, ARectangleThatCannotBeHalvedEndsTheSplit) {
  FunctionSurface *s = Surface(kvse::Plane);
  s->domain[0] = s->domain[2] = 0.5;
  s->domain[1] = s->domain[3] = 0.25;
  engine->AddSurface(s, 0);
  engine->SetSubdivision(0, 1L << 40);
  engine->SetTolerance(0.0, 0.0, 0.0);
  engine->SetCurvature(-1);
  engine->Init();
  EXPECT_EQ(Count(), 1);
  KvNode node;
  EXPECT_EQ(engine->Intersect(KvRay(KvVector3(0.5, 0.25, 1), KvVector3(0, 0, -1)), node, 0, 10), 0);
}

TEST_F(Engine2Test, InitTwiceGivesTheSamePrimitivesInTheSameOrder) {
  FunctionSurface *s = Surface(kvse::Globe);
  s->nu = 4;
  s->nv = 2;
  engine->AddSurface(s, 1);
  engine->Init();
  std::vector<float> first;
  auto record = [&](std::vector<float> &out) {
    out.clear();
    for (long i = 0; i < Count(); i++) {
      if (auto *q = dynamic_cast<SE2_TPatch *>(At(i)))
        out.insert(out.end(), &q->P[0][0], &q->P[0][0] + 12);
      else if (auto *t = dynamic_cast<SE2_Triangle *>(At(i)))
        out.insert(out.end(), &t->V[0][0], &t->V[0][0] + 9);
    }
  };
  record(first);
  engine->Init();
  std::vector<float> second;
  record(second);
  EXPECT_EQ(first, second);
}

TEST_F(Engine2Test, OwnInitFlagAndXform) {
  FunctionSurface *zero = Surface(kvse::Plane), *one = Surface(kvse::Plane),
                  *two = Surface(kvse::Plane);
  engine->AddSurface(zero, 0);
  engine->AddSurface(one, 1);
  engine->AddSurface(two, 2);
  engine->AddSurface(one, 1);  // added again
  engine->Init();
  EXPECT_EQ(zero->inits, 0);
  EXPECT_EQ(two->inits, 0);
  EXPECT_EQ(one->inits, 2);
  EXPECT_EQ(Count(), 4);
  KvTransform t;
  t.Identity();
  engine->Xform(t);
  EXPECT_EQ(zero->xforms, 0);
  EXPECT_EQ(two->xforms, 0);
  EXPECT_EQ(one->xforms, 2);
  EXPECT_EQ(one->inits, 4);  // the split was redone
  EXPECT_EQ(Count(), 4);
  engine->Destroy();
  EXPECT_EQ(engine->GetSurfaceCount(), 0);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(engine->GetAccelerator(), nullptr);
}

TEST_F(Engine2Test, EngineWithoutAcceleratorMissesAndOverlapsNothing) {
  KvNode node;
  KvRay ray(KvVector3(0, 0, 5), KvVector3(0, 0, -1));
  EXPECT_EQ(engine->Intersect(ray, node, 0, 1e10), 0);
  KvNodeStack stack;
  EXPECT_EQ(engine->Intersect(ray, stack), 0);
  KvVector3 lo, hi;
  engine->BoundingBox(lo, hi);
  EXPECT_GT(lo.x, hi.x);
  EXPECT_EQ(engine->IntersectBox(KvVector3(-1e9, -1e9, -1e9), KvVector3(1e9, 1e9, 1e9)), 0);
  EXPECT_EQ(engine->IntersectSphere(KvVector3(0, 0, 0), 1e9), 0);
}

TEST_F(Engine2Test, QueriesGoThroughTheAccelerator) {
  FunctionSurface *s = Surface(kvse::Plane);
  engine->AddSurface(s, 0);
  engine->Init();
  // The near floor: tmin 0.0001 searches from t0 / 2 = 0.001, tmin 0 from 0.
  KvNode node;
  KvRay close(KvVector3(0.5, 0.5, 0.0005), KvVector3(0, 0, -1));
  EXPECT_EQ(engine->Intersect(close, node, 0.0001, 10), 0);
  EXPECT_EQ(engine->Intersect(close, node, 0.0, 10), 1);
  EXPECT_NEAR(node.distance, 0.0005, 1e-12);
  KvRay far(KvVector3(0.5, 0.5, 0.0015), KvVector3(0, 0, -1));
  EXPECT_EQ(engine->Intersect(far, node, 0.0001, 10), 1);
  KvNodeStack stack;
  EXPECT_EQ(engine->Intersect(KvRay(KvVector3(0.3, 0.6, -1), KvVector3(0, 0, -1)), stack), 1);
  ASSERT_EQ(stack.count, 1);
  EXPECT_NEAR(stack.nodes[0].distance, -1.0, 1e-12);
  EXPECT_EQ(stack.nodes[0].object, s);
  // Bounds: the accelerator's box; touching volumes overlap.
  KvVector3 lo, hi;
  engine->BoundingBox(lo, hi);
  EXPECT_LE(lo.x, 0.0);
  EXPECT_GE(hi.y, 1.0);
  EXPECT_EQ(engine->IntersectBox(hi, hi + KvVector3(1, 1, 1)), 1);
  EXPECT_EQ(engine->IntersectBox(hi + KvVector3(0.1, 0, 0), hi + KvVector3(1, 1, 1)), 0);
  KvVector3 c(hi.x + 1, 0.5 * (lo.y + hi.y), 0.5 * (lo.z + hi.z));
  EXPECT_EQ(engine->IntersectSphere(c, c.x - hi.x), 1);
  EXPECT_EQ(engine->IntersectSphere(c, 0.99 * (c.x - hi.x)), 0);
  KvVector3 centre;
  double radius;
  engine->BoundingSphere(centre, radius);
  EXPECT_NEAR(radius, (centre - lo).Length(), 1e-12);
}

// The all-hits form answers with the number of records it appended to the
// stack, whatever the stack held before.
TEST_F(Engine2Test, AllHitsReturnsTheNumberOfRecordsAppended) {
  for (double z : {0.0, 0.25, 0.5})
    engine->AddSurface(Surface([z](double u, double v) { return KvVector3(u, v, z); }), 0);
  engine->Init();
  KvNodeStack stack;
  KvRay ray(KvVector3(0.3, 0.6, -1), KvVector3(0, 0, 1));
  EXPECT_EQ(engine->Intersect(ray, stack), 3);
  ASSERT_EQ(stack.count, 3);
  EXPECT_EQ(engine->Intersect(ray, stack), 3);
  EXPECT_EQ(stack.count, 6);
  EXPECT_EQ(engine->Intersect(KvRay(KvVector3(3, 3, -1), KvVector3(0, 0, 1)), stack), 0);
  EXPECT_EQ(stack.count, 6);
}

TEST_F(Engine2Test, ProjectHandsEverySurfaceDomainToTheCamera) {
  FunctionSurface *a = Surface(kvse::Plane), *b = Surface(kvse::Plane);
  b->domain[0] = 2;
  b->domain[3] = 5;
  engine->AddSurface(a, 0);
  engine->AddSurface(b, 1);
  kvobj::RecordingCamera camera;
  KvObject *owner = reinterpret_cast<KvObject *>(0x10);
  engine->Project(camera, owner);
  ASSERT_EQ(camera.patches.size(), 2u);
  EXPECT_EQ(camera.surfaces[1], b);
  EXPECT_EQ(camera.owners[0], owner);
  EXPECT_EQ(camera.patches[1][0].x, 2.0);
  EXPECT_EQ(camera.patches[1][2].y, 5.0);
  EXPECT_EQ(camera.patches[1][3].x, 2.0);
}

TEST(Engine2DeathTest, AddingAnObjectThatIsNotASurfaceIsAFault) {
  EXPECT_EXIT(
      {
        KvScene scene(1024);
        KvSurfaceEngine2 engine(&scene);
        KvObject other(&scene);
        engine.AddSurface(&other, 1);
      },
      ::testing::ExitedWithCode(1), "object is not a surface");
}

// Rays through the shared edges and vertices of a tessellated flat square
// all hit (the square's own border has no neighbour to catch a ray that
// rounding puts outside, and is left out).
TEST_F(Engine2Test, SharedEdgesAndVerticesOfASplitSquareAllHit) {
  FunctionSurface *s = Surface([](double u, double v) { return KvVector3(u * 0.7, v * 1.3, 0.2); });
  s->nu = 3;
  s->nv = 3;
  engine->AddSurface(s, 0);
  engine->SetUniform(1);
  engine->SetSubdivision(2, 2);
  engine->SetCurvature(-1);
  engine->Init();
  ASSERT_EQ(Count(), 144);
  KvVector3 dir = KvVector3(0.01, 0.02, -1).Normalize();
  long misses = 0, rays = 0;
  for (int i = 1; i < 12; i++)
    for (int j = 1; j < 48; j++) {
      // Along the grid line u = i / 12 and along v = i / 12.
      double a = i / 12.0, b = j / 48.0;
      for (const KvVector3 &x : {s->point(a, b), s->point(b, a)}) {
        KvNode node;
        rays++;
        misses += !engine->Intersect(KvRay(x - dir * 2.0, dir), node, 0, 10);
      }
    }
  EXPECT_EQ(misses, 0) << "of " << rays;
}

// Hits on tessellated surfaces lie within the tessellation tolerance of the
// exact surface: (u, v) maps back to the hit point, the distance matches and
// the facet normal follows the surface's.
TEST_F(Engine2Test, SurfacesAreHitWithinTheTessellationTolerance) {
  struct Row {
    const char *name;
    FunctionSurface::PointFn f;
    bool hole, displaced, round;
    double tolerance;
  } rows[] = {
      {"plane", kvse::Plane, false, false, false, 1e-6},
      {"sphere with poles", kvse::Globe, false, false, true, 0.01},
      {"trimmed plane", kvse::Plane, true, false, false, 1e-6},
      // Edges up to 1 long are fine at 0.02 relative deviation.
      {"displaced plane", kvse::Plane, false, true, false, 0.03},
  };
  std::srand(7);
  auto rnd = [] { return std::rand() / (RAND_MAX + 1.0); };
  for (const Row &row : rows) {
    KvScene sc(1024);
    KvSurfaceEngine2 &e = *new KvSurfaceEngine2(&sc);
    FunctionSurface *s = new FunctionSurface(&sc, row.f);
    if (row.round) {
      s->nu = 4;
      s->nv = 2;
    }
    kvse::LiftMaterial *lift = nullptr;
    if (row.hole)
      s->keep = [](double u, double v) {
        return (u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5) >= 0.04;
      };
    if (row.displaced) {
      lift = new kvse::LiftMaterial(&sc, 0.1);
      s->SetMaterial(lift);
    }
    e.AddSurface(s, 0);
    e.Init();
    // The exact surface point of (u, v), displaced as the engine does.
    auto exact = [&](double u, double v) {
      KvVector3 p = row.f(u, v);
      if (lift)
        p.z += lift->Lift(u, v);
      return p;
    };
    int hits = 0, holes = 0;
    for (int k = 0; k < 200; k++) {
      double u = 0.02 + 0.96 * rnd(), v = 0.02 + 0.96 * rnd();
      KvVector3 target = exact(u, v);
      KvVector3 from = row.round ? target * 3.0 : target + KvVector3(0.1, 0.2, 3);
      KvVector3 dir = (target - from).Normalize();
      KvNode node;
      bool inHole = row.hole && (u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5) < 0.03;
      unsigned char hit = e.Intersect(KvRay(from, dir), node, 0, 100);
      if (inHole) {
        EXPECT_EQ(hit, 0) << row.name;
        holes++;
        continue;
      }
      if (row.hole && (u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5) < 0.05)
        continue;  // near the trimming edge the facet and the hole differ
      ASSERT_EQ(hit, 1) << row.name << " " << u << " " << v;
      hits++;
      EXPECT_EQ(node.object, s);
      EXPECT_LT((node.point - exact(node.u, node.v)).Length(), row.tolerance) << row.name;
      EXPECT_LT((node.point - target).Length(), 10 * row.tolerance) << row.name;
      EXPECT_NEAR(node.distance, (target - from).Length(), 10 * row.tolerance) << row.name;
      // The facet normal against the exact normal by differences of (u, v).
      double h = 1e-4;
      KvVector3 n;
      Cross(exact(node.u + h, node.v) - exact(node.u - h, node.v),
            exact(node.u, node.v + h) - exact(node.u, node.v - h), n);
      n.Normalize();
      KvVector3 g = node.geometricNormal;
      EXPECT_GT(std::fabs(Dot(n, g)), 0.95) << row.name << " " << node.u << " " << node.v;
    }
    EXPECT_GT(hits, 100) << row.name;
    if (row.hole) {
      EXPECT_GT(holes, 0);
    }
  }
}

}  // namespace
