// The caching surface engine: the memory budget of the "surface-engine"
// interface, the split into patches and their lazy refinement, the cell
// grid and its cache, the grid walk of the ray queries (checked against the
// eager engine), and the "surface-engine" object factory.
#include "surface_engine/surface_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "accel/meta_cseads.h"
#include "accel/meta_object.h"
#include "foundation/heap_bytes.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/scene.h"
#include "surface_engine/cell_grid.h"
#include "surface_engine/engine_patch.h"
#include "surface_engine/micro_primitive.h"
#include "surface_engine/surface_engine2.h"
#include "surface_engine/surface_engine_interface.h"
#include "tests/support/reports.h"
#include "tests/surface_engine/surface_test_util.h"

namespace {

using kvse::FunctionSurface;
using kvtest::List;

struct Said {
  std::string message;
  long level;
};
std::vector<Said> said;
void Hear(const KvError &e) { said.push_back({e.GetString(), e.GetLevel()}); }

// Sets or clears VADODURIV_SE_MEMORY for one scope.
struct MemoryVariable {
  explicit MemoryVariable(const char *value) {
    if (const char *old = std::getenv("VADODURIV_SE_MEMORY")) {
      had = true;
      saved = old;
    }
    if (value)
      setenv("VADODURIV_SE_MEMORY", value, 1);
    else
      unsetenv("VADODURIV_SE_MEMORY");
  }
  ~MemoryVariable() {
    if (had)
      setenv("VADODURIV_SE_MEMORY", saved.c_str(), 1);
    else
      unsetenv("VADODURIV_SE_MEMORY");
  }
  bool had = false;
  std::string saved;
};

KvVector3 Bowl(double u, double v) { return KvVector3(u, v, u * u + v * v); }

struct EngineTest : ::testing::Test {
  MemoryVariable memory{nullptr};
  KvScene scene{1024};
  KvSurfaceEngine *engine = new KvSurfaceEngine(&scene);
  EngineTest() { said.clear(); }
  FunctionSurface *Surface(FunctionSurface::PointFn f) { return new FunctionSurface(&scene, f); }
  KvSurfaceEngineInterface *Budget() {
    return dynamic_cast<KvSurfaceEngineInterface *>(
        scene.GetInterface(KvSurfaceEngineInterfaceIndex));
  }
  long Patches() const { return engine->GetPatches().GetSize(); }
  // What the engine's Init holds on the heap: patches, their list, the grid.
  long InitBytes() const {
    const KvPointerArray<SE_Patch *> &list = engine->GetPatches();
    return list.GetSize() * KvHeapBytes(sizeof(SE_Patch)) +
           KvHeapBytes(list.GetCapacity() * sizeof(SE_Patch *)) + engine->GetGrid()->GetHeapSize();
  }
  SE_Patch *PatchAt(long i) const { return engine->GetPatches()[i]; }
  long OpenBytes() {
    long n = 0;
    for (SE_Cache *e = Budget()->head; e; e = e->older)
      if (e->cell)
        n += e->cell->size;
    return n;
  }
  long OpenCells() {
    long n = 0;
    for (SE_Cache *e = Budget()->head; e; e = e->older)
      if (e->cell)
        n++;
    return n;
  }
};

KvRay Ray(KvVector3 o, KvVector3 d) {
  KvRay r;
  r.origin = o;
  double l = d.Length();
  r.direction = d * (1.0 / l);
  return r;
}

// ---- budget ----

TEST(SurfaceEngineBudget, LimitFromTheEnvironment) {
  const struct {
    const char *value;
    long limit;
  } cases[] = {
      {nullptr, 33554432},
      {"1024", 1048576},
      {"abc", 0},
      {"  16x", 16384},
      {"-5", 0},
      {"0", 0},
      {"99999999999999999999", LONG_MAX},
      {"9007199254740993", LONG_MAX},  // KiB that would wrap a 64-bit byte count
      {"4194304", 4294967296L},        // wraps a 32-bit count, not here
  };
  for (const auto &c : cases) {
    MemoryVariable m(c.value);
    KvSurfaceEngineInterface se;
    EXPECT_EQ(se.limit, c.limit) << (c.value ? c.value : "unset");
    EXPECT_EQ(se.used, 0);
    EXPECT_EQ(se.head, nullptr);
    EXPECT_STREQ(se.GetName(), "surface-engine");
  }
}

TEST(SurfaceEngineBudget, CachingParameterOfTheInterfaceFactory) {
  MemoryVariable m("1");
  KvScene scene(1024);
  scene.SetErrorHandler(Hear);
  said.clear();
  EXPECT_EQ(scene.NewInterface("surface-engine", List({"caching", 2048L})), 1);
  auto *se = dynamic_cast<KvSurfaceEngineInterface *>(scene.GetInterface(1));
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->limit, 2097152);
  EXPECT_TRUE(said.empty());

