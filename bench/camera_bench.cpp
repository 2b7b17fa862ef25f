// Whole-image renders through the pinhole camera: a lit diffuse sphere at
// 160 x 120 with the default antialiasing, and the same with refinement off
// (also with a poll hook installed);
// a 100,000-triangle mesh by ray tracing and by the z-buffer path; and the
// region dicing of one surface patch of a sphere.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/bench_support.h"
#include "camera/pinhole.h"
#include "scene/object.h"

#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "foundation/poll.h"
#include "foundation/transform.h"
#include "scene/scene.h"

namespace {

using kvbench::Args;

// A diffuse ball of radius 2 under a point light, seen from 10 away with
// `samples` samples a pixel corner; returns the camera.
long LitSphere(KvScene &scene, long samples) {
  long light = scene.NewLight("point", Args({"position", KvVector3(-5, -10, 8)}));
  scene.LightOn(light);
  scene.MaterialBegin(scene.NewMaterial("diffuse", Args({"kr", KvVector3(0.8, 0.6, 0.4)})));
  scene.AddObject(scene.NewObject("sphere", Args({"radius", 2.0})));
  scene.MaterialEnd();
  return scene.NewCamera("pinhole", Args({"eye", KvVector3(0, -10, 0), "aim", KvVector3(0, 0, 0),
                                          "aa-samples", samples}));
}

void BM_RenderLitSphere(benchmark::State &state) {
  KvScene scene(4096);
  long camera = LitSphere(scene, state.range(0));
  kvbench::QuietStderr quiet;
  for (auto _ : state)
    scene.Render(camera, 160, 120, 0, 0, 1, 1);
  state.SetItemsProcessed(state.iterations() * 160 * 120);
}
BENCHMARK(BM_RenderLitSphere)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond);

// The sphere of BM_RenderLitSphere at one sample a pixel corner (the
// cheapest pixels) with a poll hook installed that never stops the work,
// as the Python module's: against BM_RenderLitSphere/1, the cost of
// looking for signals.
void BM_RenderLitSphereWithPollHook(benchmark::State &state) {
  KvScene scene(4096);
  long camera = LitSphere(scene, 1);
  static long asked = 0;
  KvSetPollHook([] {
    ++asked;
    return false;
  });
  kvbench::QuietStderr quiet;
  for (auto _ : state)
    scene.Render(camera, 160, 120, 0, 0, 1, 1);
  KvSetPollHook(nullptr);
  state.SetItemsProcessed(state.iterations() * 160 * 120);
  state.counters["hook calls"] = double(asked);
}
BENCHMARK(BM_RenderLitSphereWithPollHook)->Unit(benchmark::kMillisecond);

// A lit torus of radii 2 and 0.8 filling the same part of a 160 x 120
// image seen from 10 away (its rays are solved from their own start) and
// from 30 away (farther than 4 radii of its ball: from a start near it).
void BM_RenderLitTorus(benchmark::State &state) {
  KvScene scene(4096);
  long light = scene.NewLight("point", Args({"position", KvVector3(-5, -10, 8)}));
  scene.LightOn(light);
  scene.MaterialBegin(scene.NewMaterial("diffuse", Args({"kr", KvVector3(0.8, 0.6, 0.4)})));
  KvTransform tip;
  tip.RotationAroundX(1.0);
  scene.TransformBegin(tip);
  scene.AddObject(scene.NewObject("torus", Args({"radii", 2.0, 0.8})));
  scene.TransformEnd();
  scene.MaterialEnd();
  const double d = double(state.range(0));
  long camera = scene.NewCamera(
      "pinhole", Args({"eye", KvVector3(0, -d, 0), "aim", KvVector3(0, 0, 0), "fov",
                       2.0 * std::atan(3.5 / d), "aa-samples", 1L}));
  kvbench::QuietStderr quiet;
  for (auto _ : state)
    scene.Render(camera, 160, 120, 0, 0, 1, 1);
  state.SetItemsProcessed(state.iterations() * 160 * 120);
}
BENCHMARK(BM_RenderLitTorus)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

// Renders with stderr silenced.
void Quiet(KvScene &scene, long camera, long w, long h) {
  kvbench::QuietStderr quiet;
  scene.Render(camera, w, h, 0, 0, 1, 1);
}

