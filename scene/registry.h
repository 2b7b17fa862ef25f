// The factory registry: per kind, the type names in their fixed order with
// the class name of their factory and the function that makes it.  A type
// whose source defines its maker with KV_FACTORY_MAKER is built by its real
// factory; every other type gets a placeholder factory that reports the type
// as not available.
#ifndef VADODURIV_SCENE_REGISTRY_H
#define VADODURIV_SCENE_REGISTRY_H

class KvScene;
class KvCameraFactory;
class KvImagerFactory;
class KvInterfaceFactory;
class KvInteriorFactory;
class KvLightFactory;
class KvMaterialFactory;
class KvObjectFactory;
class KvPatternFactory;
class KvTrimmerFactory;

template <class Base>
struct KvFactoryEntry {
  const char *type;
  const char *factoryClass;
  // Null while the type is not built: the scene registers a placeholder.
  Base *(*make)(KvScene *);
};

extern const KvFactoryEntry<KvCameraFactory> KvCameraRegistry[];
extern const KvFactoryEntry<KvImagerFactory> KvImagerRegistry[];
extern const KvFactoryEntry<KvInterfaceFactory> KvInterfaceRegistry[];
extern const KvFactoryEntry<KvInteriorFactory> KvInteriorRegistry[];
extern const KvFactoryEntry<KvLightFactory> KvLightRegistry[];
extern const KvFactoryEntry<KvMaterialFactory> KvMaterialRegistry[];
extern const KvFactoryEntry<KvPatternFactory> KvPatternRegistry[];
extern const KvFactoryEntry<KvObjectFactory> KvObjectRegistry[];
extern const KvFactoryEntry<KvTrimmerFactory> KvTrimmerRegistry[];
extern const long KvCameraRegistryCount;
extern const long KvImagerRegistryCount;
extern const long KvInterfaceRegistryCount;
extern const long KvInteriorRegistryCount;
extern const long KvLightRegistryCount;
extern const long KvMaterialRegistryCount;
extern const long KvPatternRegistryCount;
extern const long KvObjectRegistryCount;
extern const long KvTrimmerRegistryCount;

// Registers every factory with the scene, kind by kind in the order camera,
// imager, interface, interior, light, material, pattern, object, trimmer.
void KvRegisterFactories(KvScene *scene);

// Defines the maker of a concrete factory, at file scope in the type's own
// source: KV_FACTORY_MAKER(KvSphereFactory, KvObjectFactory).
#define KV_FACTORY_MAKER(Class, Base) \
  Base *Class##Make(KvScene *scene) { return new Class(scene); }

#endif
