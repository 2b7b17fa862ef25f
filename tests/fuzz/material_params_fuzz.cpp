// Fuzz target of the material factories' parameter walk: the input is
// decoded into a parameter list (names of the material parameters, ints that
// may be good or bad handles, floats, vectors, arrays and nested lists),
// every material type is created from it under a handler that returns, the
// scene is prepared, and each material made shades a few hits (colour and
// alpha, diffuse colour, shadow light and a photon).
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/arg_list.h"
#include "fuzz_seeds.h"
#include "lights/photon.h"
#include "materials/material.h"
#include "scene/node.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace {

const char *const kNames[] = {
    // Shared by the surface materials.
    "ka", "kc", "kr", "kt", "kd", "km", "ksg", "kb", "IOR", "fresnel", "displacement", "bump",
    "radiosity", "transmission", "shinyness", "caustics", "shadowing", "visibility", "glitter",
    "empty",
    // "matte", "transparent".
    "alpha", "back-alpha",
    // "cartoon".
    "penumbra-color", "penumbra-size", "diffuse-color", "specular-color", "specular-size",
    "line-color", "line-width", "line-sharpness", "shininess",
    // Near misses.
    "", "KC", "kc ", "line"};
const long kNameCount = sizeof kNames / sizeof kNames[0];

struct Reader {
  const uint8_t *data;
  size_t size, pos = 0;
  bool More() const { return pos < size; }
  uint8_t Byte() { return pos < size ? data[pos++] : 0; }
  double Real() { return (static_cast<int>(Byte()) - 128) / 32.0; }
};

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
      // Small ints: handle 0 names the scene's one pattern and material;
      // others name nothing.
      return KvArgType(static_cast<long>(static_cast<int8_t>(r.Byte())));
    case 4:
    case 5:
      return KvArgType(r.Real());
    case 6:
    case 7:
      return KvArgType(KvVector3(r.Real(), r.Real(), r.Real()));
    case 8: {
      std::vector<double> v(n);
      for (double &e : v)
        e = r.Real();
      return KvArgType(n, v.data());
    }
    default:
      if (depth < 3)
        return KvArgType(List(r, depth, n));
      std::vector<long> v(n);
      for (long &e : v)
        e = static_cast<int8_t>(r.Byte());
      return KvArgType(n, v.data());
  }
}

void Ignore(const KvError &) {}

KvArgList Pair(const char *name, const KvArgType &value) {
  KvArgList list;
  list.Add(KvArgType(name));
  list.Add(value);
  return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Reader r{data, size};
  KvArgList args = List(r, 0, 1 << 20);
  KvScene scene(256);
  scene.SetErrorHandler(Ignore);
  // A lit scene with one pattern and one material for handle 0, and a
  // sphere behind the hits for the rays that go on through a surface.
  scene.LightOn(scene.NewLight("point", Pair("position", KvArgType(KvVector3(0, -3, 0)))));
  scene.NewPattern("tint", KvArgList());
  long wall = scene.NewMaterial("standard", Pair("kc", KvArgType(KvVector3(1, 1, 1))));
  scene.MaterialBegin(wall);
  scene.AddObject(scene.NewObject("sphere", Pair("radius", KvArgType(10.0))));
  scene.MaterialEnd();
  long first = scene.GetMaterialCount();
  for (long k = 0; k < KvMaterialRegistryCount; k++)
    scene.NewMaterial(KvMaterialRegistry[k].type, args);
  scene.Initialize();
  long channel = scene.ChannelOpen(-1, KvVector3(1, 1, 1));
  for (long h = first; h < scene.GetMaterialCount(); h++) {
    KvMaterial *m = scene.GetMaterial(h);
    if (!m)
      continue;
    for (KvVector3 normal : {KvVector3(0, -1, 0), KvVector3(0, 1, 0), KvVector3(1, 0.01, 0)}) {
      KvNode node;
      node.material = m;
      node.origin = KvVector3(0, -3, 0.2);
      node.normal = node.geometricNormal = normal;
      KvVector3 c;
      double alpha = 1.0;
      node.Light(&scene, c, alpha, channel);
      node.Diffuse(&scene, c, channel);
      node.Shadow(&scene, KvVector3(1, 1, 1), c, channel);
      KvPhoton photon{};
      photon.SetDirection(KvVector3(0, 1, 0));
      photon.SetColor(KvVector3(1, 1, 1));
      node.React(&scene, photon, channel);
    }
  }
  scene.ChannelClose(channel);
  return 0;
}

void FuzzSeeds(std::vector<std::vector<uint8_t>> &seeds) {
  // "kc" a vector, "alpha" 0.5, "visibility" 1.
  seeds.push_back({0, 0, 1, 6, 0, 160, 140, 128, 0, 0, 20, 4, 0, 144, 0, 0, 17, 3, 0, 1});
  // "line-width" 5.0, "line-sharpness" 2.0, "penumbra-size" handle 0.
  seeds.push_back({0, 0, 28, 4, 0, 255, 0, 0, 29, 4, 0, 192, 0, 0, 23, 3, 0, 0});
  // Bad handles, "back-alpha" 0 with "alpha" pattern 7, a nested list.
  seeds.push_back({0, 0, 21, 3, 0, 0, 0, 0, 20, 3, 0, 7, 9, 3, 0, 0, 1, 0, 0, 3});
  // "shadowing" 0.3, "glitter" 2, "empty", a name that ends the list.
  seeds.push_back({0, 0, 16, 4, 0, 138, 0, 0, 18, 3, 0, 2, 0, 0, 19, 0, 0, 6});
  // "specular-size" 0 and "shininess" 1.
  seeds.push_back({0, 0, 26, 4, 0, 128, 0, 0, 30, 4, 0, 160});
}