  scene.NewInterface("surface-engine", List({"caching", 2.5, "cache", 1L, "caching", -3L}));
  se = dynamic_cast<KvSurfaceEngineInterface *>(scene.GetInterface(1));
  std::vector<std::string> texts;
  for (const Said &s : said)
    texts.push_back(s.message);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "wrong type for \"caching\" parameter", "wrong type for parameter id",
                       "unknown parameter cache\n", "wrong type for parameter id"}));
  EXPECT_EQ(se->limit, 0);
  scene.NewInterface("surface-engine", List({"caching", 9007199254740993L}));
  se = dynamic_cast<KvSurfaceEngineInterface *>(scene.GetInterface(1));
  EXPECT_EQ(se->limit, LONG_MAX);
}

// ---- split ----

TEST_F(EngineTest, DefaultsAndGridDensity) {
  const KvSurfaceSplitSettings &s = engine->GetSettings();
  EXPECT_EQ(s.minDepth, 4);
  EXPECT_EQ(s.maxDepth, 8);
  EXPECT_DOUBLE_EQ(s.t0, 0.002);
  EXPECT_DOUBLE_EQ(s.t1, 0.1);
  EXPECT_DOUBLE_EQ(s.flatness, 0.0004);
  // a = 1000 / (t1^2 / t0^2), b = 1000 / 2^(max - min), k = max(3, min(a, b)).
  const struct {
    double t0, t1;
    long lo, hi;
    double a, b, k;
  } cases[] = {
      {0.002, 0.1, 4, 8, 0.4, 62.5, 3},    {0.1, 0.1, 4, 8, 1000, 62.5, 62.5},
      {0.1, 0.1, 8, 4, 1000, 16000, 1000}, {0.1, 0.1, 4, 4, 1000, 1000, 1000},
      {0.1, 0.2, 0, 1, 250, 500, 250},
  };
  for (const auto &c : cases) {
    KvSurfaceSplitSettings st;
    st.SetTolerance(c.t0, c.t1, 0.1);
    st.SetSubdivision(c.lo, c.hi);
    EXPECT_DOUBLE_EQ(KvSurfaceEngineGridDensity(st), c.k) << c.t0 << " " << c.lo << " " << c.hi;
  }
}

TEST_F(EngineTest, FlatSquareGivesOneFinalPatchPerStartRectangle) {
  FunctionSurface *s = Surface(kvse::Plane);
  s->nu = 2;
  s->nv = 3;
  engine->AddSurface(s, 1);
  engine->Init();
  ASSERT_EQ(Patches(), 6);
  for (long i = 0; i < 6; i++) {
    EXPECT_EQ(PatchAt(i)->refine, 0);
    EXPECT_EQ(PatchAt(i)->Mode(), 0);
    EXPECT_EQ(PatchAt(i)->depth, 0);
  }
  // Outer loop u, inner loop v.
  EXPECT_FLOAT_EQ(PatchAt(1)->va, 1.0f / 3);
  EXPECT_FLOAT_EQ(PatchAt(1)->ub, 0.5f);
  EXPECT_EQ(s->inits, 1);
  EXPECT_EQ(Budget()->used, InitBytes());
}

TEST_F(EngineTest, AlwaysCurvedRectangleGives256LazyPatchesAtDepth4) {
  FunctionSurface *s = Surface(Bowl);
  engine->AddSurface(s, 0);
  engine->SetCurvature(0.001);
  engine->Init();
  ASSERT_EQ(Patches(), 256);
  for (long i = 0; i < 256; i++) {
    SE_Patch *p = PatchAt(i);
    EXPECT_EQ(p->refine, 1);
    EXPECT_EQ(p->depth, 4);
    EXPECT_EQ(p->Mode(), 3);
    for (int k = 0; k < 4; k++)
      EXPECT_TRUE(p->EdgeActive(k));
  }
  EXPECT_EQ(s->inits, 0);
}

TEST_F(EngineTest, SubdivisionBoundsMakeOnePatch) {
  FunctionSurface *s = Surface(kvse::Globe);
  engine->AddSurface(s, 1);
  engine->SetSubdivision(0, 0);
  engine->Init();
  ASSERT_EQ(Patches(), 1);
  EXPECT_EQ(PatchAt(0)->refine, 0);
  // Final: the corner box with no margin.
  KvVector3 lo, hi;
  PatchAt(0)->BoundingBox(lo, hi);
  EXPECT_DOUBLE_EQ(lo.z, -1.0);
  EXPECT_DOUBLE_EQ(hi.z, 1.0);

  engine->SetSubdivision(0, 8);
  engine->Init();
  ASSERT_EQ(Patches(), 1);
  SE_Patch *p = PatchAt(0);
  EXPECT_EQ(p->refine, 1);
  EXPECT_EQ(p->Mode(), 3);
  for (int k = 0; k < 4; k++)
    EXPECT_TRUE(p->EdgeActive(k));
}

TEST_F(EngineTest, LazyBoundsHoldWhatTheRefinementMakes) {
  // Corners at height 0, the middle of the u edges at 1 and 2.
  FunctionSurface *s =
      Surface([](double u, double v) { return KvVector3(u, v, std::sin(M_PI * u) * (1 + v)); });
  engine->AddSurface(s, 1);
  engine->SetSubdivision(0, 8);
  engine->Init();
  ASSERT_EQ(Patches(), 1);
  KvVector3 lo, hi;
  PatchAt(0)->BoundingBox(lo, hi);
  EXPECT_GT(hi.z, 1.99);
  EXPECT_LT(hi.z, 2.01);
  EXPECT_LT(lo.z, 0.0);
}

