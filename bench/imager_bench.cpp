// Post-processing stages: the per-sample work of "halo" and "film", and the
// whole-image passes of "dof", "smooth" and "glitter" on a 160 x 120 image;
// the output stages "tga-saver" and "saver" over a whole 640 x 480 frame.
#include <benchmark/benchmark.h>

#include <string>
#include <unistd.h>

#include "bench/bench_support.h"
#include "foundation/arg_list.h"
#include "image/imager.h"
#include "image/texture.h"
#include "scene/node.h"
#include "scene/scene.h"

namespace {

KvArgList Args(std::initializer_list<KvArgType> items) {
  KvArgList l;
  for (const KvArgType &a : items)
    l.Add(a);
  return l;
}

void Quiet(const KvError &) {}

// A rendered-looking 160 x 120 image with colour, alpha, depth and the
// glitter channels of the scene, a glint every 16 pixels.
struct Image {
  std::string name = "/tmp/bench_post_" + std::to_string(getpid()) + ".kvt";
  KvTextureServer server{16384};
  KvTexture *texture = nullptr;
  explicit Image(KvScene &scene) {
    KvPrimitiveArray<long> fields;
    scene.GetFloatRenderFields(fields);
    std::vector<std::string> names;
    for (long i = 0; i < fields.GetSize(); i++)
      names.push_back(scene.GetFloatTAGName(fields[i]));
    std::vector<char *> pointers;
    for (std::string &n : names)
      pointers.push_back(&n[0]);
    {
      KvTexture w(&server, name.c_str(), "w");
      w.SetFormat(160, 120, 1, 1, 1, 0, nullptr, static_cast<unsigned char>(pointers.size()),
                  pointers.empty() ? nullptr : pointers.data());
    }
    texture = new KvTexture(&server, name.c_str(), "rw");
    for (long y = 0; y < 120; y++)
      for (long x = 0; x < 160; x++) {
        texture->SetCPixel(x, y, KvVector3(x / 160.0, y / 120.0, 0.5));
        texture->SetAPixel(x, y, 1.0);
        texture->SetZPixel(x, y, 0.2 + 0.6 * x / 160.0);
        for (size_t c = 0; c < pointers.size(); c++)
          texture->SetPixel(static_cast<unsigned char>(c), x, y,
                            x % 16 == 0 && y % 16 == 0 ? 1.0 : 0.0);
      }
  }
  ~Image() {
    delete texture;
    unlink(name.c_str());
  }
};

// Runs one whole-image stage's end of image, the stderr progress silenced.
void WholeImage(benchmark::State &state, const char *type, const KvArgList &args) {
  KvScene scene(1024);
  scene.SetErrorHandler(Quiet);
  KvImager *imager = scene.GetImager(scene.NewImager(type, args));
  Image image(scene);
  kvbench::QuietStderr quiet;
  for (auto _ : state)
    imager->ImageEnd(image.texture, nullptr);
}

void BM_DofPass(benchmark::State &state) {
  WholeImage(state, "dof", Args({"radius", 0.02, "depth", 0.5e10}));
}
BENCHMARK(BM_DofPass)->Unit(benchmark::kMillisecond);

void BM_SmoothPass(benchmark::State &state) { WholeImage(state, "smooth", KvArgList()); }
BENCHMARK(BM_SmoothPass)->Unit(benchmark::kMillisecond);

void BM_GlitterPass(benchmark::State &state) { WholeImage(state, "glitter", KvArgList()); }
BENCHMARK(BM_GlitterPass)->Unit(benchmark::kMillisecond);

void BM_FilmSubPixel(benchmark::State &state) {
  KvScene scene(1024);
  KvImager *film = scene.GetImager(scene.NewImager("film", KvArgList()));
  KvNode node;
  double x = 0.1;
  for (auto _ : state) {
    KvVector3 c(x, 0.5, 2.0);
    double a = 1, z = 0.5;
    film->SubPixel(3, 4, 0.5, 0.5, node, c, a, z);
    benchmark::DoNotOptimize(c);
    x += 1e-9;
  }
}
BENCHMARK(BM_FilmSubPixel);

void BM_HaloSubPixel(benchmark::State &state) {
  KvScene scene(1024);
  scene.LightOn(scene.NewLight("point", Args({"position", KvVector3(0, 5, 0)})));
  KvImager *halo = scene.GetImager(scene.NewImager("halo", KvArgList()));
  scene.Initialize();
  KvNode node;
  node.channel = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  node.point = KvVector3(0.2, 9, 0);
  for (auto _ : state) {
    KvVector3 c;
    double a = 1, z = 0.5;
    halo->SubPixel(3, 4, 0.5, 0.5, node, c, a, z);
    benchmark::DoNotOptimize(c);
  }
  scene.ChannelClose(node.channel);
}
BENCHMARK(BM_HaloSubPixel);

// One frame of output as the examples write it: "tga-saver" (no alpha)
// around "saver", the camera's 640 x 480 image (held in memory) handed over
// in 16 x 16 buckets row by row, then whole at the end.  Both files are
// made, written bucket by bucket and rewritten whole, as in a render.
void BM_SaverChainFrame(benchmark::State &state) {
  const long W = 640, H = 480;
  std::string stem = "/tmp/bench_out_" + std::to_string(getpid());
  std::string kvt = stem + ".kvt", tga = stem + ".tga", image = stem + "_img.kvt";
  KvScene scene(1024);
  scene.SetErrorHandler(Quiet);
  long saver = scene.NewImager("saver", Args({"file", kvt.c_str()}));
  KvImager *chain = scene.GetImager(scene.NewImager(
      "tga-saver", Args({"file", tga.c_str(), "alpha", 0L, "imager", saver})));
  KvTextureServer server(1L << 20);
  {
    KvTexture w(&server, image.c_str(), "w");
    w.SetFormat(W, H, 1, 1, 1, 0, nullptr, 0, nullptr);
  }
  auto *held = new KvTexture(&server, image.c_str(), "rw");
  KvTexture &texture = *held;
  for (long y = 0; y < H; y++)
    for (long x = 0; x < W; x++) {
      texture.SetCPixel(x, y, KvVector3(x / double(W), y / double(H), 0.25 + ((x ^ y) & 7) / 16.0));
      texture.SetAPixel(x, y, 1.0);
      texture.SetZPixel(x, y, 0.1 + 0.8 * x / W);
    }
  for (auto _ : state) {
    chain->ImageBegin(W, H, nullptr);
    for (long y = 0; y < H; y += 16)
      for (long x = 0; x < W; x += 16)
        chain->Block(&texture, x, y, 16, 16);
    chain->ImageEnd(&texture, nullptr);
  }
  delete held;
  unlink(kvt.c_str());
  unlink(tga.c_str());
  unlink(image.c_str());
}
BENCHMARK(BM_SaverChainFrame)->Unit(benchmark::kMillisecond);

}  // namespace
