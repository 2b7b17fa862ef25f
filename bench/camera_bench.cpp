// Whole-image renders through the pinhole camera: a lit diffuse sphere at
// 160 x 120 with the default antialiasing, and the same with refinement off.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "foundation/transform.h"
#include "scene/scene.h"

namespace {

KvArgList List(std::initializer_list<KvArgType> values) {
  KvArgList list;
  for (const KvArgType &v : values)
    list.Add(v);
  return list;
}

void BM_RenderLitSphere(benchmark::State &state) {
  KvScene scene(4096);
  long light = scene.NewLight("point", List({"position", KvVector3(-5, -10, 8)}));
  scene.LightOn(light);
  scene.MaterialBegin(scene.NewMaterial("diffuse", List({"kr", KvVector3(0.8, 0.6, 0.4)})));
  scene.AddObject(scene.NewObject("sphere", List({"radius", 2.0})));
  scene.MaterialEnd();
  long samples = state.range(0);
  long camera = scene.NewCamera("pinhole", List({"eye", KvVector3(0, -10, 0), "aim",
                                                 KvVector3(0, 0, 0), "aa-samples", samples}));
  // The progress lines are not part of the measure.
  FILE *saved = stderr;
  stderr = std::fopen("/dev/null", "w");
  for (auto _ : state)
    scene.Render(camera, 160, 120, 0, 0, 1, 1);
  std::fclose(stderr);
  stderr = saved;
  state.SetItemsProcessed(state.iterations() * 160 * 120);
}
BENCHMARK(BM_RenderLitSphere)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
