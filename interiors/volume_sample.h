// The hit record an interior builds for a point inside its medium before it
// evaluates patterns there: flagged as a volume sample, no object or
// material, ray origin at the segment's first point, hit and geometric
// point at its second point, channel 0.
#ifndef VADODURIV_INTERIORS_VOLUME_SAMPLE_H
#define VADODURIV_INTERIORS_VOLUME_SAMPLE_H

#include "scene/node.h"

inline KvNode KvVolumeSample(const KvVector3 &from, const KvVector3 &to) {
  KvNode node;
  node.flag = 1;
  node.origin = from;
  node.point = to;
  node.geometricPoint = to;
  return node;
}

#endif
