// A whole render of nine spheres, each coloured by one noise pattern
// ("marble", "granite", "wood", "agate", "blotches", "polarcrackle", "pits",
// "dents" and "radial" with turbulence), lit by two point lights, through the
// pinhole camera at 640 x 480; argument 1 takes one sample per pixel,
// argument 2 two samples refined up to 4.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/bench_support.h"
#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "foundation/transform.h"
#include "scene/scene.h"

namespace {

using kvbench::Args;

// A two-key colour ramp from a to b appended to the list.
void Ramp(KvArgList &list, const KvVector3 &a, const KvVector3 &b) {
  list.Add("color");
  list.Add(0.0);
  list.Add(a);
  list.Add(a);
  list.Add(1.0);
  list.Add(b);
  list.Add(b);
}

// The nine patterns, each in a space centred on its sphere.
long NewPattern(KvScene &scene, int which) {
  const KvVector3 light(0.92, 0.88, 0.8), dark(0.25, 0.2, 0.18);
  KvArgList args;
  const char *type = "marble";
  switch (which) {
    case 0:
      args = Args({"scale", 0.6});
      Ramp(args, light, dark);
      break;
    case 1:
      type = "granite";
      args = Args({"scale", 0.3});
      Ramp(args, dark, light);
      break;
    case 2:
      type = "wood";
      args = Args({"scale", 0.25, "turbulence.amount", 0.6});
      Ramp(args, KvVector3(0.78, 0.55, 0.32), KvVector3(0.42, 0.25, 0.12));
      break;
    case 3:
      type = "agate";
      args = Args({"scale", 0.4});
      Ramp(args, KvVector3(0.9, 0.7, 0.6), KvVector3(0.4, 0.15, 0.1));
      break;
    case 4:
      type = "blotches";
      args = Args({"scale", 0.5});
      Ramp(args, light, KvVector3(0.2, 0.35, 0.15));
      break;
    case 5:
      type = "polarcrackle";
      args = Args({"scale", 0.4, "turbulence.amount", 0.3});
      Ramp(args, KvVector3(0.1, 0.1, 0.3), light);
      break;
    case 6:
      return scene.NewPattern("pits", Args({"color", KvVector3(0.2, 0.09, 0.04), "size", 0.15,
                                            "area", 1.5, "power", 3.0}));
    case 7:
      type = "dents";
      args = Args({"scale", 0.4});
      Ramp(args, dark, light);
      break;
    default:
      type = "radial";
      args = Args({"scale", 0.3, "tiling", 1L, "turbulence.amount", 0.4});
      Ramp(args, KvVector3(0.3, 0.5, 0.8), light);
      break;
  }
  return scene.NewPattern(type, args);
}

void BuildNoiseSpheres(KvScene &scene) {
  long key = scene.NewLight(
      "point", Args({"position", KvVector3(-6, -10, 8), "color", KvVector3(600, 580, 560)}));
  long fill = scene.NewLight(
      "point", Args({"position", KvVector3(8, -6, -2), "color", KvVector3(120, 128, 144)}));
  scene.LightOn(key);
  scene.LightOn(fill);
  for (int k = 0; k < 9; ++k) {
    KvVector3 centre(2.4 * (k % 3 - 1), 0.0, 2.4 * (1 - k / 3));
    KvTransform at;
    at.Translation(centre);
    scene.TransformBegin(at);
    long pattern = NewPattern(scene, k);
    scene.MaterialBegin(scene.NewMaterial(
        "standard", Args({"kc", KvVector3(1, 1, 1), "kc", pattern, "kd", 0.9, "km", 0.1})));
    long sphere = scene.NewObject("sphere", Args({"radius", 1.0}));
    scene.MaterialEnd();
    scene.TransformEnd();
    scene.AddObject(sphere);
  }
}

void BM_RenderNoiseSpheres(benchmark::State &state) {
  kvbench::UseBuildData();
  KvScene scene(4096);
  BuildNoiseSpheres(scene);
  long camera =
      scene.NewCamera("pinhole", Args({"eye", KvVector3(0, -10, 0), "aim", KvVector3(0, 0, 0),
                                       "fov", 0.72, "aa-samples", state.range(0), 4L}));
  // The progress lines are not part of the measure.
  FILE *saved = stderr;
  stderr = std::fopen("/dev/null", "w");
  for (auto _ : state)
    scene.Render(camera, 640, 480, 0, 0, 1, 1);
  std::fclose(stderr);
  stderr = saved;
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_RenderNoiseSpheres)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
