// The recursive shadow walk of the lights with a position.
#include "lights/shadow_trace.h"

#include <cmath>

#include "gi/default_interface.h"
#include "lights/photon_emission.h"
#include "scene/material_stack.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"

namespace {

// The scene's settings, read in place (KvAreShadowsOn and KvGetTraceDepth
// read the same record).
inline const KvDefaultInterface *Settings(KvScene *scene) {
  return static_cast<const KvDefaultInterface *>(scene->GetDefaultSlot());
}

// The share of a sample's light, in squared length, below which what is
// left stops the shadow walk: 2^-16, so a walk stopped there differs from a
// whole one by less than 1/256 of the light the sample sent.
const double kShadowFloor = 1.52587890625e-05;

// The floor of a walk of the light `sent`, in squared length: a share of
// it, never an absolute length, so a weak light (a faint one, a small
// scene's, one cell of an area light) is walked as far as a strong one.
inline double FloorOf(const KvVector3 &sent) { return kShadowFloor * sent.SqLength(); }

// Filters by the medium between start and the point alone.
void MediumOnly(KvScene *scene, const KvVector3 &start, const KvVector3 &c, const KvVector3 &point,
                KvVector3 &out, long channel) {
  KvNode empty;
  empty.origin = start;
  empty.point = point;
  empty.geometricPoint = point;
  empty.Shadow(scene, c, out, channel);
}

// MediumOnly on a fresh channel of path weight `weight` whose transmission
// stack is empty, without the channel: no medium filters, so the record
// without material passes the light, halved when the weight is below the
// scene's ADC threshold, and whole when shadows are off.
void MediumOnlyUnenclosed(KvScene *scene, const KvVector3 &weight, const KvVector3 &c,
                          KvVector3 &out) {
  if (!Settings(scene)->shadowsOn) {
    out = c;
    return;
  }
  // The ADC value of a weight: its largest absolute component.
  double a = std::fabs(weight.x);
  if (std::fabs(weight.y) > a)
    a = std::fabs(weight.y);
  if (std::fabs(weight.z) > a)
    a = std::fabs(weight.z);
  out = scene->GetADCThreshold() <= a ? c : c * 0.5;
}

void Walk(KvScene *scene, const KvVector3 &start, const KvVector3 &c, const KvVector3 &point,
          KvVector3 &out, long channel, long tag, double floor);

// The walk's step at a surface hit between `node.geometricPoint` and the
// point: filters by the surface and, while more than `floor` (FloorOf the
// light the sample sent) is left, walks on behind it.
void ThroughSurface(KvScene *scene, KvNode &node, const KvVector3 &c, const KvVector3 &point,
                    KvVector3 &out, long channel, long tag, double floor) {
  node.Shadow(scene, c, out, channel);
  if (out.SqLength() < floor || out.SqLength() == 0.0)
    return;
  // A full transmission stack ends the walk like the trace depth does.
  if (KvTransmissionFull(scene, channel))
    return;
  KvVector3 filtered = out;
  scene->PathBegin(channel);
  scene->TransmissionBegin(channel, node.material);
  Walk(scene, node.geometricPoint, filtered, point, out, channel, tag, floor);
  scene->TransmissionEnd(channel);
  scene->PathEnd(channel);
}

// The shadow ray of one step of the walk, from start towards the point at
// path depth `depth`.  kDone: the step ends here with `out` set (past the
// trace depth the colour passes whole; a point at the start (KvAtLight), or
// at no finite distance, gets none).  Otherwise `out` holds the colour and the
// ray met a surface before the point (kSurface, the hit in `node`) or none
// (kClear).  `ahead`, when given, is the ray already worked out
// (KvShadowRayAheadOf).
enum class ShadowRay { kDone, kClear, kSurface };
__attribute__((always_inline)) inline ShadowRay CastShadowRay(
    KvScene *scene, const KvVector3 &start, const KvVector3 &c, const KvVector3 &point, long depth,
    long tag, KvVector3 &out, KvNode &node, const KvShadowRayAhead *ahead = nullptr) {
  out = c;
  if (depth > Settings(scene)->traceDepth)
    return ShadowRay::kDone;
  // Without the ray worked out ahead, it is worked out here the same way.
  // A ray worked out ahead leaves from a light's position, which all that
  // light's shadow rays share.
  const bool fromLight = ahead != nullptr;
  KvShadowRayAhead own;
  if (!ahead) {
    const KvVector3 d = point - start;
    const double dist = d.Length();
    KvShadowRayAheadOf(KvAtLight(dist * dist) ? d : d * (1.0 / dist), dist, own);
    ahead = &own;
  }
  // A light at no finite distance (one a program placed at infinity; the
  // factories refuse such positions) has no ray to the point: it gives none
  // either.
  if (KvAtLight(ahead->dist * ahead->dist) || !std::isfinite(ahead->dist)) {
    out = KvVector3(0.0, 0.0, 0.0);
    return ShadowRay::kDone;
  }
  KvRay ray(start, ahead->direction, reinterpret_cast<void *>(tag));
  // The record is read through KvNode::Shadow alone (ThroughSurface), which
  // resolves surface parameters left pending where the filter reads them.
  KvDeferUV deferred;
  // A clear ray's record is not read (the medium is filtered through a
  // record of its own).
  const unsigned char hit = fromLight
                                ? scene->TraceFromPointNormalized(ray, node, ahead->tmin, ahead->tmax)
                                : scene->TraceForHitNormalized(ray, node, ahead->tmin, ahead->tmax);
  return hit ? ShadowRay::kSurface : ShadowRay::kClear;
}

// Opens the shadow channel of a sample at the caller's path depth and
// weight, with the materials that enclose the light on its transmission
// stack; Close undoes it.
struct ShadowChannel {
  ShadowChannel(KvScene *scene_, const KvMaterialStack &outer, long depth, const KvVector3 &weight)
      : scene(scene_), id(scene_->ChannelOpen(depth, weight)) {
    for (long i = 0; i < outer.GetSize() && !KvTransmissionFull(scene, id); ++i, ++pushed)
      scene->TransmissionBegin(id, outer[i]);
  }
  ~ShadowChannel() {
    while (pushed-- > 0)
      scene->TransmissionEnd(id);
    scene->ChannelClose(id);
  }
  ShadowChannel(const ShadowChannel &) = delete;
  ShadowChannel &operator=(const ShadowChannel &) = delete;

