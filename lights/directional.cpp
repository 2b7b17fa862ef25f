// Directional light: the beam's geometry, the light sample with its shadow
// step from the start plane, the parallel lights' shared shadow step and
// photon loop, and the factory of "directional".
#include "lights/directional.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/arg_list.h"
#include "foundation/error.h"
#include "lights/light_params.h"
#include "lights/photon_emission.h"
#include "materials/material.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/object.h"
#include "scene/ray.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"

double KvParallelStart::Reach(const KvVector3 &direction, const KvVector3 &p) const {
  double length = HUGE_VAL;
  for (int k = 0; k < 3; ++k) {
    // Up the light, the side the ray leaves by on this axis.
    const double up = -direction[k];
    if (up > 0.0)
      length = std::fmin(length, (stopHi[k] - p[k]) / up);
    else if (up < 0.0)
      length = std::fmin(length, (stopLo[k] - p[k]) / up);
  }
  return std::fmax(length, 0.0);
}

void KvParallelShadowStep(KvScene *scene, unsigned char shadows, const KvVector3 &direction,
                          KvVector3 start, KvVector3 c, KvVector3 point, KvVector3 &out,
                          long channel, long tag, double reach) {
  out = c;
  if (scene->PathDepth(channel) > KvGetTraceDepth(scene))
    return;
  if (c.SqLength() == 0.0)
    return;
  double dist = (point - start).Length();
  if (KvAtLight(dist * dist)) {
    out = c * 0.0;
    return;
  }
  if (!shadows)
    return;
  KvRay ray(start, direction, reinterpret_cast<void *>(tag));
  KvNode node;
  // The ray reaches the point, also where a far object puts the start
  // plane more than 1e10 away.
  const double farthest = dist > 1e10 && std::isfinite(dist) ? dist : 1e10;
  if (!KvTrace(scene, ray, node, KvShadowStart(dist), farthest))
    return;
  double hit = (node.geometricPoint - start).Length();
  // The gap before the point, and at least the rounding of the point's
  // coordinates and of the distance the ray came.
  const double rounding = 16.0 * DBL_EPSILON *
                          (std::fmax(std::fabs(point.x),
                                     std::fmax(std::fabs(point.y), std::fabs(point.z))) +
                           dist);
  const double gap = std::fmax(KvShadowGap(std::fmin(dist, reach)), rounding);
  if (dist - gap > hit) {
    // A surface between the start and the point filters, and the walk goes
    // on behind it; a full transmission stack ends it there.
    node.Shadow(scene, c, out, channel);
    if (KvTransmissionFull(scene, channel))
      return;
    KvVector3 filtered = out;
    scene->PathBegin(channel);
    scene->TransmissionBegin(channel, node.material);
    KvParallelShadowStep(scene, shadows, direction, node.geometricPoint, filtered, point, out,
                         channel, tag, reach);
    scene->TransmissionEnd(channel);
    scene->PathEnd(channel);
    return;
  }
  // Nothing blocks the segment: only its medium acts.
  KvNode empty;
  empty.origin = start;
  empty.point = point;
  empty.geometricPoint = point;
  empty.Shadow(scene, c, out, channel);
}

