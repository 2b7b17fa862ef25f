// Fuzz target of the depth-map file: the input is written to a file that
// the three soft lights (six, five and one face) load when their scene is
// prepared; each light is then sampled at points on every face with and
// without the filter.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "fuzz_cleanup.h"
#include "fuzz_seeds.h"
#include "lights/depth_maps.h"
#include "lights/light.h"
#include "scene/scene.h"

namespace {

void Ignore(const KvError &) {}

void Append(std::vector<uint8_t> &bytes, const void *value, size_t size) {
  const uint8_t *p = static_cast<const uint8_t *>(value);
  bytes.insert(bytes.end(), p, p + size);
}

// A file of `faces` faces whose depths vary from texel to texel.
std::vector<uint8_t> File(int32_t resolution, double radius, double bias, long faces) {
  std::vector<uint8_t> bytes;
  Append(bytes, &resolution, 4);
  Append(bytes, &radius, 8);
  Append(bytes, &bias, 8);
  long n = resolution + 2 * KvDepthBorder(radius, resolution);
  for (long f = 0; f < faces; ++f)
    for (long i = 0; i < n * n; ++i) {
      float d = float((i * 7 + f) % 13);
      Append(bytes, &d, 4);
    }
  return bytes;
}

KvArgList Args(std::initializer_list<KvArgType> values) {
  KvArgList list;
  for (const KvArgType &v : values)
    list.Add(v);
  return list;
}

}  // namespace

void FuzzSeeds(std::vector<std::vector<uint8_t>> &seeds) {
  seeds.push_back(File(3, 0.0, 0.2, 6));
  seeds.push_back(File(5, 0.25, 0.2, 6));
  seeds.push_back(File(4, 1.0, -3.0, 6));
  // Five faces, a short last face, a header alone.
  seeds.push_back(File(3, 0.1, 0.2, 5));
  std::vector<uint8_t> shortFile = File(3, 0.1, 0.2, 6);
  shortFile.resize(shortFile.size() - 3);
  seeds.push_back(shortFile);
  seeds.push_back(File(1 << 20, 0.0, 0.2, 0));
  // The soft spot's five faces and the soft sun's one.
  seeds.push_back(File(4, 0.3, 0.2, 5));
  seeds.push_back(File(5, 0.0, 0.2, 1));
  seeds.push_back(File(6, 0.25, -1.0, 1));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzRun run;
  std::string name = "depth_map_fuzz_XXXXXX";
  bool written = WriteFuzzFile(name, data, size);
  FuzzFile(name);
  if (written) {
    KvScene &scene = FuzzNew<KvScene>(256);
    scene.SetErrorHandler(Ignore);
    const char *const types[] = {"soft", "soft-conic", "soft-directional"};
    for (const char *type : types)
      scene.LightOn(scene.NewLight(type, Args({"file", name.c_str(), "load"})));
    // The warnings of a bad file are not wanted in the log; the log is back
    // after a fault too.
    int saved = dup(2);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0)
      dup2(null, 2);
    FuzzMade([saved, null] {
      if (saved >= 0) {
        dup2(saved, 2);
        close(saved);
      }
      if (null >= 0)
        close(null);
    });
    scene.Initialize();
    const KvVector3 points[] = {{3, 1, 0}, {-3, 0, 1}, {0.5, 2, -1}, {1, -4, 4},
                                {0, 0, 2}, {1, 1, -2}, {2, 2, 2},    {1e-3, 0, 0}};
    for (long h = 0; h < scene.GetLightCount(); ++h) {
      KvLight *light = scene.GetLight(h);
      for (const KvVector3 &p : points) {
        KvVector3 out;
        light->Emit(nullptr, p, out, 0, 1, 0);
        long narrow = scene.ChannelOpen(-1, KvVector3(0.01, 0.01, 0.01));
        light->Emit(nullptr, p * 7.5, out, narrow, 1, 0);
        scene.ChannelClose(narrow);
      }
    }
  }
  return 0;
}