TEST_F(EngineTest, OneDirectionSplitsStayInThatDirection) {
  // A tent along u: only the u edges are ever curved.
  FunctionSurface *s =
      Surface([](double u, double v) { return KvVector3(u, v, 0.5 - std::fabs(u - 0.5)); });
  engine->AddSurface(s, 1);
  engine->SetSubdivision(1, 8);
  engine->Init();
  ASSERT_EQ(Patches(), 2);
  for (long i = 0; i < 2; i++) {
    EXPECT_EQ(PatchAt(i)->refine, 1);
    EXPECT_EQ(PatchAt(i)->Mode(), 1);
    EXPECT_FALSE(PatchAt(i)->EdgeActive(1));
    EXPECT_FALSE(PatchAt(i)->EdgeActive(3));
  }
  // The halves are flat: each refines into its own single quad.
  KvPointerArray<KvMetaObject *> list;
  PatchAt(1)->Split(list);
  ASSERT_EQ(list.GetSize(), 1);
  auto *quad = dynamic_cast<SE_TPatch *>(list[0]);
  ASSERT_NE(quad, nullptr);
  EXPECT_FLOAT_EQ(quad->ua, 0.5f);
  delete list[0];
}

TEST_F(EngineTest, LeafRuleOfAFinalPatch) {
  FunctionSurface *s = Surface(kvse::Plane);
  const KvVector3 a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0);
  const struct {
    KvVector3 p[4];
    int triangle;  // 0: quad; 1: (P0, P3, P2); 2: (P0, P1, P2)
  } cases[] = {{{a, a, c, d}, 1},
               {{a, b, b, d}, 1},
               {{a, b, c, c}, 2},
               {{a, b, c, a}, 2},
               {{a, b, c, d}, 0}};
  for (const auto &k : cases) {
    SE_Patch patch(engine, s);
    patch.SetRectangle(KvVector2(0.25, 0.5), KvVector2(0.75, 1.0));
    for (int i = 0; i < 4; i++)
      patch.SetCorner(i, k.p[i]);
    patch.refine = 0;
    patch.Init();
    KvPointerArray<KvMetaObject *> list;
    patch.Split(list);
    patch.Split(list);  // the same pieces every time
    ASSERT_EQ(list.GetSize(), 2);
    if (k.triangle == 0) {
      auto *q = dynamic_cast<SE_TPatch *>(list[0]);
      ASSERT_NE(q, nullptr);
      EXPECT_FLOAT_EQ(q->vb, 1.0f);
    } else {
      auto *t = dynamic_cast<SE_Triangle *>(list[0]);
      ASSERT_NE(t, nullptr);
      const int corner = k.triangle == 1 ? 3 : 1;
      EXPECT_EQ(t->Vertex(0), k.p[0]);
      EXPECT_EQ(t->Vertex(1), k.p[corner]);
      EXPECT_EQ(t->Vertex(2), k.p[2]);
      EXPECT_FLOAT_EQ(t->u[1], k.triangle == 1 ? 0.25f : 0.75f);
      EXPECT_FLOAT_EQ(t->v[1], k.triangle == 1 ? 1.0f : 0.5f);
      EXPECT_FLOAT_EQ(t->u[2], 0.75f);
      auto *t2 = dynamic_cast<SE_Triangle *>(list[1]);
      EXPECT_EQ(t2->Vertex(1), t->Vertex(1));
    }
    delete list[0];
    delete list[1];
  }
}

