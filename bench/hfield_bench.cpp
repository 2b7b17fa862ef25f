// The "hfield" walk over sides 256 to 8192: the same terrain (a few octaves
// of waves over the unit square, sampled at each side) seen by a camera-like
// bundle of rays from above one edge, and the rays from their hits towards a
// low sun (shadow rays), each side with the walk that passes over blocks
// (shortcuts on) and with the plain walk (off).  The field is built in
// memory, one side at a time (8192 x 8192 holds about 1.1 GB).  Beside the
// mean time, best_ms reports the quickest pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/shortcuts.h"
#include "objects/meshes/hfield.h"
#include "scene/node.h"
#include "scene/ray.h"

namespace {

double Terrain(double x, double y) {
  double h = 0.0, amplitude = 0.12, frequency = 3.0;
  for (int octave = 0; octave < 6; octave++) {
    h += amplitude * std::sin(frequency * x + 1.7 * octave) * std::cos(frequency * 1.3 * y + octave);
    amplitude *= 0.45;
    frequency *= 2.1;
  }
  return h;
}

struct Field {
  long side = 0;
  bool shortcuts = true;
  std::unique_ptr<KvHField> field;
};

KvHField &FieldOf(long side, bool shortcuts) {
  static Field cached;
  if (cached.side != side || cached.shortcuts != shortcuts) {
    cached.field.reset();
    KvSetShortcutsEnabled(shortcuts);
    cached.field.reset(new KvHField(nullptr));
    KvHField &f = *cached.field;
    f.SetSize(side, side);
    for (long j = 0; j < side; j++)
      for (long i = 0; i < side; i++)
        f.SetPoints(i, j, Terrain(double(i) / (side - 1), double(j) / (side - 1)));
    f.Init();
    KvSetShortcutsEnabled(true);
    cached.side = side;
    cached.shortcuts = shortcuts;
  }
  return *cached.field;
}

// 64 x 48 rays from above the field's near edge towards its far side.
std::vector<KvRay> CameraRays() {
  std::vector<KvRay> rays;
  KvVector3 eye(0.5, -0.25, 0.45);
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) {
      KvVector3 d((x - 31.5) / 64.0, 1.0, -0.15 - 0.35 * (y / 47.0));
      rays.emplace_back(eye, d * (1.0 / d.Length()));
    }
  return rays;
}

void HFieldWalk(benchmark::State &state) {
  const long side = state.range(0);
  const bool shortcuts = state.range(1) != 0;
  KvHField &f = FieldOf(side, shortcuts);
  const std::vector<KvRay> camera = CameraRays();
  KvVector3 sun(-0.8, 0.3, 0.25);
  sun *= 1.0 / sun.Length();
  long hits = 0, rays = 0;
  const unsigned long long tests0 = f.CellTests();
  double best = 1e300;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const KvRay &ray : camera) {
      KvNode node;
      rays++;
      if (!f.Intersect(ray, node, 1e-6, 1e10))
        continue;
      hits++;
      KvNode shadow;
      rays++;
      benchmark::DoNotOptimize(f.Intersect(KvRay(node.point + sun * 1e-6, sun), shadow, 1e-6, 1e10));
    }
    best = std::min(best, std::chrono::duration<double, std::milli>(
                              std::chrono::steady_clock::now() - start).count());
  }
  state.counters["rays"] = benchmark::Counter(double(rays), benchmark::Counter::kIsRate);
  state.counters["hit_share"] = double(hits) / double(state.iterations() * camera.size());
  state.counters["cells_per_ray"] = double(f.CellTests() - tests0) / double(rays);
  // The quickest pass, in ms: on a shared machine the least disturbed.
  state.counters["best_ms"] = best;
}

void Sides(benchmark::internal::Benchmark *b) {
  for (long side : {256, 512, 1024, 2048, 4096, 8192})
    for (long shortcuts : {1, 0})
      b->Args({side, shortcuts});
}

BENCHMARK(HFieldWalk)->Apply(Sides)->Unit(benchmark::kMillisecond);

}  // namespace
