// The direct-light loop: a shading point lit by several shadow-casting
// lights of decreasing brightness, and the same with no shadow lights.
#include <benchmark/benchmark.h>

#include "gi/interface.h"
#include "lights/light.h"
#include "scene/internal_scene.h"
#include "scene/light_integrator.h"
#include "scene/scene.h"

namespace {

class FixedLight : public KvLight {
 public:
  FixedLight(KvScene *scene, double power, bool shadows)
      : KvLight(scene), power(power), shadows(shadows) {}
  long GetDimensions() const override { return 0; }
  unsigned char HasShadows() const override { return shadows; }
  unsigned char HasPosition() const override { return 1; }
  unsigned char HasDirection() const override { return 0; }
  double power;
  bool shadows;
};

// Half the light of every shadow-tested light is blocked.
class HalfShadowIntegrator : public KvLightIntegrator {
 public:
  void Illumination(KvLight *light, double *, KvVector3 &color, long,
                    unsigned char f) const override {
    double p = static_cast<FixedLight *>(light)->power;
    color = KvVector3(p, p, p) * (f ? 0.5 : 1.0);
  }
};

void LightLoop(benchmark::State &state, bool shadows) {
  KvScene scene(1024);
  KvPointerArray<KvLight *> set(100);
  for (int i = 0; i < state.range(0); ++i) {
    auto *light = new FixedLight(&scene, 1.0 / (1 << i), shadows);
    scene.GetInternal()->lights.Add(light);
    set.Add(light);
  }
  HalfShadowIntegrator integrator;
  KvVector3 sum;
  for (auto _ : state) {
    KvIntegrateLight(&scene, &set, integrator, sum, 0);
    benchmark::DoNotOptimize(sum);
  }
}

void BM_LightLoopShadowed(benchmark::State &state) { LightLoop(state, true); }
void BM_LightLoopUnshadowed(benchmark::State &state) { LightLoop(state, false); }

}  // namespace

BENCHMARK(BM_LightLoopShadowed)->Arg(1)->Arg(8)->Arg(32);
BENCHMARK(BM_LightLoopUnshadowed)->Arg(8);
