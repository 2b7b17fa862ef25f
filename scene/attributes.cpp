// Attribute state: the transform stack and its records, the view operations
// that move the whole scene into a viewing frame and back, the imager,
// interior and material stacks, light sets, and the objects added to the
// rendered scene.
#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/error.h"
#include "foundation/lock.h"
#include "foundation/transform.h"
#include "lights/light.h"
#include "scene/internal_scene.h"
#include "scene/object.h"
#include "scene/scene.h"

namespace {

void Fault(const std::string &message, const char *location) {
  KvReportError(message.c_str(), location, 1);
}

bool HandleInRange(long handle, long count, const char *location) {
  if (handle >= 0 && handle < count)
    return true;
  Fault("bad handle " + std::to_string(handle), location);
  return false;
}

// Inverse of a transform record; a singular transform gets the zero matrix.
KvTransform Inverse(const KvTransform &t) {
  KvTransform result;
  KvInvertTransform(t, result);
  return result;
}

bool IsFinite(const KvTransform &t) {
  for (double v : t.m)
    if (!std::isfinite(v))
      return false;
  return true;
}

// Applies a transform to every transform record and recomputes the inverses.
void MoveRecords(KvInternalScene *s, const KvTransform &by) {
  KvTransformRecord *r = s->transforms;
  KvTransformRecord *ir = s->inverseTransforms;
  for (; r && ir; r = r->next, ir = ir->next) {
    r->transform = by * r->transform;
    ir->transform = Inverse(r->transform);
  }
}

KvLightSet *NewLightSet(KvInternalScene *s) {
  KvLightSet *set = new KvLightSet;
  set->next = s->lightSets;
  s->lightSets = set;
  return set;
}

long Key(const KvLight *light) { return static_cast<long>(reinterpret_cast<intptr_t>(light)); }

// The record of the current light set, made now when the set was switched
// since the last one.  Records are never changed once made.
KvLightSet *CurrentRecord(KvInternalScene *s) {
  if (s->currentLightSet)
    return s->currentLightSet;
  KvLightSet *set = NewLightSet(s);
  const KvPointerArray<KvLight *> &order = s->switchedLights;
  set->lights.SetSize(order.GetSize() - s->switchedGaps);
  long n = 0;
  for (long i = 0; i < order.GetSize(); i++)
    if (order[i])
      set->lights[n++] = order[i];
  s->currentLightSet = set;
  return set;
}

// Drops the empty places once they outnumber the lights, so that the
// switched list stays within twice the set's size.
void Compact(KvInternalScene *s) {
  KvPointerArray<KvLight *> &order = s->switchedLights;
  long live = order.GetSize() - s->switchedGaps;
  if (s->switchedGaps <= live)
    return;
  long n = 0;
  for (long i = 0; i < order.GetSize(); i++) {
    KvLight *light = order[i];
    if (!light)
      continue;
    if (n != i) {
      s->switchedPlaces.RemSymbol(Key(light));
      s->switchedPlaces.AddSymbol(Key(light), n);
      order[n] = light;
    }
    n++;
  }
  order.SetSize(n);
  s->switchedGaps = 0;
}

// Makes the switched list that of a record (the light-set stack's).
void SwitchTo(KvInternalScene *s, KvLightSet *set) {
  KvPointerArray<KvLight *> &order = s->switchedLights;
  for (long i = 0; i < order.GetSize(); i++)
    if (order[i])
      s->switchedPlaces.RemSymbol(Key(order[i]));
  order.SetSize(0);
  s->switchedGaps = 0;
  for (long i = 0; i < set->lights.GetSize(); i++) {
    order.Add(set->lights[i]);
    s->switchedPlaces.AddSymbol(Key(set->lights[i]), i);
  }
  s->currentLightSet = set;
}

}  // namespace

void KvScene::TransformBegin(KvTransform transform) {
  KvProcessLock hold;
  if (state->transformDepth >= KV_STACK_LIMIT) {
    Fault("stack exceeded", "KvScene::TransformBegin()");
    return;
  }
  // Every element made under the transform is carried by it and by its
  // inverse; one that is not finite, or has no inverse, would make them
  // vanish, so it is refused as a whole.  A nested transform is judged by
  // its product with the current one, which may overflow where neither
  // factor does.
  KvTransform current = state->transformDepth > 0 ? *GetTransform() * transform : transform;
  KvTransform inverted;
  if (!IsFinite(transform) || !IsFinite(current)) {
    Fault("transform is not finite", "KvScene::TransformBegin()");
    return;
  }
  if (!KvInvertTransform(current, inverted)) {
    Fault("transform is singular and has no inverse", "KvScene::TransformBegin()");
    return;
  }
  KvTransformRecord *record = new KvTransformRecord{current, state->transforms};
  state->transforms = record;
  KvTransformRecord *inverse = new KvTransformRecord{inverted, state->inverseTransforms};
  state->inverseTransforms = inverse;
  state->transformStack[state->transformDepth] = record;
  state->inverseTransformStack[state->transformDepth] = inverse;
  state->transformDepth++;
}

void KvScene::TransformEnd() {
  KvProcessLock hold;
  // The root transform stays: every element needs a current transform.
  if (state->transformDepth <= 1) {
    Fault("stack exceeded", "KvScene::TransformEnd()");
    return;
  }
  state->transformDepth--;
}

