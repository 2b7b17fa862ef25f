// KvInternalScene: everything a KvScene knows (factory and element tables,
// creation lists, attribute stacks, transform and light-set records, the
// channel store and the TAG registry), with its companion records.
#ifndef VADODURIV_SCENE_INTERNAL_SCENE_H
#define VADODURIV_SCENE_INTERNAL_SCENE_H

#include <string>

#include "foundation/arrays.h"
#include "foundation/hash_table.h"
#include "foundation/lock.h"
#include "foundation/nesting.h"
#include "foundation/transform.h"
#include "foundation/vector.h"
#include "scene/channel.h"
#include "scene/scene.h"
#include "scene/scene_path.h"

class KvCameraFactory;
class KvImagerFactory;
class KvInterfaceFactory;
class KvInteriorFactory;
class KvLightFactory;
class KvMaterialFactory;
class KvObjectFactory;
class KvPatternFactory;
class KvTrimmerFactory;
class KvCSEADS;
class KvResourceHandler;

// Number of interface slots.
const long KV_INTERFACE_SLOTS = 256;

// One light set; immutable once current.  Elements point at `lights`.
struct KvLightSet {
  KvLightSet() : lights(0), next(0) {}
  KvPointerArray<KvLight *> lights;
  KvLightSet *next;
};

// One transform (or inverse transform) ever pushed; elements point at
// `transform`, so records live as long as the scene.
struct KvTransformRecord {
  KvTransform transform;
  KvTransformRecord *next;
};

// Id of a closed channel, waiting to be reused.
struct KvChannelQueue {
  KvChannelQueue(long id_, KvChannelQueue *next_) : next(next_), id(id_) {}
  ~KvChannelQueue() { delete next; }
  KvChannelQueue *next;
  long id;
};

// Singly linked list of the elements created for the scene; owns them.
template <class T>
struct KvCreatedList {
  struct Node {
    T *element;
    Node *next;
  };
  KvCreatedList() : head(0), tail(0) {}
  void Append(T *element) {
    Node *node = new Node{element, 0};
    if (tail)
      tail->next = node;
    else
      head = node;
    tail = node;
  }
  // Deletes every element through its virtual destructor, then its node.
  void DeleteAll() {
    while (head) {
      Node *next = head->next;
      delete head->element;
      delete head;
      head = next;
    }
    tail = 0;
  }
  Node *head;
  Node *tail;
};

class KvInternalScene {
 public:
  KvInternalScene();
  ~KvInternalScene();

  // Channel record of an id; an id outside the store resolves to record 0.
  // Inline: every path step and TAG access asks for it.
  KvChannel &Channel(long id) { return channelTable.At(id); }
  const KvChannel &Channel(long id) const { return channelTable.At(id); }

  long changed;
  KvMutex sceneLock;

  KvPointerArray<KvCameraFactory *> cameraFactories;
  KvPointerArray<KvImagerFactory *> imagerFactories;
  KvPointerArray<KvInterfaceFactory *> interfaceFactories;
  KvPointerArray<KvInteriorFactory *> interiorFactories;
  KvPointerArray<KvLightFactory *> lightFactories;
  KvPointerArray<KvMaterialFactory *> materialFactories;
  KvPointerArray<KvObjectFactory *> objectFactories;
  KvPointerArray<KvPatternFactory *> patternFactories;
  KvPointerArray<KvTrimmerFactory *> trimmerFactories;

  KvHashTable cameraNames;
  KvHashTable imagerNames;
  KvHashTable interfaceNames;
  KvHashTable interiorNames;
  KvHashTable lightNames;
  KvHashTable materialNames;
  KvHashTable objectNames;
  KvHashTable patternNames;
  KvHashTable trimmerNames;

  KvErrorHandler errorHandler;

  // Directory that confines the files this scene's elements open (empty:
  // not confined), and the descriptors names are resolved against; see
  // scene/scene_path.h.
  std::string dataRoot;
  KvSceneDirectories dataDirectories;

  KvHashTable interfaceSlotNames;
  long interfaceCount;
  KvInterface *interfaces[KV_INTERFACE_SLOTS];

  KvCreatedList<KvImager> createdImagers;
  KvCreatedList<KvInterior> createdInteriors;
  KvCreatedList<KvLight> createdLights;
  KvCreatedList<KvMaterial> createdMaterials;
  KvCreatedList<KvObject> createdObjects;
  KvCreatedList<KvPattern> createdPatterns;
  KvCreatedList<KvTrimmer> createdTrimmers;

