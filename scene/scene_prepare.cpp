// Scene preparation (every element family initialised again in a fixed
// order, the accelerator rebuilt over the added objects), the nearest-hit
// query, the hand-over of a render to its camera and the photon pass.
#include <emmintrin.h>

#include <cmath>
#include <cstdio>
#include <new>

#include "accel/cseads.h"
#include "camera/camera.h"
#include "foundation/error.h"
#include "foundation/lock.h"
#include "foundation/poll.h"
#include "gi/default_interface.h"
#include "gi/interface.h"
#include "interiors/interior.h"
#include "lights/light.h"
#include "lights/light_grid.h"
#include "materials/material.h"
#include "objects/parametric/trimmer.h"
#include "patterns/framework/pattern.h"
#include "scene/internal_scene.h"
#include "scene/scene_functions.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"
#include "scene/scene.h"

namespace {

// Cuts an array's storage to its count (keeping its minimum capacity); an
// empty one is freed.  No value changes.
template <class Array>
void ShrinkToCount(Array &array) {
  Array copy(array);
  array = copy;
}

// One line of the photon pass's report on stderr.
void ReportLine(const char *label, long value) {
  KvStreamLocker.Lock();
  if (label)
    std::fprintf(stderr, "%s%ld\n", label, value);
  else
    std::fprintf(stderr, "\n");
  std::fflush(stderr);
  KvStreamLocker.UnLock();
}

}  // namespace

namespace {
unsigned long long preparations = 0;
}

void KvScene::Initialize() {
  KvInternalScene *s = state;
  if (s->changed == 0)
    return;
  KvProcessLock hold;
  s->sceneLock.Lock();
  s->changed = 0;
  ++preparations;

  // Channel 0 starts over at path depth -1 with a white weight.
  s->channelLock.Lock();
  s->closedChannels = new KvChannelQueue(0, s->closedChannels);
  s->channelLock.UnLock();
  ChannelOpen(-1, KvVector3(1.0, 1.0, 1.0));

  // The light grid describes the lights and objects of one preparation; the
  // next light loop builds it again.
  if (s->interfaceCount > 0) {
    KvDefaultInterface *di = static_cast<KvDefaultInterface *>(s->interfaces[0]);
    delete di->lightGrid;
    di->lightGrid = nullptr;
  }

  for (long i = 0; i < s->interfaceCount; ++i)
    if (s->interfaces[i])
      s->interfaces[i]->Init();
  for (auto *n = s->createdPatterns.head; n; n = n->next)
    n->element->Init();
  for (auto *n = s->createdTrimmers.head; n; n = n->next)
    n->element->Init();
  for (long i = 0; i < s->sceneObjects.GetSize(); ++i) {
    s->sceneObjects[i]->Init();
    s->sceneObjects[i]->TakeFarBall();
  }

  delete s->accelerator;
  s->accelerator = new (std::nothrow) KvCSEADS();
  if (!s->accelerator)
    KvReportError("out of memory", "KvScene::Initialize()", 1);
  else
    s->accelerator->Build(this, s->sceneObjects, s->accelResolution, s->accelObjectsPerCell,
                          s->accelMaxDepth);

  // Lights after the accelerator: soft lights trace their depth maps here.
  for (long i = 0; i < s->lights.GetSize(); ++i)
    s->lights[i]->Init();
  for (auto *n = s->createdInteriors.head; n; n = n->next)
    n->element->Init();
  for (auto *n = s->createdMaterials.head; n; n = n->next)
    n->element->Init();
  // Whatever a shadow ray meets can only weaken the light: every material
  // attenuates, runs no displacement or bump, and has no interior (the
  // media a shadow ray crosses are the interiors of materials).
  s->shadowsOnlyAttenuate = true;
  for (auto *n = s->createdMaterials.head; n; n = n->next) {
    const KvMaterial *m = n->element;
    if (!m->ShadowAttenuates() || m->MovesHit() || m->GetInterior())
      s->shadowsOnlyAttenuate = false;
  }

  ShrinkToCount(s->intTAGDefaults);
  ShrinkToCount(s->intTAGOutput);
  ShrinkToCount(s->floatTAGDefaults);
  ShrinkToCount(s->floatTAGOutput);
  s->sceneLock.UnLock();
}

namespace {
// Rays the scene's queries have answered; the ray budgets count them as
// work (scene/ray_budget.cpp).
unsigned long long tracedRays = 0;
}  // namespace

unsigned long long KvTracedRayCount(void) { return tracedRays; }

