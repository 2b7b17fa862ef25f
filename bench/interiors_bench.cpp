// Media kernels: the fog's colour through a segment, the marched media (dust
// with and without its light cache, glow with its lattice, emit), cloud
// shadows with and without the density grid, the hyper iso-surface with and
// without its classification grid, and
// volumetric-engine look-ups that hit resident blocks or page blocks through
// the swap file.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "bench/bench_support.h"
#include "foundation/arg_list.h"
#include "interiors/cloud.h"
#include "interiors/dust.h"
#include "interiors/emit.h"
#include "interiors/fog.h"
#include "interiors/glow.h"
#include "interiors/hyper.h"
#include "interiors/volumetric_engine.h"
#include "interiors/volumetric_engine_interface.h"
#include "scene/scene.h"

namespace {

KvScene *NewScene() {
  kvbench::UseBuildData();
  if (!std::getenv("DUZOZARUVIDEV"))
    setenv("DUZOZARUVIDEV", "/tmp", 0);
  return new KvScene(1024);
}

void BM_FogVolume(benchmark::State &state) {
  KvScene *scene = NewScene();
  KvFogInterior *fog = new KvFogInterior(scene);
  fog->SetKc(KvVector3(1, 1, 1));
  KvVector3 out;
  double z = 0;
  for (auto _ : state) {
    z += 0.001;
    fog->Volume(KvVector3(0, 0, 0), KvVector3(0, 1, z), KvVector3(0.2, 0.3, 0.4), out, 0);
    benchmark::DoNotOptimize(out);
  }
  delete scene;
}
BENCHMARK(BM_FogVolume);

// A scene lit by one point light, with a channel of ADC value 1.
struct LitScene {
  KvScene *scene = NewScene();
  long channel;
  LitScene() {
    KvArgList light;
    light.Add(KvArgType("position"));
    light.Add(KvArgType(KvVector3(0, 3, 0)));
    light.Add(KvArgType("color"));
    light.Add(KvArgType(KvVector3(10, 10, 10)));
    scene->LightOn(scene->NewLight("point", light));
    channel = scene->ChannelOpen(-1, KvVector3(1, 1, 1));
  }
  ~LitScene() { delete scene; }
};

// Segments of length about 2 through the unit box, 12 steps each; the
// segments shift a little from one call to the next.
template <class Medium>
void March(benchmark::State &state, LitScene &s, Medium *medium) {
  KvVector3 out;
  long i = 0;
  for (auto _ : state) {
    double x = -0.9 + 0.0173 * (i++ % 100);
    medium->Volume(KvVector3(x, -1, 0.1), KvVector3(x, 1, -0.1), KvVector3(0.2, 0.3, 0.4), out,
                   s.channel);
    benchmark::DoNotOptimize(out);
  }
}

// Dust gathering every sample's light (range(0) 0), or through its cache.
void BM_DustVolume(benchmark::State &state) {
  LitScene s;
  KvDustInterior *dust = new KvDustInterior(s.scene);
  if (state.range(0))
    dust->SetCache(KvVector3(-1, -1, -1), KvVector3(1, 1, 1));
  s.scene->Initialize();
  March(state, s, dust);
}
BENCHMARK(BM_DustVolume)->Arg(0)->Arg(1);

// Glow reading its lattice (filled during the first calls).
void BM_GlowVolume(benchmark::State &state) {
  LitScene s;
  KvGlowInterior *glow = new KvGlowInterior(s.scene);
  glow->SetCache(KvVector3(-1, -1, -1), KvVector3(1, 1, 1));
  s.scene->Initialize();
  March(state, s, glow);
}
BENCHMARK(BM_GlowVolume);

void BM_EmitVolume(benchmark::State &state) {
  LitScene s;
  March(state, s, new KvEmitInterior(s.scene));
}
BENCHMARK(BM_EmitVolume);

// A turbulent density over the unit box (pattern handle 0 of the scene).
KvPattern *Blotches(KvScene *scene) {
  KvArgList args;
  args.Add(KvArgType("scale"));
  args.Add(KvArgType(0.5));
  return scene->GetPattern(scene->NewPattern("blotches", args));
}

// Shadow rays through a cloud of turbulent density: marched (range(0) 0)
// or integrated through the density grid (64 KiB).
void BM_CloudShadow(benchmark::State &state) {
  LitScene s;
  KvCloudInterior *cloud = new KvCloudInterior(s.scene);
  cloud->SetDensity(Blotches(s.scene));
  if (state.range(0))
    cloud->SetDensityCache(64, KvVector3(-1, -1, -1), KvVector3(1, 1, 1));
  // The grid's progress lines go to stderr; keep them out of the report.
  std::fflush(stderr);
  int saved = dup(2);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, 2);
  s.scene->Initialize();
  std::fflush(stderr);
  dup2(saved, 2);
  close(null);
  close(saved);
  KvVector3 out;
  long i = 0;
  for (auto _ : state) {
    double x = -0.9 + 0.0173 * (i++ % 100);
    cloud->Shadow(KvVector3(x, -1, 0.1), KvVector3(x, 1, -0.1), KvVector3(1, 1, 1), out, s.channel);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_CloudShadow)->Arg(0)->Arg(1);

// Hyper rays through the box at threshold 0.75 of the same density, with
// (range(0) 1) or without the classification grid.
void BM_HyperVolume(benchmark::State &state) {
  LitScene s;
  KvHyperInterior *hyper = new KvHyperInterior(s.scene);
  hyper->SetDensity(Blotches(s.scene));
  hyper->SetDensity(0.75);
  if (state.range(0))
    hyper->SetCache(64, KvVector3(-1, -1, -1), KvVector3(1, 1, 1));
  s.scene->Initialize();
  KvVector3 out;
  long i = 0;
  for (auto _ : state) {
    double x = -0.9 + 0.0173 * (i++ % 100);
    hyper->Volume(KvVector3(x, -1, 0.1), KvVector3(x, 1, -0.1), KvVector3(0.2, 0.3, 0.4), out,
                  s.channel);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_HyperVolume)->Arg(0)->Arg(1);

// Look-ups spread over range(0) blocks with a limit of range(1) KiB.
void BM_EngineGet(benchmark::State &state) {
  KvScene *scene = NewScene();
  auto *ve = static_cast<KvVolumetricEngineInterface *>(
      scene->GetInterface(KvVolumetricEngineInterfaceIndex));
  ve->SetLimitKiB(state.range(1));
  long blocks = state.range(0);
  KvVolumetricEngine *engine =
      new KvVolumetricEngine(scene, KvVector3(0, 0, 0), KvVector3(14.0 * blocks, 14, 14), 1.0);
  for (long b = 0; b < blocks; b++)
    for (double y = 0.5; y < 14; y += 1.0)
      engine->Set(KvVector3(14.0 * b + 7.5, y, 7.5), KvVector3(1, 0.5, 0.25));
  KvVector3 r;
  long i = 0;
  for (auto _ : state) {
    long b = i % blocks;
    double y = 0.5 + (i / blocks) % 14;
    benchmark::DoNotOptimize(engine->Get(KvVector3(14.0 * b + 7.6, y, 7.4), r));
    i++;
  }
  delete engine;
  delete scene;
}
BENCHMARK(BM_EngineGet)->Args({4, 32768})->Args({4, 0});

}  // namespace
