// A whole render of nine spheres, each coloured by one noise pattern
// ("marble", "granite", "wood", "agate", "blotches", "polarcrackle", "pits",
// "dents" and "radial" with turbulence), lit by two point lights, through the
// pinhole camera at 640 x 480; argument 1 takes one sample per pixel,
// argument 2 two samples refined up to 4.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/bench_support.h"
#include "bench/scenes.h"
#include "scene/scene.h"

namespace {

void BM_RenderNoiseSpheres(benchmark::State &state) {
  kvbench::UseBuildData();
  KvScene scene(4096);
  kvbench::BuildNoiseSpheres(scene);
  long camera = kvbench::NoiseSpheresCamera(scene, state.range(0));
  kvbench::QuietStderr quiet;
  for (auto _ : state)
    scene.Render(camera, 640, 480, 0, 0, 1, 1);
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_RenderNoiseSpheres)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
