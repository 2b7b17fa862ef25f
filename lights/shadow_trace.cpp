// The recursive shadow walk of the lights with a position.
#include "lights/shadow_trace.h"

#include "lights/photon_emission.h"
#include "scene/material_stack.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"

namespace {

// A filtered colour this weak stops the shadow trace: 2^-16.
const double kShadowFloor = 1.52587890625e-05;

}  // namespace

void KvShadowTrace(KvScene *scene, KvVector3 start, KvVector3 c, KvVector3 point, KvVector3 &out,
                   long channel, long tag) {
  out = c;
  // Past the trace depth the rest passes unattenuated.
  if (scene->PathDepth(channel) > KvGetTraceDepth(scene))
    return;
  KvVector3 d = point - start;
  double dist = d.Length();
  if (dist < 0.001) {
    out = KvVector3(0.0, 0.0, 0.0);
    return;
  }
  KvRay ray(start, d * (1.0 / dist), reinterpret_cast<void *>(tag));
  KvNode node;
  if (!KvTrace(scene, ray, node, 1e-6, dist - 0.001)) {
    // Only the medium between start and the point filters.
    KvNode empty;
    empty.origin = start;
    empty.point = point;
    empty.geometricPoint = point;
    empty.Shadow(scene, c, out, channel);
    return;
  }
  node.Shadow(scene, c, out, channel);
  if (out.SqLength() < kShadowFloor)
    return;
  // A full transmission stack ends the walk like the trace depth does.
  if (KvTransmissionFull(scene, channel))
    return;
  KvVector3 filtered = out;
  scene->PathBegin(channel);
  scene->TransmissionBegin(channel, node.material);
  KvShadowTrace(scene, node.geometricPoint, filtered, point, out, channel, tag);
  scene->TransmissionEnd(channel);
  scene->PathEnd(channel);
}

void KvShadowSample(KvScene *scene, const KvMaterialStack &outer, const KvVector3 &start,
                    const KvVector3 &color, const KvVector3 &point, KvVector3 &out, long channel,
                    long tag) {
  // The shadow ray runs on a channel of its own, inside the media that
  // enclose the light.
  KvVector3 weight;
  scene->GetADCValue(channel, weight);
  long shadow = scene->ChannelOpen(scene->PathDepth(channel), weight);
  long pushed = 0;
  for (long i = 0; i < outer.GetSize() && !KvTransmissionFull(scene, shadow); ++i, ++pushed)
    scene->TransmissionBegin(shadow, outer[i]);
  KvShadowTrace(scene, start, color, point, out, shadow, tag);
  while (pushed-- > 0)
    scene->TransmissionEnd(shadow);
  scene->ChannelClose(shadow);
}
