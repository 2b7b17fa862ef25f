// Fuzz target of the interior factories' parameter walk: the first byte
// picks the interior type, the rest is decoded into a parameter list (names
// of the interior parameters, ints that may be good or bad handles, floats,
// vectors, arrays and nested lists).  The interior is created from it under
// a handler that returns, the scene is prepared (caches and lattices are
// made), and the interior runs `Volume` and `Shadow` over a few segments,
// one of them leaving the scene.  (A march's step ceiling, which a ray
// to the far plane reaches, is the extreme-value test's to try.)
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/arg_list.h"
#include "fuzz_cleanup.h"
#include "fuzz_seeds.h"
#include "fuzz_values.h"
#include "interiors/interior.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace {

const char *const kNames[] = {"kaf",       "kc",         "ke",       "kr",
                              "density",   "sampling",   "caching",  "shadow-caching",
                              "shadowing", "visibility", "distance", "density-caching",
                              "material",  "interior",   "",         "Kaf",
                              "kaf "};
const long kNameCount = sizeof kNames / sizeof kNames[0];

using Reader = FuzzBytes;

KvArgType Value(Reader &r, int depth);

KvArgList List(Reader &r, int depth, long count) {
  KvArgList list;
  for (long k = 0; k < count && r.More(); k++)
    list.Add(Value(r, depth + 1));
  return list;
}

KvArgType Value(Reader &r, int depth) {
  uint8_t kind = r.Byte();
  long n = r.Byte() % 8;
  switch (kind % 10) {
    case 0:
    case 1:
    case 2:
      return KvArgType(kNames[r.Byte() % kNameCount]);
    case 3:
      // Small ints: handle 0 names the scene's one pattern, material and
      // interior; others name nothing.
      return KvArgType(r.Int());
    case 4:
    case 5:
      return KvArgType(r.Real());
    case 6:
    case 7:
      return KvArgType(KvVector3{r.Real(), r.Real(), r.Real()});
    case 8: {
      std::vector<double> v(n);
      for (double &e : v)
        e = r.Real();
      return KvArgType(n, v.data());
    }
    default:
      if (depth < 3)
        return KvArgType(List(r, depth, n));
      return KvArgType(KvVector2{r.Real(), r.Real()});
  }
}

void Ignore(const KvError &) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzRun run;
  Reader r(data, size);
  const long type = r.Byte() % KvInteriorRegistryCount;
  KvArgList &args = FuzzNew<KvArgList>(List(r, 0, 1 << 20));
  KvScene &scene = FuzzNew<KvScene>(256);
  scene.SetErrorHandler(Ignore);
  // A lit scene with one element of each kind a handle may name.
  KvArgList &light = FuzzNew<KvArgList>();
  light.Add(KvArgType("position"));
  light.Add(KvArgType(KvVector3(0, 3, 0)));
  scene.LightOn(scene.NewLight("point", light));
  scene.NewPattern("tint", KvArgList());
  scene.NewMaterial("standard", KvArgList());
  scene.NewInterior("standard", KvArgList());
  long made = scene.NewInterior(KvInteriorRegistry[type].type, args);
  if (made < 0)
    return 0;
  scene.Initialize();
  long channel = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  const KvVector3 segments[][2] = {{KvVector3(0, 0, 0), KvVector3(0, 0, 1)},
                                   {KvVector3(1, -2, 0.5), KvVector3(-1, 2, 3)},
                                   {KvVector3(0.5, 0.5, 0.5), KvVector3(0.5, 0.5, 0.5)},
                                   {KvVector3(0, 0, 0), KvVector3(0, 0, 20)}};
  if (KvInterior *interior = scene.GetInterior(made)) {
    for (const auto &s : segments) {
      KvVector3 out;
      interior->Volume(s[0], s[1], KvVector3(0.5, 0.25, 0), out, channel);
      interior->Shadow(s[0], s[1], KvVector3(1, 1, 1), out, channel);
    }
  }
  scene.ChannelClose(channel);
  return 0;
}

namespace {

void Lists(std::vector<std::vector<uint8_t>> &seeds) {
  // "kaf" 0.5, "ke" a vector, "kr" handle 0.
  seeds.push_back({0, 0, 0, 4, 0, 144, 0, 0, 2, 6, 0, 160, 140, 128, 0, 0, 3, 3, 0, 0});
  // "shadow-caching" and "caching" over a box, "sampling" 2.5.
  seeds.push_back({0, 0, 7,  6,  0,  96, 96, 96,  6,   0,   160, 160, 160, 0, 0, 6,
                   6, 0, 96, 96, 96, 6,  0,  160, 160, 160, 0,   0,   5,   4, 0, 208});
  // Bad handles, a name that ends the list, and a nested list.
  seeds.push_back({0, 0, 1, 3, 0, 7, 0, 0, 4, 3, 0, 250, 9, 3, 0, 0, 1, 0, 0, 3});
  // A flat cache box and a zero sampling.
  seeds.push_back({0, 0, 7, 6, 0, 128, 128, 128, 6, 0, 160, 160, 128, 0, 0, 5, 4, 0, 128});
}

}  // namespace

void FuzzSeeds(std::vector<std::vector<uint8_t>> &seeds) {
  std::vector<std::vector<uint8_t>> lists;
  Lists(lists);
  SeedsForEveryType(seeds, lists, KvInteriorRegistryCount);
}