  KvScene *scene;
  long id;
  long pushed = 0;
};

// One step of the walk of a sample whose floor is `floor`, from start
// towards the point with the colour c left.
void Walk(KvScene *scene, const KvVector3 &start, const KvVector3 &c, const KvVector3 &point,
          KvVector3 &out, long channel, long tag, double floor) {
  KvFreshNodeStore fresh;
  KvNode &node = fresh.Node();
  switch (CastShadowRay(scene, start, c, point, scene->PathDepth(channel), tag, out, node)) {
    case ShadowRay::kDone:
      return;
    case ShadowRay::kClear:
      MediumOnly(scene, start, c, point, out, channel);
      return;
    case ShadowRay::kSurface:
      ThroughSurface(scene, node, c, point, out, channel, tag, floor);
      return;
  }
}

}  // namespace

void KvShadowTrace(KvScene *scene, KvVector3 start, KvVector3 c, KvVector3 point, KvVector3 &out,
                   long channel, long tag) {
  Walk(scene, start, c, point, out, channel, tag, FloorOf(c));
}

void KvShadowSample(KvScene *scene, const KvMaterialStack &outer, const KvVector3 &startAt,
                    const KvVector3 &colorIn, const KvVector3 &pointAt, KvVector3 &out,
                    long channel, long tag, bool surfaces, const KvShadowRayAhead *ahead) {
  // Copies: `out` may be one of the inputs.
  const KvVector3 start = startAt, color = colorIn, point = pointAt;
  // The shadow ray runs on a channel of its own, inside the media that
  // enclose the light.  The channel is opened only where the walk reads it:
  // the first step of KvShadowTrace is taken here, and a ray that meets no
  // surface and starts in no medium needs no channel at all.  (The trace
  // itself reads no channel, and a channel opened and closed again leaves
  // the scene's channel lists as they were.)
  KvVector3 weight;
  scene->GetADCValue(channel, weight);
  const long depth = scene->PathDepth(channel);
  const bool enclosed = outer.GetSize() != 0;
  KvFreshNodeStore fresh;
  KvNode &node = fresh.Node();
  ShadowRay cast = ShadowRay::kClear;
  if (surfaces) {
    cast = CastShadowRay(scene, start, color, point, depth, tag, out, node, ahead);
    if (cast == ShadowRay::kDone)
      return;
  }
  if (cast == ShadowRay::kClear) {
    if (!enclosed) {
      MediumOnlyUnenclosed(scene, weight, color, out);
      return;
    }
    ShadowChannel shadow(scene, outer, depth, weight);
    MediumOnly(scene, start, color, point, out, shadow.id);
    return;
  }
  ShadowChannel shadow(scene, outer, depth, weight);
  ThroughSurface(scene, node, color, point, out, shadow.id, tag, FloorOf(color));
}
