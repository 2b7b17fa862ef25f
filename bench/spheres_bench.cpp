// Whole renders of the example scene of twenty-five reflective spheres
// (examples/spheres.py): the same lights, materials, floor, sky sphere,
// camera and savers, built through the library's API and rendered at
// 640 x 480 with one sample per pixel and at 320 x 240 with the example's
// antialiasing.  Each iteration builds a fresh scene and renders one frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench/bench_support.h"
#include "bench/scenes.h"
#include "scene/scene.h"
#include "scene/scene_proxy.h"

namespace {

// Arguments: width, height, antialiasing (0 or 1).
void BM_RenderSpheres(benchmark::State &state) {
  kvbench::UseBuildData();
  char dir[] = "/tmp/kvbench_spheres_XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  long width = state.range(0), height = state.range(1);
  bool aa = state.range(2);
  {
    kvbench::QuietStderr quiet;
    for (auto _ : state) {
      // Glossy reflections draw from the C library's generator: every frame
      // starts from its first state, as in a fresh process.
      std::srand(1);
      KvScene scene(10240);
      long camera = kvbench::BuildSpheres(scene, dir, aa);
      scene.Render(camera, width, height, 0, 0, 1, 1);
      KvDeleteCameras(&scene);
    }
  }
  if (!std::getenv("KVBENCH_KEEP")) {
    std::remove((std::string(dir) + "/spheres.kvt").c_str());
    std::remove((std::string(dir) + "/spheres.tga").c_str());
    rmdir(dir);
  }
  state.SetItemsProcessed(state.iterations() * width * height);
}
BENCHMARK(BM_RenderSpheres)
    ->Args({640, 480, 0})
    ->Args({320, 240, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

}  // namespace