// A wavy grid of 224 x 224 cells, two triangles each (100,352 triangles),
// rendered at 160 x 120; argument 1 takes the z-buffer path.
void BM_RenderMesh(benchmark::State &state) {
  KvScene scene(4096);
  long light = scene.NewLight("point", Args({"position", KvVector3(-5, -10, 8)}));
  scene.LightOn(light);
  const long cells = 224, side = cells + 1;
  std::vector<KvVector3> points;
  for (long j = 0; j < side; j++)
    for (long i = 0; i < side; i++) {
      double x = 4.0 * i / cells - 2, y = 4.0 * j / cells - 2;
      points.emplace_back(x, y, 0.2 * std::sin(3 * x) * std::cos(2 * y));
    }
  std::vector<long> sizes(2 * cells * cells, 3), idx;
  for (long j = 0; j < cells; j++)
    for (long i = 0; i < cells; i++) {
      long a = j * side + i;
      idx.insert(idx.end(), {a, a + 1, a + side + 1, a, a + side + 1, a + side});
    }
  std::vector<long> zeros(idx.size(), 0);
  KvVector3 up(0, 0, 1);
  KvVector2 uv(0, 0);
  long n = static_cast<long>(idx.size());
  scene.MaterialBegin(scene.NewMaterial("diffuse", Args({"kr", KvVector3(0.8, 0.6, 0.4)})));
  scene.AddObject(scene.NewObject(
      "mesh",
      Args({"points", KvArgType(static_cast<long>(points.size()), points.data()), "normals",
            KvArgType(1, &up), "textures", KvArgType(1, &uv), "faces",
            static_cast<long>(sizes.size()),
            KvArgType(static_cast<long>(sizes.size()), sizes.data()), KvArgType(n, idx.data()),
            KvArgType(n, zeros.data()), KvArgType(n, zeros.data())})));
  scene.MaterialEnd();
  long camera = scene.NewCamera("pinhole", Args({"eye", KvVector3(0, -5, 4), "aim",
                                                 KvVector3(0, 0, 0), "zbuffer", state.range(0)}));
  for (auto _ : state)
    Quiet(scene, camera, 160, 120);
  state.SetItemsProcessed(state.iterations() * 160 * 120);
}
BENCHMARK(BM_RenderMesh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One stored surface patch (a tenth of a sphere's parameter box across, half
// of it down) diced over a 100 x 100-cell region at the image's centre.
void BM_DiceSurfacePatch(benchmark::State &state) {
  KvScene scene(4096);
  scene.MaterialBegin(scene.NewMaterial("diffuse", KvArgList()));
  KvTransform at;
  at.Translation(KvVector3(0, 4, 0));
  scene.TransformBegin(at);
  long handle = scene.NewObject("sphere", Args({"radius", 1.0}));
  scene.TransformEnd();
  scene.AddObject(handle);
  scene.MaterialEnd();
  long h = scene.NewCamera("pinhole", Args({"zbuffer", 1L}));
  Quiet(scene, h, 160, 120);
  auto *camera = static_cast<KvPinholeCamera *>(scene.GetCamera(h));
  KvObject *sphere = scene.GetObject(handle);
  double u0, v0, u1, v1;
  sphere->BoundingBox(u0, v0, u1, v1);
  double du = (u1 - u0) * 0.1, dv = (v1 - v0) * 0.5;
  PCObject piece(3, sphere, nullptr, 4);
  piece.data[0] = KvVector2(u0 + 2 * du, v0 + 0.5 * dv);
  piece.data[1] = KvVector2(u0 + 3 * du, v0 + 0.5 * dv);
  piece.data[2] = KvVector2(u0 + 3 * du, v0 + 1.5 * dv);
  piece.data[3] = KvVector2(u0 + 2 * du, v0 + 1.5 * dv);
  camera->rectX = 30;
  camera->rectY = 10;
  camera->rectWidth = camera->rectHeight = 100;
  for (auto _ : state)
    camera->RProjectSurfacePatch(&piece);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DiceSurfacePatch)->Unit(benchmark::kMicrosecond);

}  // namespace
