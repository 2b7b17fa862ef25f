// Per-path channel work done for every shading call: path and ADC push/pop
// with the threshold test, TAG reads, and a channel opened and closed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench/bench_support.h"
#include "scene/scene.h"

namespace {

KvScene *SharedScene() {
  static KvScene *scene = nullptr;
  if (!scene) {
    kvbench::UseBuildData();
    scene = new KvScene(1024);
    scene->NewTAG("Pixel-D", 1.0, 0);
  }
  return scene;
}

void BM_PathAndADC(benchmark::State &state) {
  KvScene *scene = SharedScene();
  long c = scene->ChannelOpen(-1, KvVector3(1, 1, 1));
  const KvVector3 weight(0.8, 0.7, 0.6);
  for (auto _ : state) {
    scene->PathBegin(c);
    scene->ADCBegin(c, weight);
    benchmark::DoNotOptimize(scene->GetADC(c));
    scene->ADCEnd(c);
    scene->PathEnd(c);
  }
  scene->ChannelClose(c);
}
BENCHMARK(BM_PathAndADC);

void BM_TAGReadWrite(benchmark::State &state) {
  KvScene *scene = SharedScene();
  long c = scene->ChannelOpen(-1, KvVector3(1, 1, 1));
  double d = 0.0;
  for (auto _ : state) {
    scene->GetTAG(c, 0, d);
    scene->SetTAG(c, 0, d + 1.0);
  }
  benchmark::DoNotOptimize(d);
  scene->ChannelClose(c);
}
BENCHMARK(BM_TAGReadWrite);

void BM_ChannelOpenClose(benchmark::State &state) {
  KvScene *scene = SharedScene();
  for (auto _ : state) {
    long c = scene->ChannelOpen(-1, KvVector3(1, 1, 1));
    scene->ChannelClose(c);
  }
}
BENCHMARK(BM_ChannelOpenClose);

}  // namespace
