// Scene database: construction (banner, state, root light set and transform,
// built-in interfaces, factories, channel 0), creation by kind and type name,
// range-checked accessors, registration of new elements, teardown.
#include "scene/scene.h"

#include <cstdio>
#include <string>

#include "camera/camera.h"
#include "foundation/arg_list.h"
#include "foundation/error.h"
#include "foundation/lock.h"
#include "gi/default_interface.h"
#include "interiors/volumetric_engine_interface.h"
#include "surface_engine/surface_engine_interface.h"
#include "gi/interface.h"
#include "image/imager.h"
#include "interiors/interior.h"
#include "lights/light.h"
#include "materials/material.h"
#include "objects/parametric/trimmer.h"
#include "patterns/framework/pattern.h"
#include "scene/internal_scene.h"
#include "scene/object.h"
#include "scene/registry.h"

namespace {

void Fault(const std::string &message, const char *location) {
  KvReportError(message.c_str(), location, 1);
}

// Element of a table by handle; a handle outside the table is a fault.
template <class T>
T CheckedGet(const KvPointerArray<T> &table, long handle, const char *location) {
  if (handle < 0 || handle >= table.GetSize()) {
    Fault("bad handle " + std::to_string(handle), location);
    return T();
  }
  return table[handle];
}

// Creation by type name for the kinds with element tables.
template <class Factory, class Element>
long NewElement(const char *type, const KvArgList &args, KvHashTable &names,
                KvPointerArray<Factory *> &factories, KvPointerArray<Element *> &elements,
                KvPointerArray<const char *> &types, const char *location) {
  KvHashSymbol *symbol = type ? names.GetSymbol(type) : 0;
  if (!symbol) {
    Fault(std::string("unknown type \"") + (type ? type : "") + "\"", location);
    return -1;
  }
  Element *element = factories[symbol->GetValue()]->Create(args);
  // A factory that built nothing has reported why; no handle is given.
  if (!element)
    return -1;
  elements.Add(element);
  types.Add(symbol->GetName());
  return elements.GetSize() - 1;
}

// Creation by type name for the families whose elements take operands of
// their own family: the operands' nesting that the factory's walk records
// is kept on the element, and an element nesting beyond the family's
// ceilings is refused with a level-1 report to the scene's handler (it
// stays owned by the scene's creation list, with no handle).
template <class Factory, class Element>
long NewNestedElement(KvInternalScene *state, const char *type, const KvArgList &args,
                      KvHashTable &names, KvPointerArray<Factory *> &factories,
                      KvPointerArray<Element *> &elements, KvPointerArray<const char *> &types,
                      const char *location, KvNesting &operands, const KvNestingLimit &limit) {
  KvHashSymbol *symbol = type ? names.GetSymbol(type) : 0;
  if (!symbol) {
    Fault(std::string("unknown type \"") + (type ? type : "") + "\"", location);
    return -1;
  }
  // A factory may make another element of the family while it reads its
  // list: that one's operands are its own.
  KvNesting outer = operands;
  operands = KvNesting();
  Element *element = factories[symbol->GetValue()]->Create(args);
  KvNesting made = operands;
  operands = outer;
  if (!element)
    return -1;
  std::string refusal = limit.Check(made);
  if (!refusal.empty()) {
    state->errorHandler(KvError(refusal.c_str(), location, 1));
    return -1;
  }
  element->nesting = made;
  elements.Add(element);
  types.Add(symbol->GetName());
  return elements.GetSize() - 1;
}

}  // namespace

// The library banner (defined with the scene functions).
const char *KvGetCopyright();

KvScene::KvScene(long textureCacheKiB) : state(0) {
  KvProcessLock hold;
  KvStreamLocker.Lock();
  std::fprintf(stderr, "\n%s", KvGetCopyright());
  std::fflush(stderr);
  KvStreamLocker.UnLock();

  state = new (std::nothrow) KvInternalScene;
  if (!state) {
    KvReportError("out of memory", "KvScene()", 1);
    return;
  }
  channelTable = &state->channelTable;

  state->textureServer = KvInternalScene::NewTextureServer(textureCacheKiB);

  // Empty root light set: first record, current set and first stack entry.
  KvLightSet *root = new KvLightSet;
  state->lightSets = root;
  state->currentLightSet = root;
  state->lightSetStack.Add(root);

  state->viewTransform.Identity();
  TransformBegin(state->viewTransform);

  KvInterface *builtins[3] = {new KvDefaultInterface(this), new KvSurfaceEngineInterface(),
                              new KvVolumetricEngineInterface()};
  for (long i = 0; i < 3; i++) {
    FillInterfaceSlot(i, builtins[i]);
    state->interfaceSlotNames.AddSymbol(builtins[i]->GetName(), i);
  }
  state->interfaceCount = 3;

  KvRegisterFactories(this);

  ChannelOpen(-1, KvVector3(1.0, 1.0, 1.0));
}

KvScene::~KvScene() {
  KvProcessLock hold;
  delete state;
}

