// Fuzz target of the object factories' parameter walk: the first byte picks
// the object type, the rest is decoded into a parameter list (names of the
// object parameters, ints, floats that may be zero, vectors, matrices,
// arrays of any length and nested lists).  The object is created from it
// under a handler that returns, after a sphere and a box that handles 0 and
// 1 name; the objects made are added and the scene prepared, and the object
// is traced, bounded and parametrised.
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
#include "surface_engine/surface_engine.h"

namespace {

const char *const kNames[] = {
    "radius",    "height",      "hole",         "region",   "texture",   "points", "normals",
    "textures",  "faces",       "file",         "arrays",   "",          "Radius", "holes",
    "regionx",   "size",        "surfaces",     "position", "solids",    "type",   "closure",
    "union",     "difference",  "intersection", "radii",    "threshold", "blob",   "tolerance",
    "curvature", "subdivision", "uniform",      "caching",  "step",      "wrap",   "basis",
    "trimmer",   "degree",      "knots",        "sampling", "surface"};
const long kNameCount = sizeof kNames / sizeof kNames[0];

struct Reader : FuzzBytes {
  using FuzzBytes::FuzzBytes;
  KvVector2 V2() { return {Real(), Real()}; }
  KvVector3 V3() { return {Real(), Real(), Real()}; }
};

KvArgType Value(Reader &r, int depth);

KvArgList List(Reader &r, int depth, long count) {
  KvArgList list;
  for (long k = 0; k < count && r.More(); k++)
    list.Add(Value(r, depth + 1));
  return list;
}

template <class T, class F>
KvArgType Array(long n, F make) {
  std::vector<T> v(n);
  for (T &e : v)
    e = make();
  return KvArgType(n, v.data());
}

KvArgType Value(Reader &r, int depth) {
  uint8_t kind = r.Byte();
  long n = r.Byte() % 8;
  switch (kind % 18) {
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
      return KvArgType(r.V2());
    case 7:
      return KvArgType(r.V3());
    case 8:
      return KvArgType(KvVector4{r.Real(), r.Real(), r.Real(), r.Real()});
    case 9: {
      KvMatrix3 m;
      for (double &e : m.m)
        e = r.Real();
      return KvArgType(m);
    }
    case 10:
      return Array<double>(n, [&r] { return r.Real(); });
    case 11:
      return Array<KvVector2>(n, [&r] { return r.V2(); });
    case 12:
      return Array<KvVector3>(n, [&r] { return r.V3(); });
    case 13:
      return Array<long>(n, [&r] { return r.Int(); });
    case 14: {
      KvTransform t;
      for (double &e : t.m)
        e = r.Real();
      return KvArgType(t);
    }
    case 16: {
      KvMatrix4 m;
      for (double &e : m.m)
        e = r.Real();
      return KvArgType(m);
    }
    case 17:
      // Long enough for a bicubic patch's sixteen points.
      return Array<KvVector4>(r.Byte() % 20,
                              [&r] { return KvVector4{r.Real(), r.Real(), r.Real(), r.Real()}; });
    default:
      if (depth < 3)
        return KvArgType(List(r, depth, n));
      return KvArgType();
  }
}

void Ignore(const KvError &) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzRun run;
  Reader r(data, size);
  const long type = r.Byte() % KvObjectRegistryCount;
  KvArgList &args = FuzzNew<KvArgList>(List(r, 0, 1 << 20));
  KvScene &scene = FuzzNew<KvScene>(256);
  scene.SetErrorHandler(Ignore);
  // Surfaces and solids for the handles of "surfaces" and "solids".
  KvArgList &sphere = FuzzNew<KvArgList>(), &box = FuzzNew<KvArgList>();
  sphere.Add(KvArgType("radius"));
  sphere.Add(KvArgType(1.0));
  box.Add(KvArgType("position"));
  box.Add(KvArgType(KvVector3(-1, -1, -1)));
  box.Add(KvArgType(KvVector3(1, 1, 1)));
  scene.NewObject("sphere", sphere);
  scene.NewObject("box", box);
  std::vector<long> &made = FuzzNew<std::vector<long>>();
  long h = scene.NewObject(KvObjectRegistry[type].type, args);
  if (h < 0)
    return 0;
  scene.AddObject(h);
  made.push_back(h);
  // A surface engine's split grows as 4^depth: deep settings are the
  // caller's to pay for, so the target keeps them shallow.
  for (long h : made)
    if (auto *engine = dynamic_cast<KvSurfaceEngine *>(scene.GetObject(h))) {
      const KvSurfaceSplitSettings &st = engine->GetSettings();
      engine->SetSubdivision(st.minDepth < 3 ? st.minDepth : 3, st.maxDepth < 5 ? st.maxDepth : 5);
    }
  // Preparing the scene runs every object's Init and builds the accelerator
  // from their bounds and overlap tests.
  scene.Initialize();
  const KvVector3 origins[3] = {KvVector3(0, 0, 5), KvVector3(0.3, -4, 0.5), KvVector3(0, 0, 0)};
  const KvVector3 directions[3] = {KvVector3(0, 0, -1), KvVector3(0, 1, 0),
                                   KvVector3(0.6, 0.0, 0.8)};
  for (int k = 0; k < 3; k++) {
    KvRay ray(origins[k], directions[k]);
    KvNode node;
    scene.Trace(ray, node, 1e-6, 1e10);
  }
  for (long h : made) {
    KvObject *object = scene.GetObject(h);
    KvNodeStack nodes;
    object->Intersect(KvRay(origins[1], directions[1]), nodes);
    KvVector3 lo, hi, c, n;
    double radius, s, t;
    object->BoundingBox(lo, hi);
    object->BoundingSphere(c, radius);
    if (object->IsSurface()) {
      object->NParametrize(0.25, 0.5, n);
      object->tUVParametrize(0.25, 0.5, s, t);
    }
  }
  return 0;
}

