// Fuzz target of the light factories' parameter walk: the first byte picks
// the light type and, for a few of its values, asks for a photon emission;
// the rest is decoded into a parameter list (names of the light parameters,
// ints that may be bad pattern handles, floats and vectors that may not be
// finite, names left at the end without their values).  The light is
// created from it under a handler that returns, prepared in a small scene of
// a glass ball over a floor, sampled at a few points with and without
// shadow tests and, when asked, asked for its photons.
// The depth maps of the soft lights and the spherical light's sample grid
// are kept small: their ceilings are the extreme-value test's to try.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "foundation/arg_list.h"
#include "fuzz_cleanup.h"
#include "fuzz_seeds.h"
#include "fuzz_values.h"
#include "gi/default_interface.h"
#include "lights/light.h"
#include "scene/light_integrator.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace {

// The parameters of every light type, and near misses.  Every type of the
// light registry is created from the list and built.
// The depth-map files that "file" names are made in the working directory.
const char *const kNames[] = {
    "color",     "position",  "direction", "angle",      "exponent",          "decay", "shadows",
    "zbuffer",   "samples",   "radius",    "bias",       "mid-distance-maps", "file",  "save",
    "load",      "intensity", "",          "Color",      "position ",         "type",  "one-sided",
    "two-sided", "Save",      "maps.z",    "soft-conic", "soft-directional"};
const long kNameCount = sizeof kNames / sizeof kNames[0];

using Reader = FuzzBytes;

// The first byte's values from kPhotonRun * the type count on, one for each
// type, ask for photons too (an emission traces some 20000 rays: about one
// input in 25).
const long kPhotonRun = 256 / KvLightRegistryCount - 1;

KvArgType Value(Reader &r) {
  switch (r.Byte() % 8) {
    case 0:
    case 1:
    case 2:
      return KvArgType(kNames[r.Byte() % kNameCount]);
    case 3:
      return KvArgType(r.Int());
    case 4:
    case 5:
      return KvArgType(r.Real());
    case 6:
    case 7:
    default:
      return KvArgType(KvVector3{r.Real(), r.Real(), r.Real()});
  }
}

void Ignore(const KvError &) {}

// The counts that size a light's preparation or each of its samples,
// lowered to what keeps one input quick.
void BoundCounts(KvArgList &args) {
  const struct {
    const char *name;
    long most;
  } bounds[] = {{"zbuffer", 8}, {"samples", 4}};
  for (long i = 0; i + 1 < args.GetSize(); i++) {
    if (args.Get(i).type != KV_ARG_STRING || args.Get(i + 1).type != KV_ARG_INT)
      continue;
    for (const auto &b : bounds)
      if (args.Get(i).GetString() && std::strcmp(args.Get(i).GetString(), b.name) == 0 &&
          args.Get(i + 1).GetInt() > b.most)
        args.Set(i + 1, KvArgType(b.most));
  }
}

KvArgList Args(std::initializer_list<KvArgType> values) {
  KvArgList list;
  for (const KvArgType &v : values)
    list.Add(v);
  return list;
}

