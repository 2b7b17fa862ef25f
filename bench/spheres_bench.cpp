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
#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "foundation/transform.h"
#include "scene/scene.h"

namespace {

using kvbench::Args;

// Creates an object of the type with the material and adds it to the scene.
void Place(KvScene &scene, long material, const char *type, const KvArgList &args) {
  scene.MaterialBegin(material);
  long object = scene.NewObject(type, args);
  scene.MaterialEnd();
  scene.AddObject(object);
}

// The scene of examples/spheres.py; returns its camera, which takes the
// example's antialiasing ("aa-samples" 2, 4) or, with aa false, one sample
// per pixel ("aa-samples" 1, 1).
long BuildSpheres(KvScene &scene, const std::string &dir, bool aa) {
  scene.NewInterface("default", Args({"trace-depth", 5L}));
  long key = scene.NewLight("point", Args({"position", KvVector3(-8.0, -10.0, 14.0), "color",
                                           KvVector3(900.0, 880.0, 840.0)}));
  long fill = scene.NewLight("point", Args({"position", KvVector3(10.0, -4.0, 8.0), "color",
                                            KvVector3(160.0, 170.0, 200.0)}));
  scene.LightOn(key);
  scene.LightOn(fill);
  long floor = scene.NewMaterial("standard", Args({"kc", KvVector3(0.7, 0.7, 0.68), "kd", 0.9,
                                                   "kr", KvVector3(0.15, 0.15, 0.15)}));
  long sky = scene.NewMaterial("diffuse", Args({"ka", KvVector3(0.30, 0.36, 0.48), "empty"}));
  const KvVector3 colours[5] = {KvVector3(0.75, 0.12, 0.10), KvVector3(0.85, 0.60, 0.12),
                                KvVector3(0.15, 0.55, 0.20), KvVector3(0.12, 0.30, 0.75),
                                KvVector3(0.55, 0.20, 0.60)};
  long balls[5];
  for (int k = 0; k < 5; k++)
    balls[k] = scene.NewMaterial("standard", Args({"kc", colours[k], "kd", 0.5, "km", 0.02, "kr",
                                                   KvVector3(0.55, 0.55, 0.55)}));
  Place(scene, sky, "sphere", Args({"radius", 80.0}));
  // The floor: two triangles from -30 to 30 in z = 0, the texture once across.
  KvVector3 a(-30, -30, 0), b(30, -30, 0), c(30, 30, 0), d(-30, 30, 0), up(0, 0, 1);
  Place(scene, floor, "triangle",
        Args({"points", a, b, c, "normals", up, up, up, "texture", KvVector2(0, 0),
              KvVector2(1, 0), KvVector2(1, 1)}));
  Place(scene, floor, "triangle",
        Args({"points", a, c, d, "normals", up, up, up, "texture", KvVector2(0, 0),
              KvVector2(1, 1), KvVector2(0, 1)}));
  for (int i = 0; i < 5; i++)
    for (int j = 0; j < 5; j++) {
      KvTransform at;
      at.Translation(KvVector3(2.6 * (i - 2), 2.6 * (j - 2), 1.0));
      scene.MaterialBegin(balls[(i + 2 * j) % 5]);
      scene.TransformBegin(at);
      long ball = scene.NewObject("sphere", Args({"radius", 1.0}));
      scene.TransformEnd();
      scene.MaterialEnd();
      scene.AddObject(ball);
    }
  std::string kvt = dir + "/spheres.kvt", tga = dir + "/spheres.tga";
  long saver = scene.NewImager("saver", Args({"file", kvt.c_str()}));
  long stage = scene.NewImager("tga-saver",
                               Args({"file", tga.c_str(), "alpha", 0L, "imager", saver}));
  scene.ImagerBegin(stage);
  long camera = scene.NewCamera(
      "pinhole", Args({"eye", KvVector3(3.0, -15.0, 7.5), "aim", KvVector3(0.0, 0.5, 0.6), "fov",
                       0.75, "aa-samples", aa ? 2L : 1L, aa ? 4L : 1L, "aa-threshold", 0.05}));
  scene.ImagerEnd();
  return camera;
}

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
  // The progress lines are not part of the measure.
  FILE *saved = stderr;
  stderr = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    // Glossy reflections draw from the C library's generator: every frame
    // starts from its first state, as in a fresh process.
    std::srand(1);
    KvScene scene(10240);
    long camera = BuildSpheres(scene, dir, aa);
    scene.Render(camera, width, height, 0, 0, 1, 1);
  }
  std::fclose(stderr);
  stderr = saved;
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
