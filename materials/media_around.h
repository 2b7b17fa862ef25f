// KvMediaAround with its common step inline, for the shading steps that ask
// at every hit: where the channel's transmission stack has room and its
// reduced top is not the surface's own material, the material before the
// surface is that top and the one beyond it the material itself, read
// without the push and pop.
#ifndef VADODURIV_MATERIALS_MEDIA_AROUND_H
#define VADODURIV_MATERIALS_MEDIA_AROUND_H

#include "materials/sampling.h"
#include "scene/internal_scene.h"

inline void KvMediaAroundInline(KvScene *scene, long channel, KvMaterial *self, KvMaterial *&in,
                                KvMaterial *&out) {
  // KvTransmissionFull's test, read in place.
  if (scene->GetInternal()->Channel(channel).transmissionCount < KV_STACK_LIMIT) {
    KvMaterial *top = scene->GetTransmissionOut(channel);
    if (top != self) {
      in = top;
      out = self;
      return;
    }
  }
  // The rest (nothing above has changed anything) as KvMediaAround does it.
  KvMediaAround(scene, channel, self, in, out);
}

#endif
