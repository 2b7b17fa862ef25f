// The 115 registered type names, one table per kind in their fixed order.
// Makers are weak references: a type's own source supplies its maker with
// KV_FACTORY_MAKER; until then the scene registers a placeholder factory
// whose Create reports "<type name>: not available" and builds nothing.
#include "scene/registry.h"

#include <string>
#include <utility>

#include "camera/camera.h"
#include "foundation/error.h"
#include "gi/interface.h"
#include "image/imager.h"
#include "interiors/interior.h"
#include "lights/light.h"
#include "materials/material.h"
#include "objects/parametric/trimmer.h"
#include "patterns/framework/pattern.h"
#include "scene/internal_scene.h"
#include "scene/object.h"
#include "scene/scene.h"

#define KV_CAMERA_TYPES(X) X("pinhole", KvPinholeCameraFactory)

#define KV_IMAGER_TYPES(X)             \
  X("dof", KvDOFImagerFactory)         \
  X("film", KvFilmImagerFactory)       \
  X("glitter", KvGlitterImagerFactory) \
  X("halo", KvHaloImagerFactory)       \
  X("pipe", KvPipeImagerFactory)       \
  X("saver", KvSaverImagerFactory)     \
  X("smooth", KvSmoothImagerFactory)   \
  X("tga-saver", KvTGAImagerFactory)

#define KV_INTERFACE_TYPES(X)                          \
  X("default", KvDefaultInterfaceFactory)              \
  X("surface-engine", KvSurfaceEngineInterfaceFactory) \
  X("volumetric-engine", KvVolumetricEngineInterfaceFactory)

#define KV_INTERIOR_TYPES(X)         \
  X("cloud", KvCloudInteriorFactory) \
  X("dust", KvDustInteriorFactory)   \
  X("emit", KvEmitInteriorFactory)   \
  X("fog", KvFogInteriorFactory)     \
  X("glow", KvGlowInteriorFactory)   \
  X("halo", KvHaloInteriorFactory)   \
  X("hyper", KvHyperInteriorFactory) \
  X("standard", KvStandardInteriorFactory)

#define KV_LIGHT_TYPES(X)                                \
  X("ambient", KvAmbientLightFactory)                    \
  X("conic", KvConicLightFactory)                        \
  X("directional", KvDirectionalLightFactory)            \
  X("directional-patch", KvDirectionalPatchLightFactory) \
  X("patch", KvPatchLightFactory)                        \
  X("point", KvPointLightFactory)                        \
  X("soft", KvSoftLightFactory)                          \
  X("soft-conic", KvSoftConicLightFactory)               \
  X("soft-directional", KvSoftDirectionalLightFactory)   \
  X("spherical", KvSphericalLightFactory)

#define KV_MATERIAL_TYPES(X)                     \
  X("blend", KvBlendMaterialFactory)             \
  X("cartoon", KvCartoonMaterialFactory)         \
  X("diffuse", KvDiffuseMaterialFactory)         \
  X("geom-view", KvGeomViewMaterialFactory)      \
  X("matte", KvMatteMaterialFactory)             \
  X("generic", KvGeneralMaterialFactory)         \
  X("physical", KvPhysicalMaterialFactory)       \
  X("standard", KvStandardMaterialFactory)       \
  X("transparent", KvTransparentMaterialFactory) \
  X("maya-phong", KvMayaPhongMaterialFactory)