long KvScene::NewCamera(const char *type, const KvArgList &args) {
  KvProcessLock hold;
  state->makingCamera = true;
  state->cameraBeingMade = nullptr;
  long handle = NewElement(type, args, state->cameraNames, state->cameraFactories, state->cameras,
                           state->cameraTypes, "KvScene::NewCamera()");
  state->makingCamera = false;
  state->cameraBeingMade = nullptr;
  return handle;
}

long KvScene::NewImager(const char *type, const KvArgList &args) {
  KvProcessLock hold;
  return NewNestedElement(state, type, args, state->imagerNames, state->imagerFactories,
                          state->imagers, state->imagerTypes, "KvScene::NewImager()",
                          state->imagerOperands, KV_IMAGER_NESTING);
}

long KvScene::NewInterior(const char *type, const KvArgList &args) {
  KvProcessLock hold;
  return NewNestedElement(state, type, args, state->interiorNames, state->interiorFactories,
                          state->interiors, state->interiorTypes, "KvScene::NewInterior()",
                          state->interiorOperands, KV_INTERIOR_NESTING);
}

long KvScene::NewLight(const char *type, const KvArgList &args) {
  KvProcessLock hold;
  return NewElement(type, args, state->lightNames, state->lightFactories, state->lights,
                    state->lightTypes, "KvScene::NewLight()");
}

long KvScene::NewMaterial(const char *type, const KvArgList &args) {
  KvProcessLock hold;
  return NewNestedElement(state, type, args, state->materialNames, state->materialFactories,
                          state->materials, state->materialTypes, "KvScene::NewMaterial()",
                          state->materialOperands, KV_MATERIAL_NESTING);
}

long KvScene::NewObject(const char *type, const KvArgList &args) {
  KvProcessLock hold;
  return NewNestedElement(state, type, args, state->objectNames, state->objectFactories,
                          state->objects, state->objectTypes, "KvScene::NewObject()",
                          state->objectOperands, KV_OBJECT_NESTING);
}

long KvScene::NewPattern(const char *type, const KvArgList &args) {
  KvProcessLock hold;
  return NewNestedElement(state, type, args, state->patternNames, state->patternFactories,
                          state->patterns, state->patternTypes, "KvScene::NewPattern()",
                          state->patternOperands, KV_PATTERN_NESTING);
}

long KvScene::NewTrimmer(const char *type, const KvArgList &args) {
  KvProcessLock hold;
  return NewElement(type, args, state->trimmerNames, state->trimmerFactories, state->trimmers,
                    state->trimmerTypes, "KvScene::NewTrimmer()");
}

long KvScene::NewInterface(const char *type, const KvArgList &args) {
  KvProcessLock hold;
  const char *location = "KvScene::NewInterface()";
  KvHashSymbol *symbol = type ? state->interfaceNames.GetSymbol(type) : 0;
  if (!symbol) {
    Fault(std::string("unknown type \"") + (type ? type : "") + "\"", location);
    return -1;
  }
  KvInterface *created = state->interfaceFactories[symbol->GetValue()]->Create(args);
  if (!created)
    return -1;
  // The new interface takes the slot of the one registered under its type.
  KvHashSymbol *slot = state->interfaceSlotNames.GetSymbol(type);
  if (slot) {
    long index = slot->GetValue();
    delete state->interfaces[index];
    FillInterfaceSlot(index, created);
    return index;
  }
  if (state->interfaceCount >= KV_INTERFACE_SLOTS) {
    delete created;
    Fault("interface table full", location);
    return -1;
  }
  long index = state->interfaceCount++;
  FillInterfaceSlot(index, created);
  state->interfaceSlotNames.AddSymbol(type, index);
  return index;
}

KvCamera *KvScene::GetCamera(long h) const {
  return CheckedGet(state->cameras, h, "KvScene::GetCamera()");
}
KvImager *KvScene::GetImager(long h) const {
  return CheckedGet(state->imagers, h, "KvScene::GetImager()");
}
KvInterior *KvScene::GetInterior(long h) const {
  return CheckedGet(state->interiors, h, "KvScene::GetInterior()");
}
KvLight *KvScene::GetLight(long h) const {
  return CheckedGet(state->lights, h, "KvScene::GetLight()");
}
KvMaterial *KvScene::GetMaterial(long h) const {
  return CheckedGet(state->materials, h, "KvScene::GetMaterial()");
}
KvObject *KvScene::GetObject(long h) const {
  return CheckedGet(state->objects, h, "KvScene::GetObject()");
}
KvPattern *KvScene::GetPattern(long h) const {
  return CheckedGet(state->patterns, h, "KvScene::GetPattern()");
}
KvTrimmer *KvScene::GetTrimmer(long h) const {
  return CheckedGet(state->trimmers, h, "KvScene::GetTrimmer()");
}
const char *KvScene::GetCameraType(long h) const {
  return CheckedGet(state->cameraTypes, h, "KvScene::GetCameraType()");
}
const char *KvScene::GetImagerType(long h) const {
  return CheckedGet(state->imagerTypes, h, "KvScene::GetImagerType()");
}
const char *KvScene::GetInteriorType(long h) const {
  return CheckedGet(state->interiorTypes, h, "KvScene::GetInteriorType()");
}
const char *KvScene::GetLightType(long h) const {
  return CheckedGet(state->lightTypes, h, "KvScene::GetLightType()");
}
const char *KvScene::GetMaterialType(long h) const {
  return CheckedGet(state->materialTypes, h, "KvScene::GetMaterialType()");
}
const char *KvScene::GetObjectType(long h) const {
  return CheckedGet(state->objectTypes, h, "KvScene::GetObjectType()");
}
const char *KvScene::GetPatternType(long h) const {
  return CheckedGet(state->patternTypes, h, "KvScene::GetPatternType()");
}
const char *KvScene::GetTrimmerType(long h) const {
  return CheckedGet(state->trimmerTypes, h, "KvScene::GetTrimmerType()");
}