void KvParallelPhotons(KvScene *scene, const KvVector3 &direction, double energy,
                       const KvVector3 &power,
                       const std::function<void(double, double, KvVector3 &)> &origin,
                       const char *header) {
  KvPhotonRandom random;
  double total = KvLightEnergySum(scene);
  KvRay ray;
  KvNode node;

  long hits = 0;
  for (long j = 0; j < 100; ++j) {
    for (long i = 0; i < 100; ++i) {
      double u1, u2;
      random.Pair(u1, u2);
      origin((i + u1) * 0.01, (j + u2) * 0.01, ray.origin);
      ray.direction = direction;
      ray.lastHit = nullptr;
      if (scene->Trace(ray, node, 1e-6, 1e10))
        ++hits;
    }
  }
  double f = hits * 0.0001;
  if (f < 1e-8)
    f = 1e-8;
  double quotient = energy / (total * f) * static_cast<double>(KvGetPhotonCount(scene));
  long n = KvPhotonBudget(scene, quotient, header);
  long g = static_cast<long>(std::floor(std::sqrt(static_cast<double>(n))));

  KvPhotonProgress progress(header);
  long channel = scene->ChannelOpen(-1, KvVector3(1.0, 1.0, 1.0));
  progress.Start();
  double step = 1.0 / g;
  KvVector3 share = power * (step * step);
  for (long j = 0; j < g; ++j) {
    for (long i = 0; i < g; ++i) {
      double u1, u2;
      random.Pair(u1, u2);
      origin((i + u1) * step, (j + u2) * step, ray.origin);
      ray.direction = direction;
      ray.lastHit = nullptr;
      if (scene->Trace(ray, node, 1e-6, 1e10))
        KvDeliverPhoton(scene, node, direction, share, channel);
      progress.Step(j * g + i, j * g + i, g * g);
    }
  }
  scene->ChannelClose(channel);
  progress.Finish(g * g);
}

KvDirectionalLight::KvDirectionalLight(KvScene *scene_)
    : KvLight(scene_),
      color(1.0, 1.0, 1.0),
      direction(0.0, 1.0, 0.0),
      shadows(1),
      beamRadius(0.0),
      photonCentre(0.0, 0.0, 0.0),
      photonRadius(0.0) {
  if (lcs) {
    direction = lcs->Direction(KvVector3(0.0, 1.0, 0.0));
    direction.Normalize();
  }
}

KvDirectionalLight::~KvDirectionalLight() {}

void KvDirectionalLight::GetDirection(double *, const KvVector3 &, KvVector3 &d) const {
  d = direction;
}

void KvDirectionalLight::Xform(const KvTransform &t) { direction = t.Direction(direction); }

void KvDirectionalLight::SetDirection(const KvVector3 &d) {
  direction = lcs ? lcs->Direction(d) : d;
  direction.Normalize();
}

bool KvStopsParallelLight(KvObject *object) {
  const KvMaterial *m = object->GetMaterial();
  return !m || !m->IsClear() || m->GetInterior() || object->nesting.depth > 0;
}

void KvEnlargedSceneBox(KvScene *scene, KvVector3 &lo, KvVector3 &hi, bool stoppingOnly) {
  lo = KvVector3(-1.0, -1.0, -1.0);
  hi = KvVector3(1.0, 1.0, 1.0);
  // When nothing stops the light, the box round everything.
  if (!stoppingOnly || !KvSceneObjectBounds(scene, lo, hi, KvStopsParallelLight))
    KvSceneObjectBounds(scene, lo, hi);
  KvVector3 c = (lo + hi) * 0.5;
  lo = c + (lo - c) * 1.5;
  hi = c + (hi - c) * 1.5;
}

namespace {

// The box round two boxes; an empty box (lo above hi) leaves the other.
void Join(KvVector3 &lo, KvVector3 &hi, const KvVector3 &a, const KvVector3 &b) {
  for (int k = 0; k < 3; ++k) {
    lo[k] = std::fmin(lo[k], a[k]);
    hi[k] = std::fmax(hi[k], b[k]);
  }
}

}  // namespace

