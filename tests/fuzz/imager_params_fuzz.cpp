// Fuzz target of the imager factories' parameter walk: the first byte picks
// the imager type (the savers, which would write files of the list's names,
// left out), the rest is decoded into a parameter list (names of the imager
// parameters, ints that may be good or bad inner-imager handles, floats,
// strings, vectors, arrays and nested lists).  The imager is created from it
// under a handler that returns, after a "saver" that a handle 0 names; then
// it runs a whole image (start, samples, buckets, end) on a small texture
// with colour, alpha, depth and the glitter channels.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "arg_reader.h"
#include "foundation/arg_list.h"
#include "fuzz_cleanup.h"
#include "fuzz_seeds.h"
#include "image/imager.h"
#include "image/texture.h"
#include "scene/node.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace {

const char *const kNames[] = {"radius", "depth",      "mask",      "imager",     "smooth",
                              "grain",  "threshold",  "intensity", "clamping",   "kr",
                              "km",     "shininess",  "gain",      "executable", "file",
                              "alpha",  "fz_out.kvt", "",          "Radius",     "mask "};
const long kNameCount = sizeof kNames / sizeof kNames[0];

void Ignore(const KvError &) {}

// The imager types but the savers.
const std::vector<const char *> &Stages() {
  static const std::vector<const char *> stages = [] {
    std::vector<const char *> v;
    for (long k = 0; k < KvImagerRegistryCount; k++)
      if (std::string(KvImagerRegistry[k].type).find("saver") == std::string::npos)
        v.push_back(KvImagerRegistry[k].type);
    return v;
  }();
  return stages;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzRun run;
  FuzzArgReader r(data, size, kNames, kNameCount);
  const std::vector<const char *> &types = Stages();
  const char *type = types[r.Byte() % types.size()];
  KvArgList &args = FuzzNew<KvArgList>(r.List(1 << 20));
  FuzzFile("fz_inner.kvt");
  KvScene &scene = FuzzNew<KvScene>(256);
  scene.SetErrorHandler(Ignore);
  KvArgList &light = FuzzNew<KvArgList>();
  light.Add(KvArgType("position"));
  light.Add(KvArgType(KvVector3(0, 3, 0)));
  scene.LightOn(scene.NewLight("point", light));
  KvArgList &saver = FuzzNew<KvArgList>();
  saver.Add(KvArgType("file"));
  saver.Add(KvArgType("fz_inner.kvt"));
  scene.NewImager("saver", saver);
  if (scene.NewImager(type, args) < 0)
    return 0;

  // The image as a camera makes it: the render fields of the prepared scene.
  KvPrimitiveArray<long> fields;
  scene.GetFloatRenderFields(fields);
  std::vector<std::string> names;
  for (long i = 0; i < fields.GetSize(); i++)
    names.push_back(scene.GetFloatTAGName(fields[i]));
  std::vector<char *> pointers;
  for (std::string &n : names)
    pointers.push_back(&n[0]);
  const long W = 9, H = 7;
  std::string file = "fz_image_" + std::to_string(getpid()) + ".kvt";
  FuzzFile(file);
  KvTextureServer &server = FuzzNew<KvTextureServer>(64);
  {
    KvTexture t(&server, file.c_str(), "w");
    t.SetFormat(W, H, 1, 1, 1, 0, nullptr, static_cast<unsigned char>(pointers.size()),
                pointers.empty() ? nullptr : pointers.data());
  }
  KvTexture *image = &FuzzNew<KvTexture>(&server, file.c_str(), "rw");
  for (long y = 0; y < H; y++)
    for (long x = 0; x < W; x++) {
      image->SetCPixel(x, y, KvVector3(x / 4.0, y / 3.0, 0.5));
      image->SetAPixel(x, y, 1.0);
      image->SetZPixel(x, y, (x + y) / 16.0);
      for (size_t c = 0; c < pointers.size(); c++)
        image->SetPixel(static_cast<unsigned char>(c), x, y, x == 4 ? 2.0 : 0.25);
    }
  long channel = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  for (long h = 1; h < scene.GetImagerCount(); h++) {
    KvImager *imager = scene.GetImager(h);
    imager->ImageBegin(W, H, nullptr);
    KvNode node;
    node.channel = channel;
    node.point = KvVector3(0, 6, 0);
    KvVector3 c(0.5, 2.0, -1.0);
    double a = 1.0, z = 0.5;
    imager->SubPixel(1, 1, 0.5, 0.5, node, c, a, z);
    imager->Block(image, 0, 0, 5, 4);
    imager->Block(image, 5, 4, 4, 3);
    imager->ImageEnd(image, nullptr);
  }
  scene.ChannelClose(channel);
  return 0;
}

namespace {

void Lists(std::vector<std::vector<uint8_t>> &seeds) {
  // "radius" 0.5, "mask" 3, "imager" 0.
  seeds.push_back({0, 0, 0, 4, 0, 144, 0, 0, 2, 3, 0, 3, 0, 0, 3, 3, 0, 0});
  // "depth" -1.0, "smooth" 0, "grain" 2.0, "threshold" 0.25, "clamping" 0.
  seeds.push_back({0, 0, 1,   4, 0, 96, 0, 0, 4,   4, 0, 128, 0, 0, 5,
                   4, 0, 192, 0, 0, 6,  4, 0, 136, 0, 0, 8,   3, 0, 0});
  // "km" 0, "gain" 3.0, "shininess" 1.0, a name that ends the list.
  seeds.push_back({0, 0, 10, 4, 0, 128, 0, 0, 12, 4, 0, 224, 0, 0, 11, 4, 0, 160, 0, 0, 9});
  // Wrong kinds, a nested list, a bad handle, "radius" 100 (a huge glow).
  seeds.push_back({0, 0, 3, 4,   0, 130, 11, 2, 3, 0,   5, 0, 0,  3, 0, 0,
                   3, 3, 0, 120, 0, 0,   0,  4, 0, 255, 0, 0, 13, 0, 0, 16});
}

}  // namespace

void FuzzSeeds(std::vector<std::vector<uint8_t>> &seeds) {
  std::vector<std::vector<uint8_t>> lists;
  Lists(lists);
  SeedsForEveryType(seeds, lists, static_cast<long>(Stages().size()));
}