TEST_F(EngineTest, LazyPatchOnAPlaneIsOneLeafWithAWidenedBox) {
  FunctionSurface *s = Surface(kvse::Plane);
  SE_Patch patch(engine, s);
  patch.SetRectangle(KvVector2(0, 0), KvVector2(2, 1));
  const KvVector3 p[4] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
  for (int i = 0; i < 4; i++)
    patch.SetCorner(i, p[i]);
  const unsigned char all[4] = {1, 1, 1, 1};
  patch.SetModeEdges(3, all);
  patch.Init();
  KvVector3 lo, hi;
  patch.BoundingBox(lo, hi);
  EXPECT_NEAR(lo.x, -2e-5, 1e-9);
  EXPECT_NEAR(hi.y, 1 + 1e-5, 1e-7);
  // The quad's own box is widened by 1e-8 along its flat axis first.
  EXPECT_NEAR(lo.z, -1.01e-6, 1e-10);
  KvPointerArray<KvMetaObject *> list;
  patch.Split(list);
  ASSERT_EQ(list.GetSize(), 1);
  delete list[0];
  // The box test of a final patch also asks its four-corner sphere.
  patch.refine = 0;
  patch.Init();
  EXPECT_EQ(patch.IntersectBox(KvVector3(1.9, 0.95, -1), KvVector3(2.5, 1.5, 1)), 1);
  EXPECT_EQ(patch.IntersectBox(KvVector3(2, 1, 0), KvVector3(3, 3, 0)), 1);
  SE_Patch tilted(engine, s);
  const KvVector3 q[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (int i = 0; i < 4; i++)
    tilted.SetCorner(i, q[i]);
  tilted.refine = 0;
  tilted.Init();
  // Inside the corner box, but beyond the sphere of radius sqrt(0.5).
  EXPECT_EQ(tilted.IntersectBox(KvVector3(0.99, 0.99, -1), KvVector3(2, 2, 1)), 1);
  EXPECT_EQ(tilted.IntersectBox(KvVector3(1.0, 1.0, 0.8), KvVector3(2, 2, 1)), 0);
  EXPECT_EQ(tilted.IntersectSphere(KvVector3(0.5, 0.5, 2), 1.0), 0);
  EXPECT_EQ(tilted.IntersectSphere(KvVector3(0.5, 0.5, 1), 1.0), 1);
}

TEST_F(EngineTest, DisplacedBoundsHoldTheDisplacedPieces) {
  FunctionSurface *s = Surface(kvse::Plane);
  auto *lift = new kvse::LiftMaterial(&scene, 0.3);
  s->SetMaterial(lift);
  engine->AddSurface(s, 1);
  engine->SetSubdivision(0, 6);
  engine->Init();
  ASSERT_EQ(Patches(), 1);
  KvVector3 lo, hi;
  PatchAt(0)->BoundingBox(lo, hi);
  // sin(3u + 2v + 0.5) reaches 1 inside the square, not at its corners.
  EXPECT_GT(hi.z, 0.29);
}

TEST_F(EngineTest, BilinearRayTestOfThePatch) {
  FunctionSurface *s = Surface(kvse::Plane);
  SE_Patch patch(engine, s);
  patch.SetRectangle(KvVector2(2, 4), KvVector2(4, 8));
  const KvVector3 p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}};
  for (int i = 0; i < 4; i++)
    patch.SetCorner(i, p[i]);
  patch.refine = 0;
  patch.Init();
  KvNode node;
  // B(s, t) = (s, t, s t): at (0.5, 0.5) the height is 0.25.
  KvRay down = Ray(KvVector3(0.5, 0.5, 3), KvVector3(0, 0, -1));
  ASSERT_EQ(patch.Intersect(down, node, 0, 10), 1);
  EXPECT_NEAR(node.distance, 2.75, 1e-9);
  EXPECT_NEAR(node.u, 3.0, 1e-9);
  EXPECT_NEAR(node.v, 6.0, 1e-9);
  EXPECT_EQ(node.object, s);
  EXPECT_EQ(patch.Intersect(down, node, 0, 2.7), 0);
  EXPECT_EQ(patch.Intersect(Ray(KvVector3(1.5, 0.5, 3), KvVector3(0, 0, -1)), node, 0, 10), 0);
  KvNodeStack stack;
  EXPECT_EQ(patch.Intersect(down, stack), 1);
  ASSERT_EQ(stack.count, 1);
  EXPECT_NEAR(stack[0].distance, 2.75, 1e-9);
  EXPECT_EQ(stack[0].geometricNormal, KvVector3());
}

// ---- grid ----

TEST(SurfaceEngineGrid, ResolutionFromPatchCount) {
  const long cases[][2] = {{0, 3},   {1, 3},    {80, 5},   {81, 3},
                           {100, 5}, {1000, 7}, {1029, 7}, {1030, 9}};
  for (const auto &c : cases)
    EXPECT_EQ(SE_GridResolution(c[0], 3), c[1]) << c[0];
}

TEST_F(EngineTest, NoPatchesGiveTwentySevenNullCellsAndNoHits) {
  engine->Init();
  const SE_SEADS *grid = engine->GetGrid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->resolution, 3);
  for (long i = 0; i < 27; i++)
    EXPECT_EQ(grid->cells[i], nullptr);
  KvNode node;
  KvNodeStack stack;
  EXPECT_EQ(engine->Intersect(Ray(KvVector3(0, 0, -5), KvVector3(0, 0, 1)), node, 0, 1e10), 0);
  EXPECT_EQ(engine->Intersect(Ray(KvVector3(0, 0, -5), KvVector3(0, 0, 1)), stack), 0);
}

TEST_F(EngineTest, NeverInitialisedEngineMissesAndIsEmpty) {
  engine->AddSurface(Surface(kvse::Plane), 1);
  KvNode node;
  KvNodeStack stack;
  KvRay ray = Ray(KvVector3(0.5, 0.5, 1), KvVector3(0, 0, -1));
  EXPECT_EQ(engine->Intersect(ray, node, 0, 1e10), 0);
  EXPECT_EQ(engine->Intersect(ray, stack), 0);
  KvVector3 lo, hi;
  engine->BoundingBox(lo, hi);
  EXPECT_GT(lo.x, hi.x);
  EXPECT_EQ(engine->IntersectBox(KvVector3(-9, -9, -9), KvVector3(9, 9, 9)), 0);
  EXPECT_EQ(engine->IntersectSphere(KvVector3(), 100), 0);
}