#define KV_PATTERN_TYPES(X)                                              \
  X("add", KvAddPatternFactory)                                          \
  X("sub", KvSubPatternFactory)                                          \
  X("mul", KvMulPatternFactory)                                          \
  X("div", KvDivPatternFactory)                                          \
  X("mod", KvModPatternFactory)                                          \
  X("not", KvNotPatternFactory)                                          \
  X("greater-than", KvGreaterThanPatternFactory)                         \
  X("less-than", KvLessThanPatternFactory)                               \
  X("gain", KvGainPatternFactory)                                        \
  X("gamma", KvGammaPatternFactory)                                      \
  X("intensity", KvIntensityPatternFactory)                              \
  X("agate", KvAgatePatternFactory)                                      \
  X("angular", KvAngularPatternFactory)                                  \
  X("blend", KvBlendPatternFactory)                                      \
  X("blob", KvBlobPatternFactory)                                        \
  X("blotches", KvBlotchesPatternFactory)                                \
  X("bubbles", KvBubblesPatternFactory)                                  \
  X("bump", KvBumpPatternFactory)                                        \
  X("cache", KvCachePatternFactory)                                      \
  X("check", KvCheckPatternFactory)                                      \
  X("compose", KvComposePatternFactory)                                  \
  X("crackle", KvCracklePatternFactory)                                  \
  X("crackle-uv", KvCrackleUVPatternFactory)                             \
  X("dents", KvDentsPatternFactory)                                      \
  X("directional-displacement", KvDirectionalDisplacementPatternFactory) \
  X("directional-ellipse", KvDirectionalEllipsePatternFactory)           \
  X("directional-ellipsoid", KvDirectionalEllipsoidPatternFactory)       \
  X("displacement", KvDisplacementPatternFactory)                        \
  X("envcube", KvEnvCubePatternFactory)                                  \
  X("envmap", KvEnvPatternFactory)                                       \
  X("golfball", KvGolfPatternFactory)                                    \
  X("gradient", KvGradientPatternFactory)                                \
  X("granite", KvGranitePatternFactory)                                  \
  X("identity", KvIdentityPatternFactory)                                \
  X("linear-u", KvLinearUPatternFactory)                                 \
  X("linear-v", KvLinearVPatternFactory)                                 \
  X("linear-z", KvLinearZPatternFactory)                                 \
  X("map", KvMapPatternFactory)                                          \
  X("marble", KvMarblePatternFactory)                                    \
  X("multifractal", KvMFPatternFactory)                                  \
  X("multifractal-3d", KvMF3dPatternFactory)                             \
  X("multifractal-RGB", KvMFRGBPatternFactory)                           \
  X("mix", KvMixPatternFactory)                                          \
  X("moon", KvMoonPatternFactory)                                        \
  X("pits", KvPitsPatternFactory)                                        \
  X("polarcrackle", KvPolarCracklePatternFactory)                        \
  X("projection", KvProjectionPatternFactory)                            \
  X("oldwood", KvOldWoodPatternFactory)                                  \
  X("radial", KvRadialPatternFactory)                                    \
  X("scales", KvScalesPatternFactory)                                    \
  X("shingles", KvShinglesPatternFactory)                                \
  X("smoke", KvSmokePatternFactory)                                      \
  X("stars", KvStarPatternFactory)                                       \
  X("threads", KvThreadsPatternFactory)                                  \
  X("tint", KvTintPatternFactory)                                        \
  X("wood", KvWoodPatternFactory)

#define KV_OBJECT_TYPES(X)                    \
  X("blob", KvBlobFactory)                    \
  X("boundary", KvBoundaryFactory)            \
  X("box", KvBoxFactory)                      \
  X("bspline", KvBSplineFactory)              \
  X("cone", KvConeFactory)                    \
  X("cylinder", KvCylinderFactory)            \
  X("disc", KvDiscFactory)                    \
  X("hfield", KvHFieldFactory)                \
  X("gsurface", KvGSurfaceFactory)            \
  X("mesh", KvMeshFactory)                    \
  X("nurbs", KvNURBSFactory)                  \
  X("patch", KvPatchFactory)                  \
  X("solid", KvSolidFactory)                  \
  X("sphere", KvSphereFactory)                \
  X("surface-engine", KvSurfaceEngineFactory) \
  X("torus", KvTorusFactory)                  \
  X("triangle", KvTriangleFactory)

#define KV_TRIMMER_TYPES(X)           \
  X("nurbs-loop", KvNURBSLoopFactory) \
  X("nurbs-loop-set", KvNURBSLoopSetFactory)

