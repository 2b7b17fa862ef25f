// Switching lights on: n point lights made by name, then each switched on
// in turn and one material made under the whole set (so the set is taken
// once, as a scene made of lamps and then of objects takes it).  The
// counters give the time and the heap bytes the switching holds (in use
// after it, less before) per light; both should stay level from 1,000 to
// 20,000 lights.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstddef>
#include <vector>

#include "bench/bench_support.h"
#include "foundation/arg_list.h"
#include "scene/scene.h"

namespace {

size_t HeapInUse() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void LightSwitching(benchmark::State &state) {
  kvbench::UseBuildData();
  const long n = state.range(0);
  double bytes = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    KvScene *scene = new KvScene(1024);
    std::vector<long> handles;
    handles.reserve(n);
    {
      char type[] = "point";
      KvArgList none;
      for (long i = 0; i < n; i++)
        handles.push_back(scene->NewLight(type, none));
    }
    size_t before = HeapInUse();
    state.ResumeTiming();
    for (long h : handles)
      scene->LightOn(h);
    char material[] = "diffuse";
    benchmark::DoNotOptimize(scene->NewMaterial(material, KvArgList()));
    state.PauseTiming();
    bytes = double(HeapInUse() - before);
    delete scene;
    state.ResumeTiming();
  }
  state.counters["s_per_light"] = benchmark::Counter(
      double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_light"] = bytes / double(n);
}

BENCHMARK(LightSwitching)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
