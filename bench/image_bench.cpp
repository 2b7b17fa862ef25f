// Texture kernels: the colour codec, pixel reads through the block cache
// (hits), bilinear lookups, and a whole KVT round trip.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "image/kvt.h"
#include "image/texture.h"

namespace {

std::string BenchFile(const char *stem) {
  return std::string("/tmp/") + stem + std::to_string(getpid());
}

void BM_KvToRPixel(benchmark::State &state) {
  unsigned char out[5];
  double v = 0.123;
  for (auto _ : state) {
    KvToRPixel(v, -0.5 * v, 2.0 * v, out);
    benchmark::DoNotOptimize(out);
    v += 1e-7;
  }
}
BENCHMARK(BM_KvToRPixel);

struct Fixture {
  std::string name = BenchFile("bench_tex_");
  KvTextureServer server{16384};
  KvTexture *texture;
  Fixture() {
    {
      KvTexture w(&server, name.c_str(), "w");
      w.SetFormat(256, 256, 1, 1, 1);
      for (long y = 0; y < 256; y++)
        for (long x = 0; x < 256; x++)
          w.SetCPixel(x, y, {x / 256.0, y / 256.0, 0.5});
    }
    texture = new KvTexture(&server, name.c_str(), "r");
  }
  ~Fixture() {
    delete texture;
    unlink(name.c_str());
  }
};

void BM_TextureGetCPixel(benchmark::State &state) {
  Fixture f;
  long i = 0;
  KvVector3 c;
  for (auto _ : state) {
    f.texture->GetCPixel(i & 255, (i >> 8) & 255, c);
    benchmark::DoNotOptimize(c);
    i += 7;
  }
}
BENCHMARK(BM_TextureGetCPixel);

double Smooth(double t) { return t * t * (3 - 2 * t); }

void BM_TextureBilinearLookup(benchmark::State &state) {
  Fixture f;
  double u = 0.0;
  KvVector3 c;
  for (auto _ : state) {
    f.texture->GetCPixel(u, 1.0 - u, c, Smooth);
    benchmark::DoNotOptimize(c);
    u += 0.000731;
    if (u > 1.0)
      u -= 1.0;
  }
}
BENCHMARK(BM_TextureBilinearLookup);

struct Gradient : KvTextureSaver {
  bool HasCChannel() const override { return true; }
  bool HasAChannel() const override { return true; }
  bool HasZChannel() const override { return true; }
  unsigned short GetWidth() const override { return 512; }
  unsigned short GetHeight() const override { return 512; }
  void GetCPixel(long x, long y, KvVector3 &c) const override { c = {x * 0.01, y * 0.01, 1}; }
  void GetAPixel(long x, long, double &a) const override { a = x; }
  void GetZPixel(long, long y, double &z) const override { z = y; }
};

void BM_KvtSaveAndLoad512(benchmark::State &state) {
  std::string name = BenchFile("bench_kvt_");
  Gradient g;
  KvTextureLoader sink;
  for (auto _ : state) {
    KvSaveTexture(name.c_str(), &g);
    KvLoadTexture(name.c_str(), &sink);
  }
  unlink(name.c_str());
}
BENCHMARK(BM_KvtSaveAndLoad512)->Unit(benchmark::kMillisecond);

}  // namespace
