// Media kernels: the fog's colour through a segment, the marched media (dust
// with and without its light cache, glow with its lattice, emit), and
// volumetric-engine look-ups that hit resident blocks or page blocks through
// the swap file.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "foundation/arg_list.h"
#include "interiors/dust.h"
#include "interiors/emit.h"
#include "interiors/fog.h"
#include "interiors/glow.h"
#include "interiors/volumetric_engine.h"
#include "interiors/volumetric_engine_interface.h"
#include "scene/scene.h"

namespace {

KvScene *NewScene() {
  if (!std::getenv("ZADERIZAZEZUD"))
    setenv("ZADERIZAZEZUD", VADODURIV_BENCH_DATA_DIR, 0);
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