void KvScene::FillInterfaceSlot(long index, KvInterface *created) {
  state->interfaces[index] = created;
  if (index == 0) {
    defaultSlot = created;
    defaultInterface = dynamic_cast<KvDefaultInterface *>(created);
  }
}

KvInterface *KvScene::GetInterface(long index) const {
  if (index < 0 || index >= state->interfaceCount) {
    Fault("bad interface index " + std::to_string(index), "KvScene::GetInterface()");
    return 0;
  }
  return state->interfaces[index];
}

KvInterface *KvScene::GetInterface(const char *name) const {
  KvHashSymbol *symbol = name ? state->interfaceSlotNames.GetSymbol(name) : 0;
  if (!symbol) {
    Fault(std::string("unknown interface \"") + (name ? name : "") + "\"",
          "KvScene::GetInterface()");
    return 0;
  }
  return state->interfaces[symbol->GetValue()];
}

long KvScene::GetInterfaceCount() const { return state->interfaceCount; }
long KvScene::GetCameraCount() const { return state->cameras.GetSize(); }
long KvScene::GetImagerCount() const { return state->imagers.GetSize(); }
long KvScene::GetInteriorCount() const { return state->interiors.GetSize(); }
long KvScene::GetLightCount() const { return state->lights.GetSize(); }
long KvScene::GetMaterialCount() const { return state->materials.GetSize(); }
long KvScene::GetObjectCount() const { return state->objects.GetSize(); }
long KvScene::GetPatternCount() const { return state->patterns.GetSize(); }
long KvScene::GetTrimmerCount() const { return state->trimmers.GetSize(); }

KvObject *KvScene::GetSceneObject(long index) const {
  return CheckedGet(state->sceneObjects, index, "KvScene::GetSceneObject()");
}

long KvScene::GetSceneObjectCount() const { return state->sceneObjects.GetSize(); }

KvTexture *KvScene::GetTexture(long h) const {
  return CheckedGet(state->textures, h, "KvScene::GetTexture()");
}

long KvScene::GetTextureCount() const { return state->textures.GetSize(); }
KvTextureServer *KvScene::GetTextureServer() const { return state->textureServer; }

void KvScene::CreateCamera(KvCamera *camera) {
  if (state->makingCamera)
    state->cameraBeingMade = camera;
  camera->lcs = GetTransform();
  camera->ilcs = GetITransform();
  camera->lightSet = GetLightSet();
  if (state->imagerStack.GetSize() > 0)
    camera->imager = state->imagerStack[state->imagerStack.GetSize() - 1];
}

void KvScene::CreateImager(KvImager *imager) {
  imager->lightSet = GetLightSet();
  state->createdImagers.Append(imager);
}

void KvScene::CreateInterior(KvInterior *interior) {
  interior->lcs = GetTransform();
  interior->ilcs = GetITransform();
  interior->lightSet = GetLightSet();
  state->createdInteriors.Append(interior);
}

void KvScene::CreateLight(KvLight *light) {
  light->lcs = GetTransform();
  light->ilcs = GetITransform();
  state->createdLights.Append(light);
}

void KvScene::CreateMaterial(KvMaterial *material) {
  material->lcs = GetTransform();
  material->ilcs = GetITransform();
  material->lightSet = GetLightSet();
  if (state->interiorStack.GetSize() > 0)
    material->interior = state->interiorStack[state->interiorStack.GetSize() - 1];
  state->createdMaterials.Append(material);
}

void KvScene::CreateObject(KvObject *object) {
  object->lcs = GetTransform();
  object->ilcs = GetITransform();
  if (state->materialStack.GetSize() > 0)
    object->material = state->materialStack[state->materialStack.GetSize() - 1];
  state->createdObjects.Append(object);
}

void KvScene::CreatePattern(KvPattern *pattern) {
  pattern->lcs = GetTransform();
  pattern->ilcs = GetITransform();
  state->createdPatterns.Append(pattern);
}

void KvScene::CreateTrimmer(KvTrimmer *trimmer) { state->createdTrimmers.Append(trimmer); }

void KvScene::CreateTexture(KvTexture *) {}

KvErrorHandler KvScene::GetErrorHandler() const { return state->errorHandler; }

void KvScene::SetErrorHandler(KvErrorHandler handler) {
  KvProcessLock hold;
  state->errorHandler = handler ? handler : KvDefaultErrorHandler;
}
