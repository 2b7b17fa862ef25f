// The shared benchmark scenes (see scenes.h).
#include "bench/scenes.h"

#include "bench/bench_support.h"
#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "foundation/transform.h"

namespace kvbench {

void Place(KvScene &scene, long material, const char *type, const KvArgList &args) {
  scene.MaterialBegin(material);
  long object = scene.NewObject(type, args);
  scene.MaterialEnd();
  scene.AddObject(object);
}

namespace {

// A two-key colour ramp from a to b appended to the list.
void Ramp(KvArgList &list, const KvVector3 &a, const KvVector3 &b) {
  list.Add("color");
  list.Add(0.0);
  list.Add(a);
  list.Add(a);
  list.Add(1.0);
  list.Add(b);
  list.Add(b);
}

// The nine patterns, each in a space centred on its sphere.
long NewPattern(KvScene &scene, int which) {
  const KvVector3 light(0.92, 0.88, 0.8), dark(0.25, 0.2, 0.18);
  KvArgList args;
  const char *type = "marble";
  switch (which) {
    case 0:
      args = Args({"scale", 0.6});
      Ramp(args, light, dark);
      break;
    case 1:
      type = "granite";
      args = Args({"scale", 0.3});
      Ramp(args, dark, light);
      break;
    case 2:
      type = "wood";
      args = Args({"scale", 0.25, "turbulence.amount", 0.6});
      Ramp(args, KvVector3(0.78, 0.55, 0.32), KvVector3(0.42, 0.25, 0.12));
      break;
    case 3:
      type = "agate";
      args = Args({"scale", 0.4});
      Ramp(args, KvVector3(0.9, 0.7, 0.6), KvVector3(0.4, 0.15, 0.1));
      break;
    case 4:
      type = "blotches";
      args = Args({"scale", 0.5});
      Ramp(args, light, KvVector3(0.2, 0.35, 0.15));
      break;
    case 5:
      type = "polarcrackle";
      args = Args({"scale", 0.4, "turbulence.amount", 0.3});
      Ramp(args, KvVector3(0.1, 0.1, 0.3), light);
      break;
    case 6:
      return scene.NewPattern("pits", Args({"color", KvVector3(0.2, 0.09, 0.04), "size", 0.15,
                                            "area", 1.5, "power", 3.0}));
    case 7:
      type = "dents";
      args = Args({"scale", 0.4});
      Ramp(args, dark, light);
      break;
    default:
      type = "radial";
      args = Args({"scale", 0.3, "tiling", 1L, "turbulence.amount", 0.4});
      Ramp(args, KvVector3(0.3, 0.5, 0.8), light);
      break;
  }
  return scene.NewPattern(type, args);
}

}  // namespace

long BuildSpheres(KvScene &scene, const std::string &dir, bool aa) {
  scene.NewInterface("default", Args({"trace-depth", 5L}));
  long key = scene.NewLight("point", Args({"position", KvVector3(-8.0, -10.0, 14.0), "color",
                                           KvVector3(900.0, 880.0, 840.0)}));
  long fill = scene.NewLight("point", Args({"position", KvVector3(10.0, -4.0, 8.0), "color",
                                            KvVector3(160.0, 170.0, 200.0)}));
  scene.LightOn(key);
  scene.LightOn(fill);
  long floor = scene.NewMaterial("standard", Args({"kc", KvVector3(0.7, 0.7, 0.68), "kd", 0.9,
                                                   "kr", KvVector3(0.15, 0.15, 0.15)}));
  long sky = scene.NewMaterial("diffuse", Args({"ka", KvVector3(0.30, 0.36, 0.48), "empty"}));
  const KvVector3 colours[5] = {KvVector3(0.75, 0.12, 0.10), KvVector3(0.85, 0.60, 0.12),
                                KvVector3(0.15, 0.55, 0.20), KvVector3(0.12, 0.30, 0.75),
                                KvVector3(0.55, 0.20, 0.60)};
  long balls[5];
  for (int k = 0; k < 5; k++)
    balls[k] = scene.NewMaterial("standard", Args({"kc", colours[k], "kd", 0.5, "km", 0.02, "kr",
                                                   KvVector3(0.55, 0.55, 0.55)}));
  Place(scene, sky, "sphere", Args({"radius", 80.0}));
  // The floor: two triangles from -30 to 30 in z = 0, the texture once across.
  KvVector3 a(-30, -30, 0), b(30, -30, 0), c(30, 30, 0), d(-30, 30, 0), up(0, 0, 1);
  Place(scene, floor, "triangle",
        Args({"points", a, b, c, "normals", up, up, up, "texture", KvVector2(0, 0),
              KvVector2(1, 0), KvVector2(1, 1)}));
  Place(scene, floor, "triangle",
        Args({"points", a, c, d, "normals", up, up, up, "texture", KvVector2(0, 0),
              KvVector2(1, 1), KvVector2(0, 1)}));
  for (int i = 0; i < 5; i++)
    for (int j = 0; j < 5; j++) {
      KvTransform at;
      at.Translation(KvVector3(2.6 * (i - 2), 2.6 * (j - 2), 1.0));
      scene.MaterialBegin(balls[(i + 2 * j) % 5]);
      scene.TransformBegin(at);
      long ball = scene.NewObject("sphere", Args({"radius", 1.0}));
      scene.TransformEnd();
      scene.MaterialEnd();
      scene.AddObject(ball);
    }
  std::string kvt = dir + "/spheres.kvt", tga = dir + "/spheres.tga";
  long saver = scene.NewImager("saver", Args({"file", kvt.c_str()}));
  long stage = scene.NewImager("tga-saver",
                               Args({"file", tga.c_str(), "alpha", 0L, "imager", saver}));
  scene.ImagerBegin(stage);
  long camera = scene.NewCamera(
      "pinhole", Args({"eye", KvVector3(3.0, -15.0, 7.5), "aim", KvVector3(0.0, 0.5, 0.6), "fov",
                       0.75, "aa-samples", aa ? 2L : 1L, aa ? 4L : 1L, "aa-threshold", 0.05}));
  scene.ImagerEnd();
  return camera;
}

void BuildNoiseSpheres(KvScene &scene) {
  long key = scene.NewLight(
      "point", Args({"position", KvVector3(-6, -10, 8), "color", KvVector3(600, 580, 560)}));
  long fill = scene.NewLight(
      "point", Args({"position", KvVector3(8, -6, -2), "color", KvVector3(120, 128, 144)}));
  scene.LightOn(key);
  scene.LightOn(fill);
  for (int k = 0; k < 9; ++k) {
    KvVector3 centre(2.4 * (k % 3 - 1), 0.0, 2.4 * (1 - k / 3));
    KvTransform at;
    at.Translation(centre);
    scene.TransformBegin(at);
    long pattern = NewPattern(scene, k);
    scene.MaterialBegin(scene.NewMaterial(
        "standard", Args({"kc", KvVector3(1, 1, 1), "kc", pattern, "kd", 0.9, "km", 0.1})));
    long sphere = scene.NewObject("sphere", Args({"radius", 1.0}));
    scene.MaterialEnd();
    scene.TransformEnd();
    scene.AddObject(sphere);
  }
}

long NoiseSpheresCamera(KvScene &scene, long samples) {
  return scene.NewCamera("pinhole", Args({"eye", KvVector3(0, -10, 0), "aim", KvVector3(0, 0, 0),
                                          "fov", 0.72, "aa-samples", samples, 4L}));
}

}  // namespace kvbench