KvObject *KvEnclosingObject(KvScene *scene, KvVector3 &inside) {
  const long count = scene->GetSceneObjectCount();
  if (count < 2)
    return nullptr;
  // The boxes of the objects, and those round every object before and
  // after each: the box round all but one is the join of the two.
  const KvVector3 none(HUGE_VAL, HUGE_VAL, HUGE_VAL);
  const size_t n = static_cast<size_t>(count);
  std::vector<KvVector3> lower(n), upper(n), afterLo(n + 1, none), afterHi(n + 1, -none);
  for (long i = 0; i < count; ++i)
    scene->GetSceneObject(i)->BoundingBox(lower[size_t(i)], upper[size_t(i)]);
  for (long i = count - 1; i >= 0; --i) {
    afterLo[size_t(i)] = afterLo[size_t(i) + 1];
    afterHi[size_t(i)] = afterHi[size_t(i) + 1];
    Join(afterLo[size_t(i)], afterHi[size_t(i)], lower[size_t(i)], upper[size_t(i)]);
  }
  KvVector3 beforeLo = none, beforeHi = -none;
  for (long i = 0; i < count; ++i) {
    KvObject *object = scene->GetSceneObject(i);
    KvVector3 lo = beforeLo, hi = beforeHi;
    Join(lo, hi, afterLo[size_t(i) + 1], afterHi[size_t(i) + 1]);
    Join(beforeLo, beforeHi, lower[size_t(i)], upper[size_t(i)]);
    if (!object->IsSolid())
      continue;
    // Strictly inside (1): the corners, and the centre, which for a box
    // round objects that are not all in one place lies among them.
    bool holds = object->IsContaining((lo + hi) * 0.5) == 1;
    for (int corner = 0; corner < 8 && holds; ++corner)
      holds = object->IsContaining(KvVector3(corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y,
                                             corner & 4 ? hi.z : lo.z)) == 1;
    if (holds) {
      inside = (lo + hi) * 0.5;
      return object;
    }
  }
  return nullptr;
}

void KvParallelEnclosure::Check(KvScene *scene, const KvLight *light, const char *location,
                                const KvVector3 &start, const KvVector3 &direction, long depth) {
  KvObject *enclosing = object;
  object = nullptr;
  KvRay ray(start, direction);
  KvNode node;
  const double dist = (inside - start).Length();
  if (!KvTrace(scene, ray, node, 1e-6, dist > 1e10 && std::isfinite(dist) ? dist : 1e10))
    return;
  // The first surface on the way in is the object's own (unless it is
  // seen from inside only).
  if (node.object != enclosing && enclosing->IsContaining(node.geometricPoint) != 2)
    return;
  const KvVector3 white(1.0, 1.0, 1.0);
  KvVector3 passed = white;
  long channel = scene->ChannelOpen(depth, white);
  node.Shadow(scene, white, passed, channel);
  scene->ChannelClose(channel);
  if (passed.x >= 1.0 && passed.y >= 1.0 && passed.z >= 1.0)
    return;
  long handle = 0, objectHandle = 0;
  for (long h = 0; h < scene->GetLightCount(); ++h)
    if (scene->GetLight(h) == light)
      handle = h;
  for (long h = 0; h < scene->GetObjectCount(); ++h)
    if (scene->GetObject(h) == enclosing)
      objectHandle = h;
  KvError error(KvFormatMessage("every shadow ray of \"%s\" light %ld crosses object %ld "
                                "(\"%s\"), which encloses the rest of the scene and casts "
                                "shadows; give a sky \"shadowing\" 0.0",
                                scene->GetLightType(handle), handle, objectHandle,
                                scene->GetObjectType(objectHandle))
                    .c_str(),
                location, 0);
  scene->GetErrorHandler()(error);
}

KvParallelStart KvParallelStartPlane(KvScene *scene) {
  KvVector3 lo, hi;
  KvEnlargedSceneBox(scene, lo, hi);
  KvParallelStart start = KvParallelStart::Over(lo, hi);
  KvEnlargedSceneBox(scene, start.stopLo, start.stopHi, true);
  return start;
}

void KvDirectionalLight::Init() {
  KvVector3 lo, hi;
  KvEnlargedSceneBox(scene, lo, hi);
  start = KvParallelStart::Over(lo, hi);

  beamFrame.AlignmentTo(KvVector3(0.0, 0.0, 1.0), direction);
  KvTransform &inverse = inverseBeamFrame;
  double det = KvTransformAdjugate(beamFrame, inverse);
  if (std::fabs(det) >= 1e-6)
    for (double &e : inverse.m)
      e /= det;
  beamRadius = RadiusAcross(lo, hi);
  KvEnlargedSceneBox(scene, lo, hi, true);
  start.stopLo = lo;
  start.stopHi = hi;
  photonCentre = (lo + hi) * 0.5;
  photonRadius = RadiusAcross(lo, hi);
  enclosure.Init(scene);
}

