// Fuzz target of the interface factories' parameter walks: the first byte
// picks the interface type, the rest is decoded into a parameter list (names
// of the interface parameters, ints, floats, vectors, arrays and nested
// lists).  The interface is created from it under a handler that returns,
// replacing the scene's own, and the scene is prepared and traced with a
// surface engine over a sphere, so that the memory budget just set (0
// included) is enforced.
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/arg_list.h"
#include "fuzz_cleanup.h"
#include "fuzz_seeds.h"
#include "fuzz_values.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace {

const char *const kNames[] = {"caching",
                              "processors",
                              "displacement",
                              "shadows",
                              "volumes",
                              "trace-depth",
                              "radiosity-samples",
                              "lighting-count",
                              "photon-count",
                              "radiosity-depth",
                              "radiosity-sampling",
                              "radiosity-reuse-distance",
                              "radiosity-maps",
                              "photon-clustering",
                              "default",
                              "stratified",
                              "",
                              "Caching",
                              "caching "};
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
      return KvArgType(r.Int());
    case 4: {
      // Ints of any size: a KiB count whose bytes do not fit.
      long v = 0;
      for (int k = 0; k < 8; k++)
        v = (v << 8) | r.Byte();
      return KvArgType(v);
    }
    case 5:
      return KvArgType(r.Real());
    case 6:
      return KvArgType(KvVector3{r.Real(), r.Real(), r.Real()});
    case 7: {
      std::vector<long> v(n);
      for (long &e : v)
        e = r.Int();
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
  const long type = r.Byte() % KvInterfaceRegistryCount;
  KvArgList &args = FuzzNew<KvArgList>(List(r, 0, 1 << 20));
  KvScene &scene = FuzzNew<KvScene>(256);
  scene.SetErrorHandler(Ignore);
  KvArgList &sphere = FuzzNew<KvArgList>();
  sphere.Add(KvArgType("radius"));
  sphere.Add(KvArgType(1.0));
  long surface = scene.NewObject("sphere", sphere);
  // An engine made before the interfaces are replaced, and one after.
  KvArgList &over = FuzzNew<KvArgList>();
  over.Add(KvArgType("surfaces"));
  over.Add(KvArgType(surface));
  over.Add(KvArgType("subdivision"));
  over.Add(KvArgType(0L));
  over.Add(KvArgType(1L));
  long before = scene.NewObject("surface-engine", over);
  scene.NewInterface(KvInterfaceRegistry[type].type, args);
  long after = scene.NewObject("surface-engine", over);
  for (long h : {before, after})
    if (h >= 0)
      scene.AddObject(h);
  scene.Initialize();
  for (int k = 0; k < 3; k++) {
    KvRay ray(KvVector3(0.5 * k - 0.7, 0.25 * k - 0.3, 5), KvVector3(0, 0, -1));
    KvNode node;
    scene.Trace(ray, node, 1e-6, 1e10);
  }
  // Re-preparing gives the bytes back and counts them anew.
  for (long h : {before, after})
    if (h >= 0)
      scene.GetObject(h)->Init();
  return 0;
}

namespace {

void Lists(std::vector<std::vector<uint8_t>> &seeds) {
  // "caching" 0.
  seeds.push_back({0, 0, 0, 3, 0, 0});
  // "caching" with a count too large for the byte limit.
  seeds.push_back({0, 0, 0, 4, 0, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff});
  // "caching" -3, "Caching" 2.5, "caching" as the last entry.
  seeds.push_back({0, 0, 0, 3, 0, 253, 0, 0, 17, 5, 0, 208, 0, 0, 0});
  // "trace-depth" 4, "displacement" 1, "processors" an int array.
  seeds.push_back({0, 0, 5, 3, 0, 4, 0, 0, 2, 3, 0, 1, 0, 0, 1, 7, 3, 1, 2, 3});
}

}  // namespace

void FuzzSeeds(std::vector<std::vector<uint8_t>> &seeds) {
  std::vector<std::vector<uint8_t>> lists;
  Lists(lists);
  SeedsForEveryType(seeds, lists, KvInterfaceRegistryCount);
}
