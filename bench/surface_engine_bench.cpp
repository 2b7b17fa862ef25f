// The eager surface engine over a unit sphere of about 100,000
// micro-primitives: rays per second through its accelerator, and the time
// of the whole split (Init).  The caching engine over the same sphere: rays
// into cold cells (a budget of 0 closes every other cell at each opening, so
// nearly every ray refines the cells it enters) and into warm ones (every
// cell already open).
#include <benchmark/benchmark.h>

#include <vector>

#include "foundation/random.h"
#include "objects/primitives/sphere.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/scene.h"
#include "surface_engine/surface_engine.h"
#include "surface_engine/surface_engine2.h"
#include "surface_engine/surface_engine_interface.h"

namespace {

// Settings that cut the sphere's eight start rectangles to depth 6, and on
// to depth 7 where an edge measures more than 0.018: about 100,000 pieces.
void Configure(KvSurfaceEngine2 &engine, KvSphere &sphere) {
  engine.AddSurface(&sphere, 1);
  engine.SetSubdivision(6, 7);
  engine.SetTolerance(0.002, 0.018, 0.1);
  engine.SetCurvature(-1);
}

// Rays from a shell of radius 4 aimed at random points near the sphere.
std::vector<KvRay> Rays(long n) {
  std::vector<KvRay> rays;
  long state = 1;
  for (long i = 0; i < n; i++) {
    KvVector3 from(KvMinStdRandom(state) - 0.5, KvMinStdRandom(state) - 0.5,
                   KvMinStdRandom(state) - 0.5);
    from = from * (4.0 / from.Length());
    KvVector3 to(1.6 * (KvMinStdRandom(state) - 0.5), 1.6 * (KvMinStdRandom(state) - 0.5),
                 1.6 * (KvMinStdRandom(state) - 0.5));
    KvVector3 d = to - from;
    rays.emplace_back(from, d * (1.0 / d.Length()));
  }
  return rays;
}

void BM_SurfaceEngine2Rays(benchmark::State &state) {
  KvSphere sphere(nullptr);
  KvSurfaceEngine2 engine(nullptr);
  Configure(engine, sphere);
  engine.Init();
  std::vector<KvRay> rays = Rays(4096);
  KvNode node;
  long hits = 0;
  for (auto _ : state)
    for (const KvRay &ray : rays)
      hits += engine.Intersect(ray, node, 1e-6, 1e10);
  benchmark::DoNotOptimize(hits);
  state.counters["micro_primitives"] = double(engine.GetMicroPrimitives().GetSize());
  state.counters["hit_fraction"] =
      double(hits) / (double(state.iterations()) * double(rays.size()));
  state.SetItemsProcessed(state.iterations() * long(rays.size()));
}
BENCHMARK(BM_SurfaceEngine2Rays)->Unit(benchmark::kMillisecond);

void BM_SurfaceEngine2Split(benchmark::State &state) {
  KvSphere sphere(nullptr);
  KvSurfaceEngine2 engine(nullptr);
  Configure(engine, sphere);
  for (auto _ : state)
    engine.Init();
  state.counters["micro_primitives"] = double(engine.GetMicroPrimitives().GetSize());
}
BENCHMARK(BM_SurfaceEngine2Split)->Unit(benchmark::kMillisecond);

// The caching engine over the sphere with the same depths, in a scene whose
// budget is limit bytes.
struct CachingSphere {
  explicit CachingSphere(long limit) {
    scene.SetErrorHandler([](const KvError &) {});
    sphere = new KvSphere(&scene);
    engine = new KvSurfaceEngine(&scene);
    engine->AddSurface(sphere, 1);
    engine->SetSubdivision(3, 7);
    engine->SetTolerance(0.002, 0.018, 0.1);
    engine->SetCurvature(-1);
    Budget()->limit = limit;
    engine->Init();
  }
  KvSurfaceEngineInterface *Budget() {
    return static_cast<KvSurfaceEngineInterface *>(
        scene.GetInterface(KvSurfaceEngineInterfaceIndex));
  }
  KvScene scene{1024};
  KvSphere *sphere;
  KvSurfaceEngine *engine;
};

void CachingRays(benchmark::State &state, long limit, bool warm) {
  CachingSphere s(limit);
  // A cold ray refines whole cells: fewer of them keep a run short.
  std::vector<KvRay> rays = Rays(warm ? 4096 : 64);
  KvNode node;
  long hits = 0;
  if (warm)
    for (const KvRay &ray : rays)
      s.engine->Intersect(ray, node, 1e-6, 1e10);
  for (auto _ : state)
    for (const KvRay &ray : rays)
      hits += s.engine->Intersect(ray, node, 1e-6, 1e10);
  benchmark::DoNotOptimize(hits);
  state.counters["patches"] = double(s.engine->GetPatches().GetSize());
  state.counters["bytes_in_use"] = double(s.Budget()->used);
  state.counters["hit_fraction"] =
      double(hits) / (double(state.iterations()) * double(rays.size()));
  state.SetItemsProcessed(state.iterations() * long(rays.size()));
}

void BM_SurfaceEngineColdCells(benchmark::State &state) { CachingRays(state, 0, false); }
BENCHMARK(BM_SurfaceEngineColdCells)->Unit(benchmark::kMillisecond);

void BM_SurfaceEngineWarmCells(benchmark::State &state) { CachingRays(state, 1L << 40, true); }
BENCHMARK(BM_SurfaceEngineWarmCells)->Unit(benchmark::kMillisecond);

}  // namespace