namespace {

void Lists(std::vector<std::vector<uint8_t>> &seeds) {
  // "size" 4 4 "points" sixteen weighted points, "basis" two matrices, "wrap"
  // 1 0: a rational closed patch mesh.
  {
    std::vector<uint8_t> mesh = {0, 0, 15, 3, 0, 4, 3, 0, 4, 0, 0, 5, 17, 0, 16};
    for (int b = 0; b < 4; b++)
      for (int a = 0; a < 4; a++)
        mesh.insert(mesh.end(), {uint8_t(128 + 32 * a), uint8_t(128 + 32 * b),
                                 uint8_t(128 + 8 * a * b), uint8_t(a == 1 ? 192 : 160)});
    mesh.insert(mesh.end(), {0, 0, 34});
    for (int m = 0; m < 2; m++) {
      mesh.insert(mesh.end(), {16, 0});
      for (int k = 0; k < 16; k++)
        mesh.push_back(uint8_t(k % 5 == 0 ? 160 : 128 + k + m));
    }
    mesh.insert(mesh.end(), {0, 0, 33, 3, 0, 1, 3, 0, 0});
    seeds.push_back(mesh);
  }
  // "size" 2 2 "degree" 1 1 "points" four vectors "knots" (0 0 1 1) twice.
  seeds.push_back({0,   0, 15, 3,  0,  2, 3,   0,   2,   0,   0,   36,  3,   0,   1,   3,   0,
                   1,   0, 0,  5,  12, 4, 128, 128, 128, 160, 128, 128, 128, 160, 128, 160, 160,
                   128, 0, 0,  37, 10, 4, 128, 128, 160, 160, 10,  4,   128, 128, 160, 160});
  // "radius" 0.0 "height" 2.0 "hole" 0.5.
  seeds.push_back({0, 0, 0, 4, 0, 128, 0, 0, 1, 4, 0, 192, 0, 0, 2, 4, 0, 144});
  // "region" (0, 0.5) 1.0, then "region" 0.0 0.5 1.0.
  seeds.push_back({0, 0, 3, 6, 0, 128, 144, 4, 0, 160, 0, 0, 3, 4, 0, 128, 4, 0, 144, 4, 0, 160});
  // "texture" with a short vector2-array and "region" with one.
  seeds.push_back({0, 0, 4, 11, 2, 128, 160, 160, 128, 0, 0, 3, 11, 3, 1, 2, 3, 4, 5, 6});
  // "points" three vectors, "faces" an int, a nested list and ints.
  seeds.push_back({0, 0, 5, 12, 3, 100, 128, 128, 160, 128, 128, 128, 160, 128,
                   0, 0, 8, 3,  0, 1,   15,  2,   0,   0,   3,   4,   0,   140});
  // "size" 2 2, "points" four heights and "texture" four vector2 corners: a
  // height field the rays meet.
  seeds.push_back({0,   0, 15, 3, 0,  2, 3,   0,   2,   10,  4,   128, 160, 144,
                   176, 0, 0,  4, 11, 4, 128, 128, 160, 128, 128, 160, 160, 160});
  // "size" 3 -2 with three heights.
  seeds.push_back({0, 0, 15, 3, 0, 3, 3, 0, 254, 0, 0, 5, 10, 3, 128, 130, 132});
  // "blob" (0, 0, 0) 1.0 1.0 "threshold" 0.5 "radii" 1.0 0.5.
  seeds.push_back({0, 0,  26, 7, 0,   128, 128, 128, 4, 0, 160, 4, 0, 160, 0,
                   0, 25, 4,  0, 144, 0,   0,   24,  4, 0, 160, 4, 0, 144});
  // "radius" as the last entry, an unknown name and a transform.
  seeds.push_back({0, 0, 13, 14, 0, 1, 2, 3, 0, 0, 0});
  // "position" two corners, "surfaces" 0 1, "solids" 0 0, "type"
  // "difference", "closure" 0.
  seeds.push_back({0, 0, 17, 7, 0, 96, 96, 96, 7, 0, 160, 160, 160, 0, 0,  16, 3, 0,  0, 3, 0, 1,
                   0, 0, 18, 3, 0, 0,  3,  0,  0, 0, 0,   19,  0,   0, 22, 0,  0, 20, 3, 0, 0});
  // "radius" 1.0, "surfaces" 0 (a sphere), "subdivision" 1 3, "curvature"
  // 0.25, "tolerance" 0.0 1.0 0.0, "uniform" 1, "caching" 5: a surface engine
  // over the first sphere.
  seeds.push_back({0, 0,   0, 4, 0,   160, 0,  0,  16, 3,   0, 0, 0,  0,  29, 3,   0,
                   1, 3,   0, 3, 0,   0,   28, 4,  0,  136, 0, 0, 27, 4,  0,  128, 4,
                   0, 160, 4, 0, 128, 0,   0,  30, 3,  0,   1, 0, 0,  31, 3,  0,   5});
}

}  // namespace

void FuzzSeeds(std::vector<std::vector<uint8_t>> &seeds) {
  std::vector<std::vector<uint8_t>> lists;
  Lists(lists);
  SeedsForEveryType(seeds, lists, KvObjectRegistryCount);
}