double KvDirectionalLight::RadiusAcross(const KvVector3 &lo, const KvVector3 &hi) const {
  KvVector3 base = inverseBeamFrame.Point(KvVector3(0.0, 0.0, 0.0));
  // Measured from the box's centre: the corners' offsets from it are as
  // exact far from the origin as near it.
  const KvVector3 centre = (lo + hi) * 0.5;
  double largest = 0.0;
  for (int corner = 0; corner < 8; ++corner) {
    KvVector3 p(corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z);
    p = p - centre;
    KvVector3 q = p - direction * Dot(direction, p);
    KvVector3 r = inverseBeamFrame.Point(q) - base;
    largest = std::fmax(largest, r.x * r.x + r.y * r.y);
  }
  return std::sqrt(largest);
}

void KvDirectionalLight::Interpolate(double u, double v, KvVector3 &out) const {
  Interpolate(start.centre, beamRadius, u, v, out);
}

void KvDirectionalLight::Interpolate(const KvVector3 &centre, double radius, double u, double v,
                                     KvVector3 &out) const {
  KvVector3 p((2.0 * u - 1.0) * radius, (2.0 * v - 1.0) * radius, 0.0);
  out = start.Foot(direction, centre) + beamFrame.Direction(p);
}

void KvDirectionalLight::GetProperty(char *name, double &value) {
  if (std::strcmp(name, "energy") == 0)
    value = color.Length() * M_PI * photonRadius * photonRadius;
}

void KvDirectionalLight::Emit(double *, const KvVector3 &point, KvVector3 &out, long channel,
                              unsigned char flag, long tag) {
  if (!flag || !KvAreShadowsOn(scene)) {
    out = color;
    return;
  }
  KvVector3 weight;
  scene->GetADCValue(channel, weight);
  long shadow = scene->ChannelOpen(scene->PathDepth(channel), weight);
  if (enclosure.Pending() && shadows)
    enclosure.Check(scene, this, "KvDirectionalLight::Emit()", ShadowStart(enclosure.Inside()),
                    direction, scene->PathDepth(channel));
  Emit(ShadowStart(point), color, point, out, shadow, tag);
  scene->ChannelClose(shadow);
}

KvVector3 KvDirectionalLight::ShadowStart(const KvVector3 &p) const {
  return start.Foot(direction, p);
}

void KvDirectionalLight::Emit(KvVector3 start, KvVector3 c, KvVector3 point, KvVector3 &out,
                              long channel, long tag) {
  KvParallelShadowStep(scene, shadows, direction, start, c, point, out, channel, tag,
                       this->start.Reach(direction, point));
}

// Both parallel lights announce themselves as the directional patch light.
void KvDirectionalLight::Spawn() { SpawnBeam("KvDirectionalPatchLight::Spawn()"); }

void KvDirectionalLight::SpawnBeam(const char *header) {
  double area = M_PI * photonRadius * photonRadius;
  KvParallelPhotons(
      scene, direction, color.Length() * area, color * area,
      [this](double u, double v, KvVector3 &p) { Interpolate(photonCentre, photonRadius, u, v, p); },
      header);
}

bool KvReadDirectionalParameter(KvLightParameterWalk &walk, KvDirectionalLight *light) {
  if (walk.Is("color")) {
    KvVector3 c;
    if (walk.Color(c))
      light->SetColor(c);
  } else if (walk.Is("direction")) {
    KvVector3 d;
    if (walk.NonZeroVector(d))
      light->SetDirection(d);
  } else {
    return false;
  }
  return true;
}

KvLight *KvDirectionalLightFactory::Create(const KvArgList &args) {
  KvLightParameterWalk walk(scene, args, "KvDirectionalLightFactory::Create()");
  if (walk.Refused())
    return nullptr;
  KvDirectionalLight *light = new KvDirectionalLight(scene);
  while (walk.Next())
    if (!KvReadDirectionalParameter(walk, light) && !KvReadShadowsParameter(walk, light))
      walk.Unknown();
  return light;
}

KV_FACTORY_MAKER(KvDirectionalLightFactory, KvLightFactory)
