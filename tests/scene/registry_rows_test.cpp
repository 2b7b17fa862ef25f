// The 115 registered type names written out as data, row by row, apart from
// the library's own tables: each kind's table, the scene's name tables and
// the per-kind counts must agree with them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scene/internal_scene.h"
#include "scene/registry.h"
#include "scene/scene.h"

namespace {

struct Row {
  const char *kind;
  long index;
  const char *type, *factoryClass;
};

// In registration order.
const Row kRows[] = {
    {"camera", 0, "pinhole", "KvPinholeCameraFactory"},
    {"imager", 0, "dof", "KvDOFImagerFactory"},
    {"imager", 1, "film", "KvFilmImagerFactory"},
    {"imager", 2, "glitter", "KvGlitterImagerFactory"},
    {"imager", 3, "halo", "KvHaloImagerFactory"},
    {"imager", 4, "pipe", "KvPipeImagerFactory"},
    {"imager", 5, "saver", "KvSaverImagerFactory"},
    {"imager", 6, "smooth", "KvSmoothImagerFactory"},
    {"imager", 7, "tga-saver", "KvTGAImagerFactory"},
    {"interface", 0, "default", "KvDefaultInterfaceFactory"},
    {"interface", 1, "surface-engine", "KvSurfaceEngineInterfaceFactory"},
    {"interface", 2, "volumetric-engine", "KvVolumetricEngineInterfaceFactory"},
    {"interior", 0, "cloud", "KvCloudInteriorFactory"},
    {"interior", 1, "dust", "KvDustInteriorFactory"},
    {"interior", 2, "emit", "KvEmitInteriorFactory"},
    {"interior", 3, "fog", "KvFogInteriorFactory"},
    {"interior", 4, "glow", "KvGlowInteriorFactory"},
    {"interior", 5, "halo", "KvHaloInteriorFactory"},
    {"interior", 6, "hyper", "KvHyperInteriorFactory"},
    {"interior", 7, "standard", "KvStandardInteriorFactory"},
    {"light", 0, "ambient", "KvAmbientLightFactory"},
    {"light", 1, "conic", "KvConicLightFactory"},
    {"light", 2, "directional", "KvDirectionalLightFactory"},
    {"light", 3, "directional-patch", "KvDirectionalPatchLightFactory"},
    {"light", 4, "patch", "KvPatchLightFactory"},
    {"light", 5, "point", "KvPointLightFactory"},
    {"light", 6, "soft", "KvSoftLightFactory"},
    {"light", 7, "soft-conic", "KvSoftConicLightFactory"},
    {"light", 8, "soft-directional", "KvSoftDirectionalLightFactory"},
    {"light", 9, "spherical", "KvSphericalLightFactory"},
    {"material", 0, "blend", "KvBlendMaterialFactory"},
    {"material", 1, "cartoon", "KvCartoonMaterialFactory"},
    {"material", 2, "diffuse", "KvDiffuseMaterialFactory"},
    {"material", 3, "geom-view", "KvGeomViewMaterialFactory"},
    {"material", 4, "matte", "KvMatteMaterialFactory"},
    {"material", 5, "generic", "KvGeneralMaterialFactory"},
    {"material", 6, "physical", "KvPhysicalMaterialFactory"},
    {"material", 7, "standard", "KvStandardMaterialFactory"},
    {"material", 8, "transparent", "KvTransparentMaterialFactory"},
    {"material", 9, "maya-phong", "KvMayaPhongMaterialFactory"},
    {"pattern", 0, "add", "KvAddPatternFactory"},
    {"pattern", 1, "sub", "KvSubPatternFactory"},
    {"pattern", 2, "mul", "KvMulPatternFactory"},
    {"pattern", 3, "div", "KvDivPatternFactory"},
    {"pattern", 4, "mod", "KvModPatternFactory"},
    {"pattern", 5, "not", "KvNotPatternFactory"},
    {"pattern", 6, "greater-than", "KvGreaterThanPatternFactory"},
    {"pattern", 7, "less-than", "KvLessThanPatternFactory"},
    {"pattern", 8, "gain", "KvGainPatternFactory"},
    {"pattern", 9, "gamma", "KvGammaPatternFactory"},
    {"pattern", 10, "intensity", "KvIntensityPatternFactory"},
    {"pattern", 11, "agate", "KvAgatePatternFactory"},
    {"pattern", 12, "angular", "KvAngularPatternFactory"},
    {"pattern", 13, "blend", "KvBlendPatternFactory"},
    {"pattern", 14, "blob", "KvBlobPatternFactory"},
    {"pattern", 15, "blotches", "KvBlotchesPatternFactory"},
    {"pattern", 16, "bubbles", "KvBubblesPatternFactory"},
    {"pattern", 17, "bump", "KvBumpPatternFactory"},
    {"pattern", 18, "cache", "KvCachePatternFactory"},
    {"pattern", 19, "check", "KvCheckPatternFactory"},
    {"pattern", 20, "compose", "KvComposePatternFactory"},
    {"pattern", 21, "crackle", "KvCracklePatternFactory"},
    {"pattern", 22, "crackle-uv", "KvCrackleUVPatternFactory"},
    {"pattern", 23, "dents", "KvDentsPatternFactory"},
    {"pattern", 24, "directional-displacement", "KvDirectionalDisplacementPatternFactory"},
    {"pattern", 25, "directional-ellipse", "KvDirectionalEllipsePatternFactory"},
    {"pattern", 26, "directional-ellipsoid", "KvDirectionalEllipsoidPatternFactory"},
    {"pattern", 27, "displacement", "KvDisplacementPatternFactory"},
    {"pattern", 28, "envcube", "KvEnvCubePatternFactory"},
    {"pattern", 29, "envmap", "KvEnvPatternFactory"},
    {"pattern", 30, "golfball", "KvGolfPatternFactory"},
    {"pattern", 31, "gradient", "KvGradientPatternFactory"},
    {"pattern", 32, "granite", "KvGranitePatternFactory"},
    {"pattern", 33, "identity", "KvIdentityPatternFactory"},
    {"pattern", 34, "linear-u", "KvLinearUPatternFactory"},
    {"pattern", 35, "linear-v", "KvLinearVPatternFactory"},
    {"pattern", 36, "linear-z", "KvLinearZPatternFactory"},
    {"pattern", 37, "map", "KvMapPatternFactory"},
    {"pattern", 38, "marble", "KvMarblePatternFactory"},
    {"pattern", 39, "multifractal", "KvMFPatternFactory"},
    {"pattern", 40, "multifractal-3d", "KvMF3dPatternFactory"},
    {"pattern", 41, "multifractal-RGB", "KvMFRGBPatternFactory"},
    {"pattern", 42, "mix", "KvMixPatternFactory"},
    {"pattern", 43, "moon", "KvMoonPatternFactory"},
    {"pattern", 44, "pits", "KvPitsPatternFactory"},
    {"pattern", 45, "polarcrackle", "KvPolarCracklePatternFactory"},
    {"pattern", 46, "projection", "KvProjectionPatternFactory"},
    {"pattern", 47, "oldwood", "KvOldWoodPatternFactory"},
    {"pattern", 48, "radial", "KvRadialPatternFactory"},
    {"pattern", 49, "scales", "KvScalesPatternFactory"},
    {"pattern", 50, "shingles", "KvShinglesPatternFactory"},
    {"pattern", 51, "smoke", "KvSmokePatternFactory"},
    {"pattern", 52, "stars", "KvStarPatternFactory"},
    {"pattern", 53, "threads", "KvThreadsPatternFactory"},
    {"pattern", 54, "tint", "KvTintPatternFactory"},
    {"pattern", 55, "wood", "KvWoodPatternFactory"},
    {"object", 0, "blob", "KvBlobFactory"},
    {"object", 1, "boundary", "KvBoundaryFactory"},
    {"object", 2, "box", "KvBoxFactory"},
    {"object", 3, "bspline", "KvBSplineFactory"},
    {"object", 4, "cone", "KvConeFactory"},
    {"object", 5, "cylinder", "KvCylinderFactory"},
    {"object", 6, "disc", "KvDiscFactory"},
    {"object", 7, "hfield", "KvHFieldFactory"},
    {"object", 8, "gsurface", "KvGSurfaceFactory"},
    {"object", 9, "mesh", "KvMeshFactory"},
    {"object", 10, "nurbs", "KvNURBSFactory"},
    {"object", 11, "patch", "KvPatchFactory"},
    {"object", 12, "solid", "KvSolidFactory"},
    {"object", 13, "sphere", "KvSphereFactory"},
    {"object", 14, "surface-engine", "KvSurfaceEngineFactory"},
    {"object", 15, "torus", "KvTorusFactory"},
    {"object", 16, "triangle", "KvTriangleFactory"},
    {"trimmer", 0, "nurbs-loop", "KvNURBSLoopFactory"},
    {"trimmer", 1, "nurbs-loop-set", "KvNURBSLoopSetFactory"},
};

struct Kind {
  const char *name;
  long count;
  const char *(*type)(long);
  const char *(*factoryClass)(long);
  KvHashTable *(*names)(KvInternalScene *);
};

#define KV_KIND(label, Registry, table)                              \
  {                                                                  \
    label, Registry##Count, [](long i) { return Registry[i].type; }, \
        [](long i) { return Registry[i].factoryClass; },             \
        [](KvInternalScene *s) { return &s->table; }                 \
  }

const Kind kKinds[] = {
    KV_KIND("camera", KvCameraRegistry, cameraNames),
    KV_KIND("imager", KvImagerRegistry, imagerNames),
    KV_KIND("interface", KvInterfaceRegistry, interfaceNames),
    KV_KIND("interior", KvInteriorRegistry, interiorNames),
    KV_KIND("light", KvLightRegistry, lightNames),
    KV_KIND("material", KvMaterialRegistry, materialNames),
    KV_KIND("pattern", KvPatternRegistry, patternNames),
    KV_KIND("object", KvObjectRegistry, objectNames),
    KV_KIND("trimmer", KvTrimmerRegistry, trimmerNames),
};

}  // namespace

TEST(RegistryRows, EveryRowMatchesTheTablesAndTheScene) {
  ASSERT_EQ(115u, sizeof kRows / sizeof kRows[0]);
  KvScene scene(1024);
  KvInternalScene *s = scene.GetInternal();
  size_t row = 0;
  for (const Kind &kind : kKinds) {
    long seen = 0;
    for (; row < sizeof kRows / sizeof kRows[0] && std::strcmp(kRows[row].kind, kind.name) == 0;
         row++, seen++) {
      const Row &r = kRows[row];
      SCOPED_TRACE(std::string(r.kind) + " " + r.type);
      ASSERT_EQ(seen, r.index);
      ASSERT_LT(r.index, kind.count);
      EXPECT_STREQ(r.type, kind.type(r.index));
      EXPECT_STREQ(r.factoryClass, kind.factoryClass(r.index));
      KvHashSymbol *symbol = kind.names(s)->GetSymbol(r.type);
      ASSERT_NE(nullptr, symbol);
      EXPECT_EQ(r.index, symbol->GetValue());
    }
    EXPECT_EQ(kind.count, seen) << kind.name;
  }
  EXPECT_EQ(sizeof kRows / sizeof kRows[0], row);
}