TEST_F(EngineTest, BoundsOfAnInitialisedEngine) {
  engine->AddSurface(Surface(kvse::Plane), 1);
  engine->Init();
  KvVector3 lo, hi;
  engine->BoundingBox(lo, hi);
  EXPECT_NEAR(lo.x, -1e-6, 1e-12);
  EXPECT_NEAR(hi.z, 1e-6, 1e-12);
  // Boxes sharing a face overlap; a sphere at exactly its radius touches.
  EXPECT_EQ(engine->IntersectBox(hi, hi + KvVector3(1, 1, 1)), 1);
  EXPECT_EQ(engine->IntersectBox(hi + KvVector3(0.1, 0, 0), hi + KvVector3(1, 1, 1)), 0);
  EXPECT_EQ(engine->IntersectSphere(KvVector3(hi.x + 0.5, 0.5, 0), 0.5), 1);
  EXPECT_EQ(engine->IntersectSphere(KvVector3(hi.x + 0.5, 0.5, 0), 0.49), 0);
  KvVector3 c;
  double r;
  engine->BoundingSphere(c, r);
  EXPECT_NEAR(r, (hi - lo).Length() / 2, 1e-12);
}

// ---- queries against the eager engine ----

struct PairTest : EngineTest {
  KvSurfaceEngine2 *eager = new KvSurfaceEngine2(&scene);
  FunctionSurface *globe = nullptr;
  void Build(long depth) {
    globe = Surface(kvse::Globe);
    globe->nu = 2;
    globe->nv = 2;
    engine->AddSurface(globe, 0);
    eager->AddSurface(globe, 0);
    engine->SetSubdivision(depth, depth);
    eager->SetSubdivision(depth, depth);
    engine->Init();
    eager->Init();
  }
  std::vector<KvRay> Rays() {
    std::vector<KvRay> rays;
    const SE_SEADS *g = engine->GetGrid();
    // Along the axes, through the grid's corner lines, and diagonals
    // through cell corners.
    for (int a = 0; a < 3; a++)
      for (double off : {0.0, 0.3, -0.55}) {
        KvVector3 o(off, off * 0.5, 0), d;
        o[a] = -4;
        d[a] = 1;
        rays.push_back(Ray(o, d));
        o[a] = 4;
        d[a] = -1;
        rays.push_back(Ray(o, d));
      }
    KvVector3 corner = g->boxMin + g->cellSize;
    rays.push_back(Ray(g->boxMin - KvVector3(1, 1, 1), KvVector3(1, 1, 1)));
    rays.push_back(Ray(corner - KvVector3(2, 0, 0), KvVector3(1, 0, 0)));
    rays.push_back(Ray(corner - KvVector3(0, 2, 2), KvVector3(0, 1, 1)));
    rays.push_back(Ray(g->boxMax + KvVector3(1, 1, 1), KvVector3(-1, -1, -1)));
    for (int i = 0; i < 40; i++) {
      double a = 0.7 * i, b = 1.3 * i;
      KvVector3 o(3 * std::cos(a), 3 * std::sin(a), 2 * std::sin(b));
      KvVector3 target(0.4 * std::sin(b), 0.3 * std::cos(a), 0.2 * std::cos(b));
      rays.push_back(Ray(o, target - o));
    }
    rays.push_back(Ray(KvVector3(0.1, 0.2, 0.05), KvVector3(1, 0.5, 0.2)));  // from inside
    return rays;
  }
  void Compare() {
    for (const KvRay &ray : Rays()) {
      KvNode a, b;
      unsigned char ha = engine->Intersect(ray, a, 0, 1e10);
      unsigned char hb = eager->Intersect(ray, b, 0, 1e10);
      ASSERT_EQ(ha, hb) << ray.origin.x << " " << ray.origin.y << " " << ray.origin.z;
      if (ha) {
        EXPECT_EQ(a.distance, b.distance);
        EXPECT_EQ(a.point, b.point);
        // At a pole every u names the same point.
        if (std::fabs(a.point.z) < 0.999) {
          EXPECT_EQ(a.u, b.u);
          EXPECT_EQ(a.v, b.v);
        }
        EXPECT_EQ(a.object, globe);
      }
      KvNodeStack sa, sb;
      engine->Intersect(ray, sa);
      eager->Intersect(ray, sb);
      // The eager engine lists a hit once per primitive met; the caching
      // one merges hits closer than 1e-8.
      std::vector<double> distinct;
      for (long i = 0; i < sb.count; i++)
        if (distinct.empty() || sb[i].distance > distinct.back() + 1e-8)
          distinct.push_back(sb[i].distance);
      ASSERT_EQ(sa.count, static_cast<long>(distinct.size()));
      for (long i = 0; i < sa.count; i++)
        EXPECT_EQ(sa[i].distance, distinct[i]);
    }
  }
};

TEST_F(PairTest, EqualDepthsGiveTheEagerEnginesHits) {
  Build(3);
  Compare();
  EXPECT_GT(OpenCells(), 1);
}

TEST_F(PairTest, EqualDepthsGiveTheEagerEnginesHitsWithLimitZero) {
  Budget()->limit = 0;
  Build(4);
  Compare();
  EXPECT_EQ(OpenCells(), 1);
}

