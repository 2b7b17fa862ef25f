// Scenes built through the library's API, shared by the benchmarks and the
// training renders that make the library's optimisation profile: the example
// scene of twenty-five reflective spheres (examples/spheres.py), nine spheres
// coloured by noise patterns.
#pragma once

#include <string>

#include "foundation/arg_list.h"
#include "scene/scene.h"

namespace kvbench {

// Creates an object of the type with the material and adds it to the scene.
void Place(KvScene &scene, long material, const char *type, const KvArgList &args);

// The scene of examples/spheres.py with its savers writing into `dir`;
// returns its camera, which takes the example's antialiasing
// ("aa-samples" 2, 4) or, with aa false, one sample per pixel.
long BuildSpheres(KvScene &scene, const std::string &dir, bool aa);

// Nine spheres, each coloured by one noise pattern ("marble", "granite",
// "wood", "agate", "blotches", "polarcrackle", "pits", "dents" and "radial"
// with turbulence), lit by two point lights.
void BuildNoiseSpheres(KvScene &scene);

// The pinhole camera the noise scene is rendered through, with the given
// "aa-samples" (refined up to 4).
long NoiseSpheresCamera(KvScene &scene, long samples);

}  // namespace kvbench
