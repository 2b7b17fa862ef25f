// The training renders of the library's optimisation profile.  The build
// runs this program on an instrumented twin of the library and compiles the
// library with the counts it leaves behind (see the top-level
// CMakeLists.txt).  It renders the example scene of reflective spheres with
// and without antialiasing, the scene of noise patterns, a glass ball over a
// floor, and traces camera and random rays through a 99,840-triangle mesh.
//
// Usage: vadoduriv-train FOLDER   (the savers' files are written there)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/bench_support.h"
#include "bench/scenes.h"
#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "foundation/transform.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/scene.h"

namespace {

using kvbench::Args;

void RenderSpheres(const std::string &dir, bool aa, long width, long height) {
  // Glossy reflections draw from the C library's generator: as in a fresh
  // process.
  std::srand(1);
  KvScene scene(10240);
  long camera = kvbench::BuildSpheres(scene, dir, aa);
  scene.Render(camera, width, height, 0, 0, 1, 1);
}

void RenderNoiseSpheres() {
  KvScene scene(4096);
  kvbench::BuildNoiseSpheres(scene);
  // Three frames, so that the patterns weigh in the profile about as much
  // as the reflections of the spheres scene.
  const long camera = kvbench::NoiseSpheresCamera(scene, 1);
  for (int frame = 0; frame < 3; ++frame)
    scene.Render(camera, 640, 480, 0, 0, 1, 1);
  scene.Render(kvbench::NoiseSpheresCamera(scene, 2), 320, 240, 0, 0, 1, 1);
}

// A glass ball with Fresnel weights over a diffuse floor, lit by a point light.
void RenderGlassBall() {
  KvScene scene(4096);
  long light = scene.NewLight(
      "point", Args({"position", KvVector3(-4, -6, 8), "color", KvVector3(300, 300, 300)}));
  scene.LightOn(light);
  long floor = scene.NewMaterial("diffuse", Args({"kr", KvVector3(0.7, 0.7, 0.65)}));
  KvTransform below;
  below.Translation(KvVector3(0, 0, -101));
  scene.TransformBegin(below);
  kvbench::Place(scene, floor, "sphere", Args({"radius", 100.0}));
  scene.TransformEnd();
  kvbench::Place(scene,
                 scene.NewMaterial("standard", Args({"kc", KvVector3(0.1, 0.1, 0.1), "kt",
                                                     KvVector3(0.9, 0.9, 0.9), "kr",
                                                     KvVector3(0.5, 0.5, 0.5), "kd", 0.1, "IOR",
                                                     1.5, "fresnel", 1L, 0.05})),
                 "sphere", Args({"radius", 1.0}));
  long camera = scene.NewCamera(
      "pinhole", Args({"eye", KvVector3(0, -6, 2), "aim", KvVector3(0, 0, 0), "fov", 0.7}));
  scene.Render(camera, 320, 240, 0, 0, 1, 1);
}

// Camera rays and random rays through the mesh of the accelerator benchmarks;
// returns the number of hits.
long TraceMesh() {
  KvScene scene(1024);
  kvbench::MeshArrays arrays = kvbench::DisplacedSphere();
  KvArgList args = arrays.Args();
  scene.AddObject(scene.NewObject("mesh", args));
  long hits = 0;
  KvNode node;
  for (const auto &rays : {kvbench::CameraRays(KvVector3(0, -100, 20), KvVector3(0, 0, 0)),
                           kvbench::RandomRays(KvVector3(-33, -33, -33), KvVector3(33, 33, 33), 3)})
    for (KvRay ray : rays)
      hits += scene.Trace(ray, node, 1e-6, 1e10) != 0;
  return hits;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vadoduriv-train FOLDER\n");
    return 2;
  }
  kvbench::UseBuildData();
  const std::string dir = argv[1];
  RenderSpheres(dir, false, 640, 480);
  RenderSpheres(dir, true, 320, 240);
  RenderNoiseSpheres();
  RenderGlassBall();
  // Most of the mesh's camera rays and about half of its random rays hit it.
  if (TraceMesh() == 0) {
    std::fprintf(stderr, "vadoduriv-train: no ray met the mesh\n");
    return 1;
  }
  return 0;
}
