// Fuzz target of the pattern factories' parameter walk: the first byte picks
// the pattern type, the rest is decoded into a parameter list (names of the
// pattern parameters, ints that may be good or bad handles, floats, vectors,
// matrices, arrays of any length and nested lists).  The pattern is created
// from it under a handler that returns, after two patterns that handles 0
// and 1 name; the scene is prepared, and the pattern is evaluated at a few
// hits.
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/arg_list.h"
#include "arg_reader.h"
#include "fuzz_cleanup.h"
#include "fuzz_seeds.h"
#include "patterns/framework/pattern.h"
#include "scene/node.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace {

const char *const kNames[] = {"pattern",
                              "patterns",
                              "color",
                              "value",
                              "depth",
                              "type",
                              "axes",
                              "texture",
                              "frame",
                              "matrix",
                              "frame-color",
                              "frame-value",
                              "frame-depth",
                              "frame-offset",
                              "frame-rotation",
                              "frame-scale",
                              "offset",
                              "rotation",
                              "scale",
                              "orientation",
                              "u-angle",
                              "v-angle",
                              "gradient",
                              "surface",
                              "plane",
                              "sphere",
                              "cylinder",
                              "x",
                              "y",
                              "z",
                              "w",
                              "",
                              "Pattern",
                              "turbulence.octaves",
                              "turbulence.amount",
                              "turbulence.frequency",
                              "turbulence.omega",
                              "turbulence.lambda",
                              "power",
                              "gain",
                              "gamma",
                              "mix",
                              "numeric-as-displacement",
                              "color-as-displacement",
                              "color-as-perturbation",
                              "axis",
                              "coordinate-system",
                              "tiling",
                              "local",
                              "center",
                              "radius",
                              "reflection",
                              "refraction",
                              "IOR",
                              "fresnel",
                              "infinite-size",
                              "alpha",
                              "beta",
                              "bounds",
                              "basevalue",
                              "variation",
                              "irregularity",
                              "coverage",
                              "base-color",
                              "base-value",
                              "area",
                              "size",
                              "caching"};
const long kNameCount = sizeof kNames / sizeof kNames[0];

void Ignore(const KvError &) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzRun run;
  FuzzArgReader r(data, size, kNames, kNameCount);
  const long type = r.Byte() % KvPatternRegistryCount;
  KvArgList &args = FuzzNew<KvArgList>(r.List(1 << 20));
  KvScene &scene = FuzzNew<KvScene>(256);
  scene.SetErrorHandler(Ignore);
  scene.NewPattern("identity", KvArgList());
  scene.NewPattern("check", KvArgList());
  long h = scene.NewPattern(KvPatternRegistry[type].type, args);
  if (h < 0)
    return 0;
  // Preparing the scene runs every pattern's Init and registers the TAGs
  // that evaluation reads (the pixel footprint).
  scene.Initialize();
  {
    KvPattern *p = scene.GetPattern(h);
    for (KvVector3 point : {KvVector3(0, 0, 0), KvVector3(0, 0, 1), KvVector3(0.3, -2, 5)}) {
      KvNode node;
      node.point = point;
      node.normal = KvVector3(0, 1, 0);
      node.u = point.y;
      node.v = point.z;
      double v;
      KvVector3 c;
      p->Evaluate(node, 1.0, v);
      p->Evaluate(node, KvVector3(1, 1, 1), c);
      p->Displace(node, c);
      p->Bump(node, c);
    }
  }
  return 0;
}

namespace {

void Lists(std::vector<std::vector<uint8_t>> &seeds) {
  // "type" "sphere", "axes" with three names, a ramp of triples, a nested list.
  seeds.push_back({0, 0, 5, 0, 0, 24, 0, 0, 6, 0, 0, 27, 0, 0, 28, 0, 0, 29});
  // "gain" 0.5 "patterns" 0 1, "mix" 0 1.0.
  seeds.push_back({0, 0, 39, 4, 0, 144, 0, 0, 1, 3, 0, 0, 3, 0, 1, 0, 0, 41, 3, 0, 0, 4, 0, 160});
  seeds.push_back({0, 0, 3, 4, 0, 128, 4, 0, 140, 4, 0, 160, 4, 0, 200, 4, 0, 130, 4, 0, 136});
  seeds.push_back({0, 0, 2, 11, 2, 11, 2, 4, 0, 128, 6, 0, 1, 2, 3, 11, 3, 4, 0, 200, 4, 0, 100});
  seeds.push_back({0, 0, 0, 3, 0, 0, 3, 0, 200, 0, 0, 9, 8, 0, 0, 16, 7, 0, 0, 0});
  // "fresnel" 1 0.5, "center", "coordinate-system" "local", "bounds", "alpha" 1.0,
  // "pattern" 0 2 1 and "patterns" with six handles.
  seeds.push_back({0,  0, 54, 3,   0, 1, 4,  0, 144, 0,  0,  49, 6, 0, 128, 128, 160, 0, 0,
                   46, 0, 0,  48,  0, 0, 58, 6, 0,   96, 96, 96, 6, 0, 160, 160, 160, 0, 0,
                   56, 4, 0,  160, 0, 0, 0,  3, 0,   0,  3,  0,  2, 3, 0,   1,   0,   0, 1,
                   3,  0, 0,  3,   0, 1, 3,  0, 0,   3,  0,  1,  3, 0, 0,   3,   0,   1});
  // Two omegas, 100 octaves, "power" 2.25 and "scale" 0.
  seeds.push_back({0,   0, 36, 4,  0, 140, 4,   0, 150, 0,  0, 33, 3,  0,
                   100, 0, 0,  38, 4, 0,   200, 0, 0,   18, 4, 0,  128});
  // "axis" "y", "coordinate-system" "local", "tiling" 1, "turbulence.amount"
  // 0.5 and "scale" 0.
  seeds.push_back({0, 0, 45, 0, 0, 28, 0, 0, 46,  0, 0, 48, 0, 0, 47,
                   3, 0, 1,  0, 0, 34, 4, 0, 144, 0, 0, 18, 4, 0, 128});
  // "irregularity" 1.75, "area" 0, "size" 0, "coverage" -0.5, "scale" 0 and
  // "caching" 4.
  seeds.push_back({0, 0, 50, 4, 0, 184, 0, 0, 55, 4, 0, 128, 0, 0, 56, 4, 0, 128,
                   0, 0, 52, 4, 0, 112, 0, 0, 18, 4, 0, 128, 0, 0, 57, 3, 0, 4});
}

}  // namespace

void FuzzSeeds(std::vector<std::vector<uint8_t>> &seeds) {
  std::vector<std::vector<uint8_t>> lists;
  Lists(lists);
  SeedsForEveryType(seeds, lists, KvPatternRegistryCount);
}
