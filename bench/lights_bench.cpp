// Lights: the light grid's cell lookup, the shadow-tested samples of a
// point, a conic and a directional light through one translucent sphere,
// a point light's photon pass in a closed room, the light loop of a
// standard floor under one patch light, a soft light's filtered depth-map
// lookup (narrow, 61 texels wide and at the ceilings) and a spherical
// light's cell sample.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "bench/bench_support.h"
#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "gi/default_interface.h"
#include "lights/conic.h"
#include "lights/directional.h"
#include "lights/light_grid.h"
#include "lights/point.h"
#include "materials/material.h"
#include "scene/internal_scene.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"
#include "scene/scene.h"
#include "tests/support/sphere_hit.h"

namespace {

using kvbench::Args;

class HalfPass : public KvMaterial {
 public:
  using KvMaterial::KvMaterial;
  KvVector3 &Shadow(const KvNode &, KvVector3 in, KvVector3 &out, long) override {
    out = in * 0.5;
    return out;
  }
};

class Sphere : public KvObject {
 public:
  Sphere(KvScene *scene, KvVector3 c, double r, KvMaterial *m)
      : KvObject(scene), center(c), radius(r) {
    material = m;
  }
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override {
    double t;
    if (!HitSphere(ray, center, radius, tmin, tmax, t, true))
      return 0;
    FillSphereNode(this, ray, node, t, center, radius);
    return 1;
  }
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override {
    lo = center - KvVector3(radius, radius, radius);
    hi = center + KvVector3(radius, radius, radius);
  }
  KvVector3 center;
  double radius;
};

void Quiet(const KvError &) {}

KvScene *NewScene(double radius, long lights) {
  kvbench::UseBuildData();
  KvScene *scene = new KvScene(1024);
  scene->SetErrorHandler(Quiet);
  HalfPass *m = new HalfPass(scene);
  scene->GetInternal()->sceneObjects.Add(new Sphere(scene, KvVector3(0, 0, 0), radius, m));
  scene->GetInternal()->changed = 1;
  for (long i = 0; i < lights; ++i)
    scene->LightOn(scene->NewLight("point", KvArgList()));
  scene->Initialize();
  return scene;
}

void BM_LightGridGet(benchmark::State &state) {
  KvScene *scene = NewScene(10, state.range(0));
  KvLightGrid grid(scene);
  KvPointerArray<KvLight *> *lights;
  KvTHashTable<long> *set;
  double x = -9.5;
  for (auto _ : state) {
    grid.Get(KvVector3(x, 0.3 * x, -0.7 * x), &lights, &set);
    benchmark::DoNotOptimize(lights);
    x = x > 9 ? -9.5 : x + 0.37;
  }
  delete scene;
}

void BM_PointLightShadowSample(benchmark::State &state) {
  KvScene *scene = NewScene(1, 1);
  KvPointLight *light = static_cast<KvPointLight *>(scene->GetLight(0));
  light->SetPosition(KvVector3(0, 0, -5));
  KvVector3 out;
  for (auto _ : state) {
    light->Emit(nullptr, KvVector3(0, 0, 5), out, 0, 1, 0);
    benchmark::DoNotOptimize(out);
  }
  delete scene;
}

void BM_ConicLightShadowSample(benchmark::State &state) {
  KvScene *scene = NewScene(1, 0);
  // A spot below the sphere, aimed up through it at a point in its fall-off.
  KvArgList args;
  args.Add(KvArgType("position"));
  args.Add(KvArgType(KvVector3(0, 0, -5)));
  args.Add(KvArgType("direction"));
  args.Add(KvArgType(KvVector3(0, 0, 1)));
  args.Add(KvArgType("angle"));
  args.Add(KvArgType(0.05));
  args.Add(KvArgType(0.3));
  KvLight *light = scene->GetLight(scene->NewLight("conic", args));
  scene->GetInternal()->changed = 1;
  scene->Initialize();
  KvVector3 out;
  for (auto _ : state) {
    light->Emit(nullptr, KvVector3(0.5, 0, 5), out, 0, 1, 0);
    benchmark::DoNotOptimize(out);
  }
  delete scene;
}

void BM_DirectionalLightShadowSample(benchmark::State &state) {
  KvScene *scene = NewScene(1, 0);
  KvArgList args;
  args.Add(KvArgType("direction"));
  args.Add(KvArgType(KvVector3(0, 0, 1)));
  KvLight *light = scene->GetLight(scene->NewLight("directional", args));
  scene->GetInternal()->changed = 1;
  scene->Initialize();
  KvVector3 out;
  for (auto _ : state) {
    light->Emit(nullptr, KvVector3(0.2, 0, 5), out, 0, 1, 0);
    benchmark::DoNotOptimize(out);
  }
  delete scene;
}

void BM_PointLightSpawn(benchmark::State &state) {
  KvScene *scene = NewScene(10, 1);
  KvGetDefaultInterface(scene)->photonCount = state.range(0);
  for (auto _ : state)
    scene->GetLight(0)->Spawn();
  state.SetItemsProcessed(state.iterations() * state.range(0));
  delete scene;
}

// One shading point of a standard floor per iteration: the light loop
// subdivides a 2 x 2 patch light 4 above the floor at the default settings,
// with shadow rays past a translucent sphere.
void BM_PatchLightLoop(benchmark::State &state) {
  KvScene *scene = NewScene(0.7, 0);
  scene->LightOn(scene->NewLight(
      "patch", Args({"position", KvVector3(-1, -1, 4), KvVector3(1, -1, 4), KvVector3(-1, 1, 4),
                     KvVector3(1, 1, 4), "color", KvVector3(5, 5, 5)})));
  long floor = scene->NewMaterial("standard", Args({"kc", KvVector3(0.8, 0.8, 0.8)}));
  scene->MaterialBegin(floor);
  KvVector3 a(-8, -8, -1), b(8, -8, -1), c(8, 8, -1), d(-8, 8, -1);
  scene->AddObject(scene->NewObject("triangle", Args({"points", a, b, c})));
  scene->AddObject(scene->NewObject("triangle", Args({"points", a, c, d})));
  scene->MaterialEnd();
  scene->Initialize();
  KvNode node;
  KvVector3 color;
  double alpha, x = -3.0;
  for (auto _ : state) {
    KvRay ray(KvVector3(x, 0.35 * x, 6), KvVector3(0, 0, -1));
    scene->Trace(ray, node, 1e-6, 1e10);
    node.Light(scene, color, alpha, 0);
    benchmark::DoNotOptimize(color);
    x = x > 3 ? -3.0 : x + 0.173;
  }
  delete scene;
}

// Prepares a scene whose soft light traces its maps, without the build's
// progress lines in the output.
void InitQuietly(KvScene *scene) {
  scene->GetInternal()->changed = 1;
  kvbench::QuietStderr quiet;
  scene->Initialize();
}

// One filtered depth-map lookup of a soft light per iteration, at points
// along the edge of the sphere's shadow (the maps are traced once, outside
// the timing).
void SoftSample(benchmark::State &state, const char *type, const KvArgList &args) {
  KvScene *scene = NewScene(1, 0);
  KvLight *light = scene->GetLight(scene->NewLight(type, args));
  InitQuietly(scene);
  KvVector3 out;
  double x = 0.8;
  for (auto _ : state) {
    light->Emit(nullptr, KvVector3(x, 0.2, 5), out, 0, 1, 0);
    benchmark::DoNotOptimize(out);
    x = x > 1.6 ? 0.8 : x + 0.013;
  }
  delete scene;
}

void BM_SoftLightFilteredSample(benchmark::State &state) {
  SoftSample(state, "soft",
             Args({"position", KvVector3(0, 0, -5), "zbuffer", 64L, "radius", 0.03}));
}

// The widest window read texel by texel (61 texels: "radius" 0.03 at
// "zbuffer" 1024), and a window past the whole map ("radius" 1 at 1024),
// read on the coarser lattice: both bounded by 66 x 66 texels.
void BM_SoftLightFilteredSampleWideWindow(benchmark::State &state) {
  SoftSample(state, "soft",
             Args({"position", KvVector3(0, 0, -5), "zbuffer", 1024L, "radius", 0.03}));
}

void BM_SoftLightFilteredSampleAtTheCeilings(benchmark::State &state) {
  SoftSample(state, "soft",
             Args({"position", KvVector3(0, 0, -5), "zbuffer", 1024L, "radius", 1.0}));
}

// The spot looks along +z at the sphere: one rotation into its frame, a
// face choice and the window integral.
void BM_SoftConicLightFilteredSample(benchmark::State &state) {
  SoftSample(state, "soft-conic",
             Args({"position", KvVector3(0, 0, -5), "direction", KvVector3(0, 0, 1), "zbuffer", 64L,
                   "radius", 0.03}));
}

// The sun shines along +z: one projection across the beam and the window
// integral.
void BM_SoftDirectionalLightFilteredSample(benchmark::State &state) {
  SoftSample(state, "soft-directional",
             Args({"direction", KvVector3(0, 0, 1), "zbuffer", 128L, "radius", 0.03}));
}

// One cell of a spherical light below the translucent sphere, sampled at a
// random point with its shadow ray traced through the sphere.
void BM_SphericalLightSample(benchmark::State &state) {
  KvScene *scene = NewScene(1, 0);
  KvLight *light = scene->GetLight(
      scene->NewLight("spherical", Args({"position", KvVector3(0, 0, -5), "radius", 0.5})));
  scene->GetInternal()->changed = 1;
  scene->Initialize();
  double cell[4] = {0.25, 0.5, 0.5, 1.0};
  KvVector3 out;
  for (auto _ : state) {
    light->Emit(cell, KvVector3(0.2, 0, 5), out, 0, 1, 0);
    benchmark::DoNotOptimize(out);
  }
  delete scene;
}

}  // namespace

BENCHMARK(BM_LightGridGet)->Arg(1)->Arg(16);
BENCHMARK(BM_PointLightShadowSample);
BENCHMARK(BM_ConicLightShadowSample);
BENCHMARK(BM_DirectionalLightShadowSample);
BENCHMARK(BM_PointLightSpawn)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatchLightLoop);
BENCHMARK(BM_SoftLightFilteredSample);
BENCHMARK(BM_SoftLightFilteredSampleWideWindow);
BENCHMARK(BM_SoftLightFilteredSampleAtTheCeilings);
BENCHMARK(BM_SoftConicLightFilteredSample);
BENCHMARK(BM_SoftDirectionalLightFilteredSample);
BENCHMARK(BM_SphericalLightSample);
