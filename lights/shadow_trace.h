// The shadow trace of the lights with a position (point, patch, conic): a
// shadow ray from the light towards a shading point that lets the light
// through transparent surfaces one at a time, filtered by every surface and
// medium it crosses, until the scene's trace depth.
#ifndef VADODURIV_LIGHTS_SHADOW_TRACE_H
#define VADODURIV_LIGHTS_SHADOW_TRACE_H

#include "foundation/vector.h"

class KvScene;
class KvMaterialStack;
struct KvShadowRayAhead;

// The recursive walk from `start` to `point` on `channel`: `out` receives
// `color` filtered by what lies between; black when the point is at the
// start (KvAtLight).  A filtered colour below 2^-16 of `color` in squared
// length (less than 1/256 of it) stops the walk, and so do the trace depth
// and a full transmission stack (the rest then passes unfiltered).
void KvShadowTrace(KvScene *scene, KvVector3 start, KvVector3 color, KvVector3 point,
                   KvVector3 &out, long channel, long tag);

// A shadow-tested light sample: opens a shadow channel at the caller's path
// depth and colour weight, puts the materials that enclose the light on its
// transmission stack, runs the walk from `start` and closes the channel.
// Without `surfaces` only the media between `start` and `point` filter.
// `ahead`, when given, is the shadow ray from `start` to `point` already
// worked out (KvShadowRayAheadOf).
void KvShadowSample(KvScene *scene, const KvMaterialStack &outer, const KvVector3 &start,
                    const KvVector3 &color, const KvVector3 &point, KvVector3 &out, long channel,
                    long tag, bool surfaces = true, const KvShadowRayAhead *ahead = nullptr);

#endif
