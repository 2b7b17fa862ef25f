// Lights: the light grid's cell lookup, the shadow-tested samples of a
// point, a conic and a directional light through one translucent sphere,
// and a point light's photon pass in a closed room.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/arg_list.h"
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
  if (!std::getenv("ZADERIZAZEZUD"))
    setenv("ZADERIZAZEZUD", VADODURIV_BENCH_DATA_DIR, 0);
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

}  // namespace

BENCHMARK(BM_LightGridGet)->Arg(1)->Arg(16);
BENCHMARK(BM_PointLightShadowSample);
BENCHMARK(BM_ConicLightShadowSample);
BENCHMARK(BM_DirectionalLightShadowSample);
BENCHMARK(BM_PointLightSpawn)->Arg(20000)->Unit(benchmark::kMillisecond);