TEST_F(PairTest, AllHitsFromInsideAreAlongTheCallersRay) {
  Build(3);
  KvNodeStack stack;
  KvRay ray = Ray(KvVector3(0.1, 0.05, 0.1), KvVector3(0, 0, 1));
  EXPECT_EQ(engine->Intersect(ray, stack), 2);
  ASSERT_EQ(stack.count, 2);
  EXPECT_NEAR(stack[0].distance, -1.0937, 0.02);
  EXPECT_NEAR(stack[1].distance, 0.8937, 0.02);
  // From outside, pointing away: both crossings lie behind the origin.
  KvNodeStack behind;
  engine->Intersect(Ray(KvVector3(0.1, 0.05, 3), KvVector3(0, 0, 1)), behind);
  ASSERT_EQ(behind.count, 2);
  EXPECT_NEAR(behind[0].distance, -3.9937, 0.02);
  EXPECT_NEAR(behind[1].distance, -2.0063, 0.02);
}

TEST_F(EngineTest, NearDistanceIsRaisedOnlyWhenPositive) {
  FunctionSurface *s = Surface(kvse::Plane);
  engine->AddSurface(s, 1);
  engine->Init();
  KvRay ray = Ray(KvVector3(0.3, 0.4, 0.0005), KvVector3(0, 0, -1));
  KvNode node;
  EXPECT_EQ(engine->Intersect(ray, node, 1e-9, 10), 0);
  EXPECT_EQ(engine->Intersect(ray, node, 0, 10), 1);
  EXPECT_NEAR(node.distance, 0.0005, 1e-12);
  EXPECT_EQ(engine->Intersect(ray, node, -1, 10), 1);
  // Just beyond the far distance is no hit.
  EXPECT_EQ(engine->Intersect(ray, node, 0, 0.0004), 0);
}

TEST_F(EngineTest, PrimitiveInTwoCellsIsReportedOnce) {
  // One big final quad, filed in many cells.
  FunctionSurface *s = Surface(kvse::Plane);
  FunctionSurface *t = Surface([](double u, double v) { return KvVector3(u, v, 1.0); });
  engine->AddSurface(s, 1);
  engine->AddSurface(t, 1);
  engine->Init();
  KvNodeStack stack;
  KvRay slant = Ray(KvVector3(0.01, 0.02, -1), KvVector3(0.3, 0.2, 1));
  EXPECT_EQ(engine->Intersect(slant, stack), 2);
  ASSERT_EQ(stack.count, 2);
  EXPECT_EQ(stack[0].object, s);
  EXPECT_EQ(stack[1].object, t);
}

// ---- cache ----

// Bytes the C allocator has handed out and not taken back, where the C
// library tells (-1 elsewhere, and under a sanitizer's own allocator).
long HeapInUse() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33) && !defined(__SANITIZE_ADDRESS__)
  struct mallinfo2 m = mallinfo2();
  return static_cast<long>(m.uordblks + m.hblkhd);
#else
  return -1;
#endif
}

// The budget counts what the heap really holds for an engine's patches and
// grid and for the micro-geometry of its open cells, so that a limit bounds
// the memory they take.
TEST_F(EngineTest, BudgetCountsWhatTheHeapHolds) {
  if (HeapInUse() < 0)
    GTEST_SKIP() << "no heap statistics here";
  FunctionSurface *s = Surface(Bowl);
  s->nu = s->nv = 2;
  engine->AddSurface(s, 0);
  engine->SetCurvature(0.001);
  engine->SetSubdivision(4, 6);
  Budget()->limit = LONG_MAX;
  const long start = HeapInUse();
  engine->Init();
  const long initHeap = HeapInUse() - start, initCounted = Budget()->used;
  if (initHeap <= 0)
    GTEST_SKIP() << "the allocator gives no figures";
  EXPECT_NEAR(initCounted, initHeap, 0.05 * initHeap);
  // Opens every cell in grid order; the largest heap growth since the start
  // seen after an opening.
  auto openAll = [&] {
    const SE_SEADS *grid = engine->GetGrid();
    long peak = 0;
    for (long i = 0; i < grid->layer * grid->resolution; i++)
      if (SE_Cell *cell = grid->cells[i]) {
        cell->Open();
        cell->Close();
        peak = std::max(peak, HeapInUse() - start);
      }
    return peak;
  };
  openAll();
  const long cellsHeap = HeapInUse() - start - initHeap,
             cellsCounted = Budget()->used - initCounted;
  ASSERT_GT(cellsCounted, 1000000);
  EXPECT_NEAR(cellsCounted, cellsHeap, 0.05 * cellsHeap);
  // Within a limit of a quarter of that, the memory stays within the limit.
  engine->Init();
  EXPECT_EQ(Budget()->used, initCounted);
  Budget()->limit = initCounted + cellsCounted / 4;
  const long peak = openAll();
  EXPECT_LE(Budget()->used, Budget()->limit);
  EXPECT_LE(peak, 1.1 * Budget()->limit);
}