// Weak declarations of every maker, and one table per kind.
#define KV_DECLARE_MAKER(Base, type, Class) Base *Class##Make(KvScene *) __attribute__((weak));
#define KV_REGISTRY_ENTRY(type, Class) {type, #Class, Class##Make},
#define KV_DEFINE_REGISTRY(Kind, Base, LIST)                                   \
  LIST(KV_DECLARE_##Kind)                                                      \
  const KvFactoryEntry<Base> Kv##Kind##Registry[] = {LIST(KV_REGISTRY_ENTRY)}; \
  const long Kv##Kind##RegistryCount = sizeof(Kv##Kind##Registry) / sizeof(Kv##Kind##Registry[0]);

#define KV_DECLARE_Camera(t, C) KV_DECLARE_MAKER(KvCameraFactory, t, C)
#define KV_DECLARE_Imager(t, C) KV_DECLARE_MAKER(KvImagerFactory, t, C)
#define KV_DECLARE_Interface(t, C) KV_DECLARE_MAKER(KvInterfaceFactory, t, C)
#define KV_DECLARE_Interior(t, C) KV_DECLARE_MAKER(KvInteriorFactory, t, C)
#define KV_DECLARE_Light(t, C) KV_DECLARE_MAKER(KvLightFactory, t, C)
#define KV_DECLARE_Material(t, C) KV_DECLARE_MAKER(KvMaterialFactory, t, C)
#define KV_DECLARE_Pattern(t, C) KV_DECLARE_MAKER(KvPatternFactory, t, C)
#define KV_DECLARE_Object(t, C) KV_DECLARE_MAKER(KvObjectFactory, t, C)
#define KV_DECLARE_Trimmer(t, C) KV_DECLARE_MAKER(KvTrimmerFactory, t, C)

KV_DEFINE_REGISTRY(Camera, KvCameraFactory, KV_CAMERA_TYPES)
KV_DEFINE_REGISTRY(Imager, KvImagerFactory, KV_IMAGER_TYPES)
KV_DEFINE_REGISTRY(Interface, KvInterfaceFactory, KV_INTERFACE_TYPES)
KV_DEFINE_REGISTRY(Interior, KvInteriorFactory, KV_INTERIOR_TYPES)
KV_DEFINE_REGISTRY(Light, KvLightFactory, KV_LIGHT_TYPES)
KV_DEFINE_REGISTRY(Material, KvMaterialFactory, KV_MATERIAL_TYPES)
KV_DEFINE_REGISTRY(Pattern, KvPatternFactory, KV_PATTERN_TYPES)
KV_DEFINE_REGISTRY(Object, KvObjectFactory, KV_OBJECT_TYPES)
KV_DEFINE_REGISTRY(Trimmer, KvTrimmerFactory, KV_TRIMMER_TYPES)

namespace {

// Factory of a type that is not built yet: reports it and builds nothing.
template <class Base>
class KvPlaceholderFactory : public Base {
 public:
  KvPlaceholderFactory(KvScene *scene, const char *type_, const char *factoryClass_)
      : Base(scene), type(type_), factoryClass(factoryClass_) {}

  auto Create(const KvArgList &)
      -> decltype(std::declval<Base &>().Create(std::declval<const KvArgList &>())) override {
    std::string message = std::string(type) + ": not available";
    std::string location = std::string(factoryClass) + "::Create()";
    KvError error(message.c_str(), location.c_str(), 1);
    this->scene->GetErrorHandler()(error);
    return nullptr;
  }

 private:
  const char *type;
  const char *factoryClass;
};

// Registers one kind: factory table and name table, in table order.
template <class Base>
void RegisterKind(KvScene *scene, const KvFactoryEntry<Base> *entries, long count,
                  KvPointerArray<Base *> &factories, KvHashTable &names) {
  for (long i = 0; i < count; i++) {
    const KvFactoryEntry<Base> &entry = entries[i];
    Base *factory = entry.make
                        ? entry.make(scene)
                        : new KvPlaceholderFactory<Base>(scene, entry.type, entry.factoryClass);
    factories.Add(factory);
    names.AddSymbol(entry.type, factories.GetSize() - 1);
  }
}

}  // namespace

void KvRegisterFactories(KvScene *scene) {
  KvInternalScene *s = scene->GetInternal();
  RegisterKind(scene, KvCameraRegistry, KvCameraRegistryCount, s->cameraFactories, s->cameraNames);
  RegisterKind(scene, KvImagerRegistry, KvImagerRegistryCount, s->imagerFactories, s->imagerNames);
  RegisterKind(scene, KvInterfaceRegistry, KvInterfaceRegistryCount, s->interfaceFactories,
               s->interfaceNames);
  RegisterKind(scene, KvInteriorRegistry, KvInteriorRegistryCount, s->interiorFactories,
               s->interiorNames);
  RegisterKind(scene, KvLightRegistry, KvLightRegistryCount, s->lightFactories, s->lightNames);
  RegisterKind(scene, KvMaterialRegistry, KvMaterialRegistryCount, s->materialFactories,
               s->materialNames);
  RegisterKind(scene, KvPatternRegistry, KvPatternRegistryCount, s->patternFactories,
               s->patternNames);
  RegisterKind(scene, KvObjectRegistry, KvObjectRegistryCount, s->objectFactories, s->objectNames);
  RegisterKind(scene, KvTrimmerRegistry, KvTrimmerRegistryCount, s->trimmerFactories,
               s->trimmerNames);
}