const KvTransform *KvScene::GetTransform() const {
  if (state->transformDepth <= 0)
    return 0;
  return &state->transformStack[state->transformDepth - 1]->transform;
}

const KvTransform *KvScene::GetITransform() const {
  if (state->transformDepth <= 0)
    return 0;
  return &state->inverseTransformStack[state->transformDepth - 1]->transform;
}

long KvScene::GetTransformDepth() const { return state->transformDepth; }

void KvScene::ViewBegin(KvTransform view) {
  KvProcessLock hold;
  state->changed = 1;
  state->viewTransform = view;
  MoveRecords(state, view);
  state->viewMoveStamp = ++state->viewMoveCount;
  for (long i = 0; i < state->sceneObjects.GetSize(); i++)
    state->sceneObjects[i]->Xform(view);
  state->viewMoveStamp = 0;
  for (long i = 0; i < state->lights.GetSize(); i++)
    state->lights[i]->Xform(view);
}

void KvScene::ViewEnd() {
  KvProcessLock hold;
  state->changed = 1;
  KvTransform back = Inverse(state->viewTransform);
  MoveRecords(state, back);
  state->viewMoveStamp = ++state->viewMoveCount;
  for (long i = 0; i < state->sceneObjects.GetSize(); i++)
    state->sceneObjects[i]->Xform(back);
  state->viewMoveStamp = 0;
  for (long i = 0; i < state->lights.GetSize(); i++)
    state->lights[i]->Xform(back);
}

void KvScene::ImagerBegin(long handle) {
  KvProcessLock hold;
  if (HandleInRange(handle, state->imagers.GetSize(), "KvScene::ImagerBegin()"))
    state->imagerStack.Add(state->imagers[handle]);
}

void KvScene::ImagerEnd() {
  KvProcessLock hold;
  if (state->imagerStack.GetSize() == 0) {
    Fault("stack exceeded", "KvScene::ImagerEnd()");
    return;
  }
  state->imagerStack.SetSize(state->imagerStack.GetSize() - 1);
}

void KvScene::InteriorBegin(long handle) {
  KvProcessLock hold;
  if (HandleInRange(handle, state->interiors.GetSize(), "KvScene::InteriorBegin()"))
    state->interiorStack.Add(state->interiors[handle]);
}

void KvScene::InteriorEnd() {
  KvProcessLock hold;
  if (state->interiorStack.GetSize() == 0) {
    Fault("stack exceeded", "KvScene::InteriorEnd()");
    return;
  }
  state->interiorStack.SetSize(state->interiorStack.GetSize() - 1);
}

void KvScene::MaterialBegin(long handle) {
  KvProcessLock hold;
  if (HandleInRange(handle, state->materials.GetSize(), "KvScene::MaterialBegin()"))
    state->materialStack.Add(state->materials[handle]);
}

void KvScene::MaterialEnd() {
  KvProcessLock hold;
  if (state->materialStack.GetSize() == 0) {
    Fault("stack exceeded", "KvScene::MaterialEnd()");
    return;
  }
  state->materialStack.SetSize(state->materialStack.GetSize() - 1);
}

// A light switched on joins the end of the set once; one switched off
// leaves it.  Either costs a constant time whatever the set's size: the set
// is written out as a record only when something takes it.
void KvScene::LightOn(long handle) {
  KvProcessLock hold;
  if (!HandleInRange(handle, state->lights.GetSize(), "KvScene::LightOn()"))
    return;
  state->changed = 1;
  KvLight *light = state->lights[handle];
  long place;
  if (state->switchedPlaces.GetSymbol(Key(light), place))
    return;
  state->switchedLights.Add(light);
  state->switchedPlaces.AddSymbol(Key(light), state->switchedLights.GetSize() - 1);
  state->currentLightSet = 0;
}

void KvScene::LightOff(long handle) {
  KvProcessLock hold;
  if (!HandleInRange(handle, state->lights.GetSize(), "KvScene::LightOff()"))
    return;
  state->changed = 1;
  KvLight *light = state->lights[handle];
  long place;
  if (!state->switchedPlaces.GetSymbol(Key(light), place))
    return;
  state->switchedPlaces.RemSymbol(Key(light));
  state->switchedLights[place] = 0;
  state->switchedGaps++;
  state->currentLightSet = 0;
  Compact(state);
}

void KvScene::LightBegin() {
  KvProcessLock hold;
  state->lightSetStack.Add(CurrentRecord(state));
}

void KvScene::LightEnd() {
  KvProcessLock hold;
  long n = state->lightSetStack.GetSize();
  if (n == 0) {
    Fault("stack exceeded", "KvScene::LightEnd()");
    return;
  }
  KvLightSet *set = state->lightSetStack[n - 1];
  state->lightSetStack.SetSize(n - 1);
  if (set != state->currentLightSet)
    SwitchTo(state, set);
}

const KvPointerArray<KvLight *> *KvScene::GetLightSet() const {
  KvProcessLock hold;
  return &CurrentRecord(state)->lights;
}

void KvScene::AddObject(long handle) {
  KvProcessLock hold;
  if (!HandleInRange(handle, state->objects.GetSize(), "KvScene::AddObject()"))
    return;
  state->changed = 1;
  state->sceneObjects.Add(state->objects[handle]);
}

long KvScene::IsChanged() const { return state->changed; }
