// Pattern base: registration with the scene and the pass-through defaults.
#include "patterns/framework/pattern.h"

#include "scene/node.h"
#include "scene/scene.h"

KvPattern::KvPattern(KvScene *scene_) : scene(scene_), lcs(0), ilcs(0) {
  if (scene)
    scene->CreatePattern(this);
}

KvPattern::~KvPattern() {}
void KvPattern::Init() {}

double &KvPattern::Evaluate(const KvNode &, double in, double &out) {
  out = in;
  return out;
}

KvVector3 &KvPattern::Evaluate(const KvNode &, KvVector3 in, KvVector3 &out) {
  out = in;
  return out;
}

KvVector3 &KvPattern::Displace(const KvNode &node, KvVector3 &point) {
  point = node.point;
  return point;
}

KvVector3 &KvPattern::Bump(const KvNode &node, KvVector3 &normal) {
  normal = node.normal;
  return normal;
}

KvPatternFactory::~KvPatternFactory() {}