// The counted query of Trace, TraceForHit and TraceFromPointNormalized, up
// to the record of a miss; fromPoint asks the accelerator's entry for rays
// from a point many rays leave from.
inline unsigned char KvScene::Query(KvRay &ray, KvNode &node, double tmin, double tmax,
                                    bool fromPoint) {
  ++tracedRays;
  if (state->changed)
    Initialize();
  node.distance = 1e10;
  KvCSEADS *accelerator = state->accelerator;
  if (!accelerator)
    return 0;
  return (fromPoint ? accelerator->IntersectFromPoint(ray, node, tmin, tmax)
                    : accelerator->Intersect(ray, node, tmin, tmax)) != 0;
}

unsigned char KvScene::TraceForHitNormalized(KvRay &ray, KvNode &node, double tmin, double tmax) {
  return Query(ray, node, tmin, tmax, false);
}

unsigned char KvScene::TraceFromPointNormalized(KvRay &ray, KvNode &node, double tmin,
                                                double tmax) {
  return Query(ray, node, tmin, tmax, true);
}

inline unsigned char KvScene::Nearest(KvRay &ray, KvNode &node, double tmin, double tmax) {
  // Normalise in the caller's ray (the scene's preparation reads no ray).
  KvNormalizeCopiedRay(ray.direction, tmin, tmax);
  return TraceForHitNormalized(ray, node, tmin, tmax);
}

// A miss looks like a surface facing the ray 1e10 away, with nothing on it.
void KvScene::RecordMiss(const KvRay &ray, KvNode &node) {
  const KvVector3 &d = ray.direction, &o = ray.origin;
  node.object = nullptr;
  node.material = nullptr;
  node.distance = 1e10;
  node.origin = o;
  // The point is o + d * 1e10 and the normals -d, worked out once with the
  // x and y components as a pair (each lane the scalar operation) and
  // stored whole into every vector that holds them: a copy of a vector
  // just stored as separate components would read it back as a pair the
  // stores do not forward to.
  const __m128d dxy = _mm_loadu_pd(&d.x);
  const __m128d pxy = _mm_add_pd(_mm_loadu_pd(&o.x), _mm_mul_pd(dxy, _mm_set1_pd(1e10)));
  const double pz = o.z + d.z * 1e10;
  const __m128d nxy = _mm_xor_pd(dxy, _mm_set1_pd(-0.0));
  const double nz = -d.z;
  _mm_storeu_pd(&node.point.x, pxy);
  node.point.z = pz;
  _mm_storeu_pd(&node.geometricPoint.x, pxy);
  node.geometricPoint.z = pz;
  _mm_storeu_pd(&node.normal.x, nxy);
  node.normal.z = nz;
  _mm_storeu_pd(&node.geometricNormal.x, nxy);
  node.geometricNormal.z = nz;
}

unsigned char KvScene::TraceForHit(KvRay &ray, KvNode &node, double tmin, double tmax) {
  return Nearest(ray, node, tmin, tmax);
}

unsigned char KvScene::Trace(KvRay &ray, KvNode &node, double tmin, double tmax) {
  if (Nearest(ray, node, tmin, tmax))
    return 1;
  RecordMiss(ray, node);
  return 0;
}

unsigned char KvScene::TraceNormalized(KvRay &ray, KvNode &node, double tmin, double tmax) {
  if (TraceForHitNormalized(ray, node, tmin, tmax))
    return 1;
  RecordMiss(ray, node);
  return 0;
}

const KvCSEADS *KvScene::PreparedAccelerator() const {
  return state->changed ? nullptr : state->accelerator;
}

unsigned long long KvScene::Preparations() { return preparations; }

bool KvScene::CountKnownMiss(unsigned long long preparation) {
  if (state->changed || preparation != preparations)
    return false;
  ++tracedRays;
  return true;
}

void KvScene::Render(long camera, long width, long height, double x0, double y0, double x1,
                     double y1) {
  KvProcessLock hold;
  KvCamera *c = GetCamera(camera);
  if (c)
    c->Render(width, height, x0, y0, x1, y1);
}

void KvScene::Radiosity() {
  KvProcessLock hold;
  // The bounces draw from rand(): a pass cut short seeds it afresh.
  KvRandomDraws draws;
  KvStreamLocker.Lock();
  std::fprintf(stderr, "\nRadiosity On\n");
  std::fflush(stderr);
  KvStreamLocker.UnLock();
  ReportLine("Lights  : ", state->lights.GetSize());
  ReportLine("Objects : ", state->objects.GetSize());
  ReportLine(nullptr, 0);
  Initialize();
  // Photons of earlier passes are dropped before the lights shoot.
  KvBeginPhotonPass(this);
  for (long i = 0; i < state->lights.GetSize(); ++i)
    state->lights[i]->Spawn();
}
