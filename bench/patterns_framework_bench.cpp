// Pattern framework kernels: ramp lookups, the map pattern over a texture
// (surface and sphere mappings), a projection over a constant pattern, the
// parameter walk of a factory, and the combinators ("compose" chain,
// "gradient", "div").
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "foundation/arg_list.h"
#include "image/texture.h"
#include "patterns/framework/compose.h"
#include "patterns/framework/div.h"
#include "patterns/framework/gain.h"
#include "patterns/framework/gradient.h"
#include "patterns/framework/gradients.h"
#include "patterns/framework/identity.h"
#include "patterns/framework/not.h"
#include "patterns/framework/map.h"
#include "patterns/framework/pattern_params.h"
#include "patterns/framework/projection.h"
#include "patterns/framework/tint.h"
#include "scene/node.h"

namespace {

// A 64 x 64 texture in a temporary file, opened for reading.
struct BenchTexture {
  std::string name;
  KvTextureServer server{1024};
  KvTexture *texture = nullptr;
  BenchTexture() {
    char path[] = "/tmp/kvbenchXXXXXX";
    int fd = mkstemp(path);
    if (fd >= 0)
      close(fd);
    name = path;
    {
      KvTexture w(&server, name.c_str(), "w");
      w.SetFormat(64, 64, 1, 0, 0);
      for (long y = 0; y < 64; y++)
        for (long x = 0; x < 64; x++)
          w.SetCPixel(x, y, KvVector3(x / 64.0, y / 64.0, 0.5));
    }
    texture = new KvTexture(&server, name.c_str(), "r");
  }
  ~BenchTexture() {
    delete texture;
    unlink(name.c_str());
  }
};

KvNode HitAt(long i) {
  KvNode node;
  double a = (i & 1023) / 1024.0;
  node.point = KvVector3(std::cos(6.28 * a), std::sin(6.28 * a), a - 0.5);
  node.normal = node.point;
  node.u = a;
  node.v = 1.0 - a;
  return node;
}

}  // namespace

static void BM_FloatGradientGet(benchmark::State &state) {
  KvFloatGradient ramp;
  for (long k = 0; k < 20; k++)
    ramp.SetEntry(k / 19.0, k * 0.5, k * 0.25);
  double t = 0.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ramp.Get(t));
    t = t < 1.0 ? t + 0.001 : 0.0;
  }
}
BENCHMARK(BM_FloatGradientGet);

static void BM_ColorGradientGet(benchmark::State &state) {
  KvColorGradient ramp;
  for (long k = 0; k < 20; k++)
    ramp.SetEntry(k / 19.0, KvVector3(k, 0.5, 1.0 / (k + 1)));
  double t = 0.0;
  KvVector3 c;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ramp.Get(t, c));
    t = t < 1.0 ? t + 0.001 : 0.0;
  }
}
BENCHMARK(BM_ColorGradientGet);

static void BM_MapColour(benchmark::State &state) {
  BenchTexture tex;
  KvMapPattern map(nullptr);
  map.SetTexture(tex.texture);
  map.SetType(state.range(0));
  KvVector3 c;
  long i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(map.Evaluate(HitAt(i++), KvVector3(1, 1, 1), c));
}
BENCHMARK(BM_MapColour)->Arg(KvMapPattern::SURFACE)->Arg(KvMapPattern::SPHERE);

static void BM_ProjectionSphereOverTint(benchmark::State &state) {
  KvTintPattern tint(nullptr);
  KvProjectionPattern projection(nullptr);
  projection.SetPattern(&tint);
  projection.SetType(KvProjectionPattern::SPHERE);
  KvVector3 c;
  long i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(projection.Evaluate(HitAt(i++), KvVector3(1, 1, 1), c));
}
BENCHMARK(BM_ProjectionSphereOverTint);

static void BM_ParameterWalkRampTriples(benchmark::State &state) {
  struct Target {
    KvFloatGradient value;
  };
  static const KvPatternParam<Target> params[] = {
      {"value", [](KvPatternParams &p, Target &t) { return p.Ramp(t.value); }}};
  KvArgList args;
  args.Add(KvArgType("value"));
  for (long k = 0; k < 10; k++) {
    args.Add(KvArgType(k / 9.0));
    args.Add(KvArgType(0.5));
    args.Add(KvArgType(0.25));
  }
  for (auto _ : state) {
    Target t;
    KvPatternParams walk(nullptr, args, "bench");
    walk.Walk(t, params);
    benchmark::DoNotOptimize(t.value.count);
  }
}
BENCHMARK(BM_ParameterWalkRampTriples);

static void BM_ComposeChain(benchmark::State &state) {
  // Eight stages alternating a gain curve and an inversion of the value.
  KvIdentityPattern identity(nullptr);
  KvGainPattern gain(nullptr);
  gain.SetPattern(&identity);
  gain.SetGain(0.7);
  KvNotPattern invert(nullptr);
  invert.SetPattern(&identity);
  KvComposePattern chain(nullptr);
  for (long k = 0; k < 4; k++) {
    chain.ComposePattern(&gain);
    chain.ComposePattern(&invert);
  }
  double v, in = 0.0;
  KvNode node = HitAt(0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(chain.Evaluate(node, in, v));
    in = in < 1.0 ? in + 0.001 : 0.0;
  }
}
BENCHMARK(BM_ComposeChain);

static void BM_GradientColour(benchmark::State &state) {
  // A ramp of 20 colours; the driving value moves with every lookup.
  KvTintPattern driver(nullptr);
  KvGradientPattern gradient(nullptr);
  gradient.SetPattern(&driver);
  for (long k = 0; k < 20; k++)
    gradient.SetColor(k / 19.0, KvVector3(k, 0.5, 1.0 / (k + 1)));
  KvVector3 c;
  long i = 0;
  for (auto _ : state) {
    driver.SetValue((i++ & 1023) / 1024.0);
    benchmark::DoNotOptimize(gradient.Evaluate(HitAt(i), KvVector3(1, 1, 1), c));
  }
}
BENCHMARK(BM_GradientColour);

static void BM_DivColour(benchmark::State &state) {
  KvTintPattern a(nullptr), b(nullptr);
  a.SetColor(KvVector3(1, 2, 3));
  KvDivPattern div(nullptr);
  div.SetPatterns(&a, &b);
  KvVector3 c;
  long i = 0;
  for (auto _ : state) {
    // Divisors through zero, so the guard takes both branches.
    double d = ((i++ & 255) - 128) * 1e-9;
    b.SetColor(KvVector3(d, 1.0 + d, -d));
    benchmark::DoNotOptimize(div.Evaluate(HitAt(i), KvVector3(1, 1, 1), c));
  }
}
BENCHMARK(BM_DivColour);