  // The nesting of the operands the element being made has named so far,
  // one record per family whose elements take operands of their own
  // family: the parameter walks add to it, KvScene::New<Kind> clears it
  // before the factory runs and records it on the element after.
  KvNesting patternOperands, materialOperands, interiorOperands, objectOperands, imagerOperands;

  KvTextureServer *textureServer;

  KvPointerArray<KvCamera *> cameras;
  KvPointerArray<const char *> cameraTypes;
  // The camera NewCamera's factory is making, until the factory returns
  // (recorded by CreateCamera only while NewCamera runs): KvDeleteCameras
  // deletes it with the others when a fault cut its making short, in a
  // process that goes on past the fault.
  bool makingCamera = false;
  KvCamera *cameraBeingMade = nullptr;
  KvPointerArray<KvImager *> imagers;
  KvPointerArray<KvImager *> imagerStack;
  KvPointerArray<const char *> imagerTypes;
  KvPointerArray<KvInterior *> interiors;
  KvPointerArray<KvInterior *> interiorStack;
  KvPointerArray<const char *> interiorTypes;
  KvPointerArray<KvMaterial *> materials;
  KvPointerArray<KvMaterial *> materialStack;
  KvPointerArray<const char *> materialTypes;
  KvPointerArray<KvObject *> objects;
  KvPointerArray<const char *> objectTypes;
  KvPointerArray<KvPattern *> patterns;
  KvPointerArray<const char *> patternTypes;
  KvPointerArray<KvTexture *> textures;
  KvPointerArray<KvResourceHandler *> textureHandlers;
  KvPointerArray<KvTrimmer *> trimmers;
  KvPointerArray<const char *> trimmerTypes;
  KvPointerArray<KvObject *> sceneObjects;
  KvPointerArray<KvLight *> lights;
  KvPointerArray<const char *> lightTypes;
  KvPointerArray<KvLightSet *> lightSetStack;
  KvLightSet *lightSets;
  // The record of the current light set, or null when the set was switched
  // since a record was last made of it: a record is made only when an
  // element or the light-set stack takes the set.
  KvLightSet *currentLightSet;
  // The current light set as it is switched: its lights in order, a light
  // switched off leaving an empty place (null) until the empty places
  // outnumber the lights, and each light's place keyed by its address.
  KvPointerArray<KvLight *> switchedLights;
  KvTHashTable<long> switchedPlaces;
  long switchedGaps;

  KvTransformRecord *transforms;
  KvTransformRecord *inverseTransforms;
  KvTransform viewTransform;
  // The current view move's number (0 outside ViewBegin and ViewEnd), and
  // the count of moves so far.
  long viewMoveStamp = 0;
  long viewMoveCount = 0;
  long transformDepth;
  KvTransformRecord *transformStack[KV_STACK_LIMIT];
  KvTransformRecord *inverseTransformStack[KV_STACK_LIMIT];

  KvCSEADS *accelerator;
  // Set by each preparation: whether every material's shadow filter
  // attenuates and no medium filters (see KvShadowsOnlyAttenuate).
  bool shadowsOnlyAttenuate = false;
  long accelResolution;
  long accelObjectsPerCell;
  long accelMaxDepth;

  KvMutex channelLock;
  KvInstanceArray<KvChannel> channels;
  KvChannelTable channelTable;  // the records of `channels` by id
  KvChannelQueue *closedChannels;
  KvChannelQueue *spareChannelNodes;  // queue nodes kept for the next close

  KvHashTable tagNames;
  // Changes with every change of the TAG defaults (see KvChannel::tagStamp).
  long tagStamp = 1;
  KvPrimitiveArray<long> intTAGDefaults;
  KvPrimitiveArray<unsigned char> intTAGOutput;
  KvPointerArray<char *> intTAGNames;
  KvPrimitiveArray<double> floatTAGDefaults;
  KvPrimitiveArray<unsigned char> floatTAGOutput;
  KvPointerArray<char *> floatTAGNames;

  // The parts whose classes live with their own subsystems.
  static KvTextureServer *NewTextureServer(long cacheKiB);
  static void ReleaseTextureServer(KvTextureServer *&server);
  static void ReleaseAccelerator(KvCSEADS *&accelerator);

 private:
  KvInternalScene(const KvInternalScene &) = delete;
  KvInternalScene &operator=(const KvInternalScene &) = delete;
};

#endif
