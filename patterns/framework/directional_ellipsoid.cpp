// "directional-ellipsoid": the azimuth blend of quantities 0 and 1 in the
// plane of the frame's first two axes, quantity 2 along its third axis,
// linear in the polar angle between.
#include "patterns/framework/directional_ellipsoid.h"

#include "scene/registry.h"

KvDirectionalEllipsoidPattern::KvDirectionalEllipsoidPattern(KvScene *scene)
    : KvDirectionalPattern(scene) {
  SetValue(1.0, 0.5, 0.0);
  SetColor(KvVector3(1, 1, 1), KvVector3(0.5, 0.5, 0.5), KvVector3(0, 0, 0));
  SetDepth(0.1, 0.5, 0.0);
}

KvDirectionalEllipsoidPattern::~KvDirectionalEllipsoidPattern() {}

KvDirectionalEllipsoidPatternFactory::~KvDirectionalEllipsoidPatternFactory() {}

KvPattern *KvDirectionalEllipsoidPatternFactory::Create(const KvArgList &args) {
  return KvCreatePattern(scene, args, "KvDirectionalEllipsoidPatternFactory::Create()",
                         KvDirectionalEllipsoidPattern::params);
}

KV_FACTORY_MAKER(KvDirectionalEllipsoidPatternFactory, KvPatternFactory)