TEST_F(EngineTest, OpeningCountsRefinesOnceAndEvictsOverTheLimit) {
  FunctionSurface *s = Surface(Bowl);
  engine->AddSurface(s, 1);
  engine->SetCurvature(0.001);
  engine->Init();
  const long afterInit = Budget()->used;
  EXPECT_EQ(afterInit, InitBytes());
  KvNode node;
  KvRay first = Ray(KvVector3(0.1, 0.1, 5), KvVector3(0, 0, -1));
  ASSERT_EQ(engine->Intersect(first, node, 0, 1e10), 1);
  ASSERT_GE(OpenCells(), 1);
  SE_Cell *cell = Budget()->head->cell;
  EXPECT_EQ(Budget()->used, afterInit + OpenBytes());
  ASSERT_TRUE(cell->IsOpen());
  EXPECT_EQ(cell->size, cell->GeometryBytes());
  // A second ray into the open cell refines nothing.
  long evaluations = s->parametrizes + s->pparametrizes;
  ASSERT_EQ(engine->Intersect(first, node, 0, 1e10), 1);
  EXPECT_EQ(s->parametrizes + s->pparametrizes, evaluations);

  KvRay second = Ray(KvVector3(0.9, 0.9, 5), KvVector3(0, 0, -1));
  ASSERT_EQ(engine->Intersect(second, node, 0, 1e10), 1);
  EXPECT_GE(OpenCells(), 2);
  EXPECT_NE(Budget()->head->cell, cell);
  // The first ray moves its cell to the front again.
  ASSERT_EQ(engine->Intersect(first, node, 0, 1e10), 1);
  EXPECT_EQ(Budget()->head->cell, cell);
  EXPECT_EQ(Budget()->used, afterInit + OpenBytes());

  // Limit 0: an opening closes every other unpinned cell.
  Budget()->limit = 0;
  KvRay third = Ray(KvVector3(0.5, 0.1, 5), KvVector3(0, 0, -1));
  ASSERT_EQ(engine->Intersect(third, node, 0, 1e10), 1);
  EXPECT_EQ(OpenCells(), 1);
  EXPECT_FALSE(cell->IsOpen());
  EXPECT_EQ(Budget()->used, afterInit + Budget()->head->cell->size);
  // A cell in use is never closed: the budget stays exceeded instead.
  SE_Cell *busy = Budget()->head->cell;
  busy->pins++;
  ASSERT_EQ(engine->Intersect(first, node, 0, 1e10), 1);
  EXPECT_TRUE(busy->IsOpen());
  EXPECT_EQ(Budget()->tail->cell, busy);
  EXPECT_EQ(Budget()->used, afterInit + OpenBytes());
  busy->Close();

  // Re-initialising gives everything back before counting anew.
  engine->Init();
  EXPECT_EQ(Budget()->used, afterInit);
  EXPECT_EQ(Budget()->head, nullptr);
  engine->Destroy();
  EXPECT_EQ(Budget()->used, 0);
}

// A hit names its piece by something that outlives the piece: the cell's
// pieces are freed when it closes and made again, at other addresses, when
// it reopens, while the ray continued from the hit may still be on its way.
TEST_F(EngineTest, AHitKeepsItsNameWhenItsCellClosesAndReopens) {
  FunctionSurface *s = Surface(Bowl);
  engine->AddSurface(s, 1);
  engine->SetCurvature(0.001);
  engine->Init();
  Budget()->limit = 0;  // each opening closes every other cell
  KvRay first = Ray(KvVector3(0.1, 0.1, 5), KvVector3(0, 0, -1));
  KvRay other = Ray(KvVector3(0.9, 0.9, 5), KvVector3(0, 0, -1));
  KvNode hit, elsewhere, again;
  ASSERT_EQ(engine->Intersect(first, hit, 0, 1e10), 1);
  SE_Cell *cell = Budget()->head->cell;
  // Another cell opens where the first one's pieces were freed.
  ASSERT_EQ(engine->Intersect(other, elsewhere, 0, 1e10), 1);
  ASSERT_FALSE(cell->IsOpen());
  EXPECT_NE(elsewhere.primitive, hit.primitive);
  ASSERT_EQ(engine->Intersect(first, again, 0, 1e10), 1);
  EXPECT_EQ(again.primitive, hit.primitive);
  EXPECT_EQ(again.distance, hit.distance);

  // Continued from (just above) the hit after yet another closing, the ray
  // skips the piece it leaves, which it meets without the skip.
  ASSERT_EQ(engine->Intersect(other, elsewhere, 0, 1e10), 1);
  KvRay on = Ray(hit.point + KvVector3(0, 0, 1e-3), KvVector3(0, 0, -1));
  KvNode next;
  ASSERT_EQ(engine->Intersect(on, next, 0, 1e10), 1);
  EXPECT_EQ(next.primitive, hit.primitive);
  ASSERT_EQ(engine->Intersect(other, elsewhere, 0, 1e10), 1);
  on.lastHit = hit.primitive;
  if (engine->Intersect(on, next, 0, 1e10))
    EXPECT_NE(next.primitive, hit.primitive);
  // All hits along the line name their pieces the same way.
  ASSERT_EQ(engine->Intersect(other, elsewhere, 0, 1e10), 1);
  KvNodeStack all;
  engine->Intersect(on, all);
  long named = 0;
  for (long i = 0; i < all.count; i++)
    named += all[i].primitive == hit.primitive;
  EXPECT_EQ(named, 1);
}

