// KvRadiosityReuse: diffuse interreflection arriving at a surface point,
// interpolated from the irradiance cache when nearby samples describe the
// point well enough, else gathered over the hemisphere, stored in the cache
// and returned.
#ifndef VADODURIV_GI_RADIOSITY_REUSE_H
#define VADODURIV_GI_RADIOSITY_REUSE_H

#include <cstdint>

#include "foundation/vector.h"
#include "gi/default_interface.h"
#include "lights/hilbert_sequence.h"
#include "scene/scene.h"

class KvScene;

// Lists the cells of a width x height grid in Hilbert order.
class KvRadHilbertSequence : public KvHilbertSequence {
 public:
  long width = 0;
  long height = 0;
  uint16_t (*cells)[2] = nullptr;  // not owned
  long cellCount = 0;

  ~KvRadHilbertSequence() override {}
  void Mark(long x, long y) override;
};

// Arguments: scene, point, normal, irradiance out, channel, the element
// being shaded (never hit by the gathering rays), reflectance weight.
void KvRadiosityReuse(KvScene *scene, KvVector3 p, KvVector3 n, KvVector3 &E, long channel,
                      long element, double weight);
// KvRadiosityReuse in two steps, for callers that skip the arguments'
// work when nothing is gathered: whether the channel's radiosity depth
// (read into `depth`) is below the scene's, then the gathering at that depth
// (E is zeroed first either way).
// Inline: every diffuse shading asks.
inline bool KvRadiosityReuseNeeded(KvScene *scene, long channel, long &depth) {
  KvDefaultInterface *d = scene ? scene->GetDefaultInterface() : nullptr;
  if (!d)
    return false;
  depth = 0;
  scene->GetTAG(channel, d->radiosityDepthTag, depth);
  return depth < d->radiosityDepth;
}
void KvRadiosityReuseAtDepth(KvScene *scene, KvVector3 p, KvVector3 n, KvVector3 &E, long channel,
                             long element, double weight, long depth);
// Kept for callers of the older entry; does nothing.
void KvRadiosityNew(KvScene *scene, KvVector3 p, KvVector3 n, KvVector3 &E, long channel);

// Most refinement passes of the "stratified" sampling after the first one.
const long kKvMaxRadiosityRefinements = 6;

// Most rays of one gathering pass: the ceiling of "radiosity-samples".  A
// pass casts 4 N^2 rays for an N from the sample count, and the
// "stratified" refinement doubles the count at each pass, so N is held at
// 32 (4096 rays): a sample takes at most 1 + 6 passes, 28672 rays, where
// the doubling alone would reach 130388 at the ceiling.
const long kKvMaxRadiosityPassRays = 4096;

#endif