// Asks each light for its sample at one point, as a material does.
class Probe : public KvLightIntegrator {
 public:
  KvVector3 at;
  unsigned char flag = 1;
  void Illumination(KvLight *light, double *cell, KvVector3 &color, long channel,
                    unsigned char shadows) const override {
    light->Emit(cell, at, color, channel, shadows && flag, 0);
  }
  bool HasPosition() const override { return true; }
  void GetPosition(KvVector3 &p) const override { p = at; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzRun run;
  Reader r(data, size);
  const uint8_t pick = r.Byte();
  const long type = pick % KvLightRegistryCount;
  const bool spawn = pick / KvLightRegistryCount == kPhotonRun;
  // Small depth maps unless the input asks for others.
  KvArgList &args = FuzzNew<KvArgList>(Args({"zbuffer", 4L}));
  while (r.More())
    args.Add(Value(r));
  BoundCounts(args);
  KvScene &scene = FuzzNew<KvScene>(256);
  scene.SetErrorHandler(Ignore);
  scene.NewInterface("default", Args({"photon-count", 0L}));
  // Pattern handle 0 exists; other handles are bad.
  scene.NewPattern("identity", KvArgList());
  long glass = scene.NewMaterial("standard", Args({"kt", KvVector3(0.5, 0.5, 0.5)}));
  scene.MaterialBegin(glass);
  scene.AddObject(scene.NewObject("sphere", Args({"radius", 1.0})));
  KvVector3 a(-5, -5, -1), b(5, -5, -1), c(5, 5, -1), d(-5, 5, -1);
  scene.AddObject(scene.NewObject("triangle", Args({"points", a, b, c})));
  scene.AddObject(scene.NewObject("triangle", Args({"points", a, c, d})));
  scene.MaterialEnd();
  long h = scene.NewLight(KvLightRegistry[type].type, args);
  if (h < 0)
    return 0;
  scene.LightOn(h);
  scene.Initialize();
  Probe probe;
  for (KvVector3 p :
       {KvVector3(0, 0, 0), KvVector3(0, 0, 1), KvVector3(0.3, -2, -1), KvVector3(3, 4, 12)}) {
    for (unsigned char flag : {0, 1}) {
      probe.at = p;
      probe.flag = flag;
      KvVector3 sum;
      KvIntegrateLight(&scene, scene.GetLightSet(), probe, sum, 0);
    }
  }
  if (!spawn)
    return 0;
  // The photon emission's progress lines are not wanted in the log.
  int saved = dup(2);
  int null = open("/dev/null", O_WRONLY);
  if (null >= 0)
    dup2(null, 2);
  scene.GetLight(h)->Spawn();
  if (saved >= 0) {
    dup2(saved, 2);
    close(saved);
  }
  if (null >= 0)
    close(null);
  return 0;
}

namespace {

void Lists(std::vector<std::vector<uint8_t>> &seeds) {
  // A spot with an angle pair, an exponent and a colour.
  seeds.push_back({0, 0,   6, 128, 160, 128, 0, 2,   6, 128, 128, 128, 0,   3,
                   4, 134, 4, 180, 0,   4,   4, 160, 0, 1,   6,   160, 140, 130});
  // A window of four corners and a direction.
  seeds.push_back({0,   1,   6, 128, 128, 128, 6, 160, 128, 128, 6,  128,
                   128, 160, 6, 160, 128, 160, 0, 2,   6,   128, 96, 128});
  // A colour as a pattern handle, then a bad handle, then non-finite values.
  seeds.push_back({0, 0, 3, 0, 0, 0, 3, 7, 0, 4, 4, 252, 0, 0, 6, 250, 128, 251, 0, 5, 4, 253});
  // A name at the end without its value.
  seeds.push_back({0, 3, 4, 140, 0, 3});
  // A one-sided patch of four corners, then a misspelt side type.
  seeds.push_back({0,   1,   6,   120, 128, 160, 6,  140, 128, 160, 6,  120, 140, 160, 6,
                   140, 140, 160, 0,   19,  0,   20, 0,   19,  0,   17, 0,   6,   4,   120});
  // One point of a patch, three more corners than it needs and an int type.
  seeds.push_back({0, 1, 6, 128, 128, 136, 6, 130, 128, 128, 6, 128, 130, 128, 0, 19, 3, 7});
  // Depth maps saved to a file with a radius, then a misspelt mode.
  seeds.push_back({0, 12, 0, 23, 0, 13, 0, 7, 3, 5, 0, 9, 4, 140, 0, 12, 0, 23, 0, 22});
  // The same file loaded, a negative radius and a mode as an int.
  seeds.push_back({0, 12, 0, 23, 0, 14, 0, 9, 4, 100, 0, 12, 0, 23, 3, 1, 0, 11, 3, 0});
  // A sphere with a grid of samples and a radius of 0.
  seeds.push_back({0, 8, 3, 0, 0, 9, 4, 128, 0, 8, 3, 2, 0, 9, 4, 96, 0, 6, 3, 0});
  // A cone wider than the soft spot's five faces cover, its maps saved.
  seeds.push_back({0, 3, 4, 128, 4, 208, 0, 2, 6, 128, 128, 96, 0, 12, 0, 23, 0, 13});
  // A slanted sun with a wide filter and mid-distances off.
  seeds.push_back({0, 2, 6, 150, 100, 90, 0, 9, 4, 140, 0, 11, 3, 0, 0, 7, 3, 9});
}

}  // namespace

void FuzzSeeds(std::vector<std::vector<uint8_t>> &seeds) {
  std::vector<std::vector<uint8_t>> lists;
  Lists(lists);
  SeedsForEveryType(seeds, lists, KvLightRegistryCount);
  // The photons of every type, from the first list.
  for (long t = 0; t < KvLightRegistryCount; t++) {
    std::vector<uint8_t> s(1, static_cast<uint8_t>(t + kPhotonRun * KvLightRegistryCount));
    s.insert(s.end(), lists[0].begin(), lists[0].end());
    seeds.push_back(s);
  }
}
