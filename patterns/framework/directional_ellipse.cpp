// "directional-ellipse": quantity 0 seen along the frame's first axis,
// quantity 1 along its second, linear in the azimuth between.
#include "patterns/framework/directional_ellipse.h"

#include "scene/registry.h"

KvDirectionalEllipsePattern::KvDirectionalEllipsePattern(KvScene *scene)
    : KvDirectionalPattern(scene) {
  SetValue(1.0, 0.0);
  SetColor(KvVector3(1, 1, 1), KvVector3(0, 0, 0));
  SetDepth(0.1, 0.0);
}

KvDirectionalEllipsePattern::~KvDirectionalEllipsePattern() {}

KvDirectionalEllipsePatternFactory::~KvDirectionalEllipsePatternFactory() {}

KvPattern *KvDirectionalEllipsePatternFactory::Create(const KvArgList &args) {
  return KvCreatePattern(scene, args, "KvDirectionalEllipsePatternFactory::Create()",
                         KvDirectionalEllipsePattern::params);
}

KV_FACTORY_MAKER(KvDirectionalEllipsePatternFactory, KvPatternFactory)
