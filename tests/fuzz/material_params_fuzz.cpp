// Fuzz target of the material factories' parameter walk: the first byte
// picks the material type, the rest is decoded into a parameter list (names
// of the material parameters, ints that may be bad handles, floats, vectors,
// arrays of any length and nested lists).  The material is created from it
// under a handler that returns, after two patterns and two materials the
// handles may name; the scene is prepared, and the material shades a few
// hits (colour, diffuse and shadow light, displacement, properties, a
// photon).
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/arg_list.h"
#include "arg_reader.h"
#include "fuzz_cleanup.h"
#include "fuzz_seeds.h"
#include "gi/default_interface.h"
#include "lights/photon.h"
#include "materials/material.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace {

const char *const kNames[] = {"ka",
                              "kc",
                              "kr",
                              "kt",
                              "kd",
                              "km",
                              "ksg",
                              "kb",
                              "IOR",
                              "fresnel",
                              "displacement",
                              "bump",
                              "radiosity",
                              "transmission",
                              "shinyness",
                              "shadowing",
                              "caustics",
                              "visibility",
                              "glitter",
                              "empty",
                              "",
                              "AmbientColor",
                              "Color",
                              "Transparency",
                              "Incandescence",
                              "Diffuse",
                              "Translucence",
                              "CosinePower",
                              "SpecularColor",
                              "ReflectedColor",
                              "Reflectivity",
                              "ReflectionLimit",
                              "RefractionLimit",
                              "pattern",
                              "behaviour",
                              "gradient",
                              "ior",
                              "alpha",
                              "back-alpha",
                              "penumbra-color",
                              "penumbra-size",
                              "diffuse-color",
                              "specular-color",
                              "specular-size",
                              "line-color",
                              "line-width",
                              "line-sharpness",
                              "shininess",
                              "kdr",
                              "kdt",
                              "ksr",
                              "kst",
                              "trace-depth",
                              "reflected-color",
                              "transmitted-color"};
const long kNameCount = sizeof kNames / sizeof kNames[0];

void Ignore(const KvError &) {}

KvArgList Args(std::initializer_list<KvArgType> entries) {
  KvArgList args;
  for (const KvArgType &e : entries)
    args.Add(e);
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzRun run;
  FuzzArgReader r(data, size, kNames, kNameCount);
  const long type = r.Byte() % KvMaterialRegistryCount;
  KvArgList &args = FuzzNew<KvArgList>(r.List(1 << 20));
  KvScene &scene = FuzzNew<KvScene>(256);
  scene.SetErrorHandler(Ignore);
  // Short paths keep every input quick: a blur's strata and the photon
  // chains end after one level.
  KvDefaultInterface *di = static_cast<KvDefaultInterface *>(scene.GetInterface(0L));
  di->traceDepth = 1;
  di->radiosityDepth = 1;
  di->radiosityTraceDepth = 1;
  scene.NewPattern("identity", KvArgList());
  scene.NewPattern("wood", KvArgList());
  scene.NewMaterial("diffuse", Args({"kr", KvVector3(0.5, 0.5, 0.5)}));
  scene.NewMaterial("standard", Args({"kc", KvVector3(0.5, 0.5, 0.5)}));
  long first = scene.GetMaterialCount();
  scene.NewMaterial(KvMaterialRegistry[type].type, args);
  long light = scene.NewLight("point", Args({"position", KvVector3(0, 3, -3)}));
  scene.LightOn(light);
  scene.MaterialBegin(0);
  scene.AddObject(scene.NewObject("sphere", Args({"radius", 1.0})));
  scene.MaterialEnd();
  scene.Initialize();
  for (long h = first; h < scene.GetMaterialCount(); h++) {
    KvMaterial *m = scene.GetMaterial(h);
    for (KvVector3 from : {KvVector3(0, 0, -3), KvVector3(0.5, 0.2, -3), KvVector3(0, 0, 0)}) {
      KvRay ray(from, KvVector3(0.1, 0, 1));
      KvNode node;
      if (!scene.Trace(ray, node, 1e-6, 1e10))
        continue;
      node.material = m;
      long ch = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
      KvVector3 c, p, n;
      double alpha = 1, v = 0;
      node.Light(&scene, c, alpha, ch);
      node.Diffuse(&scene, c, ch);
      node.Shadow(&scene, KvVector3(1, 1, 1), c, ch);
      m->Displace(node, p, n);
      m->GetProperty((char *)"IOR", v);
      m->GetProperty((char *)"opaqueness", node, v);
      KvPhoton photon{};
      photon.object = node.object;
      photon.SetPosition(node.u, node.v);
      photon.SetDirection(ray.direction);
      photon.SetColor(KvVector3(1, 1, 1));
      node.React(&scene, photon, ch);
      scene.ChannelClose(ch);
    }
  }
  return 0;
}

namespace {

void Lists(std::vector<std::vector<uint8_t>> &seeds) {
  // "Color" (0.5, 0, 1), "Translucence" 0.5, "Transparency" a vector.
  seeds.push_back(
      {0, 0, 22, 6, 0, 144, 128, 160, 0, 0, 26, 4, 0, 144, 0, 0, 23, 6, 0, 130, 130, 130});
  // "gradient" 0.0 2 3 1.0 3 -1, "pattern" 1, "behaviour" 4.
  seeds.push_back({0, 0, 35, 4,   0, 128, 3,  0, 2, 3, 0, 3, 4,  0, 160, 3, 0,
                   3, 3, 0,  255, 0, 0,   33, 3, 0, 1, 0, 0, 34, 3, 0,   4});
  // "gradient" with a list of lists and wrong kinds.
  seeds.push_back(
      {0, 0, 35, 11, 3, 11, 2, 4, 0, 128, 3, 0, 2, 11, 3, 4, 0, 160, 3, 0, 1, 3, 0, 6, 3, 0, 1});
  // "kb" 2.0 9, "kr" a vector, "ReflectedColor" white, "Reflectivity" 1.
  seeds.push_back({0,   0, 7, 4,  0, 192, 3,   0,   9,   0, 0, 2,  6, 0, 160, 160,
                   160, 0, 0, 29, 6, 0,   160, 160, 160, 0, 0, 30, 4, 0, 160});
  seeds.push_back({0, 0, 31, 4, 0, 128, 3, 0, 200, 0, 0, 19, 0, 0, 36, 3, 0, 9});
}

}  // namespace

void FuzzSeeds(std::vector<std::vector<uint8_t>> &seeds) {
  std::vector<std::vector<uint8_t>> lists;
  Lists(lists);
  SeedsForEveryType(seeds, lists, KvMaterialRegistryCount);
}