TEST_F(EngineTest, ReplacedInterfaceNeverGoesNegative) {
  engine->AddSurface(Surface(Bowl), 1);
  engine->SetCurvature(0.001);
  engine->Init();
  KvNode node;
  ASSERT_EQ(engine->Intersect(Ray(KvVector3(0.1, 0.1, 5), KvVector3(0, 0, -1)), node, 0, 1e10), 1);
  scene.NewInterface("surface-engine", KvArgList());
  EXPECT_EQ(Budget()->used, 0);
  // The old cell was closed with the old interface; it opens again here.
  ASSERT_EQ(engine->Intersect(Ray(KvVector3(0.1, 0.1, 5), KvVector3(0, 0, -1)), node, 0, 1e10), 1);
  const long cellBytes = Budget()->used;
  EXPECT_GT(cellBytes, 0);
  engine->Init();
  EXPECT_EQ(Budget()->used, InitBytes());
  scene.NewInterface("surface-engine", KvArgList());
  engine->Destroy();
  EXPECT_EQ(Budget()->used, 0);
}

TEST_F(EngineTest, XformMovesEachOwnSurfaceOnceAndResplits) {
  FunctionSurface *own = Surface(kvse::Plane);
  FunctionSurface *other = Surface(kvse::Plane);
  engine->AddSurface(own, 1);
  engine->AddSurface(own, 1);
  engine->AddSurface(other, 0);
  engine->Xform(KvTransform());
  EXPECT_EQ(own->xforms, 1);
  EXPECT_EQ(other->xforms, 0);
  EXPECT_EQ(own->inits, 2);  // Init goes by the list: once per entry
  EXPECT_EQ(Patches(), 3);
}

// ---- factory ----

TEST_F(EngineTest, FactoryReadsTheParameterList) {
  scene.SetErrorHandler(Hear);
  for (int i = 0; i < 6; i++)
    scene.NewObject("sphere", List({"radius", 1.0}));
  const long h3 = 3, h5 = 5;
  long handle = scene.NewObject(
      "surface-engine",
      List({"surfaces", h3, h5, "uniform", 1L, "caching", "fast", "curvature", 0.01, "subdivision",
            1L, 2L, "subdivision", 3L, 5L, "tolerance", 0.1, 0.2, 0.3}));
  auto *e = dynamic_cast<KvSurfaceEngine *>(scene.GetObject(handle));
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->GetSurfaceCount(), 2);
  EXPECT_EQ(e->GetSurface(0), scene.GetObject(h3));
  EXPECT_EQ(e->GetSurface(1), scene.GetObject(h5));
  EXPECT_EQ(e->GetSettings().uniform, 1);
  EXPECT_DOUBLE_EQ(e->GetSettings().flatness, 0.0001);
  EXPECT_EQ(e->GetSettings().minDepth, 3);
  EXPECT_EQ(e->GetSettings().maxDepth, 5);
  EXPECT_DOUBLE_EQ(e->GetSettings().t2, 0.3);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].message, "old \"caching\" parameter: ignored");
  EXPECT_EQ(said[0].level, 0);
}

TEST_F(EngineTest, FactoryFaults) {
  scene.SetErrorHandler(Hear);
  const long h = scene.NewObject("sphere", List({"radius", 1.0}));
  const long other = scene.NewObject("surface-engine", List({}));
  const long handles[] = {h, 999, h};
  const struct {
    KvArgList list;
    std::vector<std::string> texts;
    long surfaces;
    double flatness;
    unsigned char uniform;
  } cases[] = {
      {List({"surfaces", KvArgType(3, handles)}),
       {"bad object handle 999 for \"surfaces\" parameter"},
       2,
       0.0004,
       0},
      {List({"surfaces", KvArgType(0, handles), "uniform", 7L}), {}, 0, 0.0004, 1},
      {List({"uniform", 0.5}),
       {"wrong type for \"uniform\" parameter", "wrong type for parameter id"},
       0,
       0.0004,
       0},
      {List({"curvature", -0.01}), {}, 0, -0.01, 0},
      {List({"tolerance", 0.1, 0.2}),
       {"wrong type for \"tolerance\" parameter", "wrong type for parameter id",
        "wrong type for parameter id"},
       0,
       0.0004,
       0},
      {List({"surfaces", "curvature", 0.5, "size", 1L}),
       {"wrong type for \"surfaces\" parameter", "unknown parameter size\n",
        "wrong type for parameter id"},
       0,
       0.25,
       0},
      {List({"surfaces"}), {"wrong type for \"surfaces\" parameter"}, 0, 0.0004, 0},
      {List({"surfaces", other, h}), {"object is not a surface"}, 1, 0.0004, 0},
  };
  for (const auto &c : cases) {
    said.clear();
    long handle = scene.NewObject("surface-engine", c.list);
    auto *e = dynamic_cast<KvSurfaceEngine *>(scene.GetObject(handle));
    ASSERT_NE(e, nullptr);
    std::vector<std::string> texts;
    for (const Said &s : said)
      texts.push_back(s.message);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(e->GetSurfaceCount(), c.surfaces);
    EXPECT_DOUBLE_EQ(e->GetSettings().flatness, c.flatness);
    EXPECT_EQ(e->GetSettings().uniform, c.uniform);
  }
}

TEST(SurfaceEngineDeath, AddingAnObjectThatIsNotASurfaceEndsTheProcess) {
  EXPECT_EXIT(
      {
        KvScene scene(1024);
        KvSurfaceEngine engine(&scene);
        KvObject plain(&scene);
        engine.AddSurface(&plain, 1);
      },
      testing::ExitedWithCode(1), "object is not a surface");
}

}  // namespace
