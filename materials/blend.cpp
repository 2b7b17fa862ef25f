// The "blend" material and its factory.
#include "materials/blend.h"

#include "materials/material_params.h"
#include "patterns/framework/pattern.h"
#include "scene/node.h"
#include "scene/registry.h"

KvBlendMaterial::KvBlendMaterial(KvScene *scene) : KvMaterial(scene) {}
KvBlendMaterial::~KvBlendMaterial() {}

bool KvBlendMaterial::SetBehaviour(KvMaterial *m) {
  if (m == this)
    return false;
  behaviour = m;
  return true;
}

bool KvBlendMaterial::SetGradient(double t, KvMaterial *below, KvMaterial *above) {
  if (below == this || above == this)
    return false;
  return gradient.SetEntry(t, below, above);
}

double KvBlendMaterial::Position(const KvNode &node) const {
  double t = 1.0;
  if (pattern)
    pattern->Evaluate(node, 1.0, t);
  return t;
}

KvVector3 &KvBlendMaterial::Light(const KvNode &node, KvVector3 &color, double &alpha,
                                  long channel) {
  return gradient.Light(Position(node), node, color, alpha, channel);
}

KvVector3 &KvBlendMaterial::Shadow(const KvNode &node, KvVector3 in, KvVector3 &out, long channel) {
  return gradient.Shadow(Position(node), node, in, out, channel);
}

KvVector3 &KvBlendMaterial::Diffuse(const KvNode &node, KvVector3 &color, long channel) {
  return gradient.Diffuse(Position(node), node, color, channel);
}

KvVector3 &KvBlendMaterial::Displace(const KvNode &node, KvVector3 &point) {
  return gradient.Displace(Position(node), node, point);
}

KvVector3 &KvBlendMaterial::Bump(const KvNode &node, KvVector3 &normal) {
  return gradient.Bump(Position(node), node, normal);
}

unsigned char KvBlendMaterial::IsDisplaced(const KvNode &) { return 1; }
unsigned char KvBlendMaterial::IsDisplaced() { return 1; }

void KvBlendMaterial::GetProperty(char *name, const KvNode &node, double &value) {
  gradient.GetProperty(Position(node), name, node, value);
}

void KvBlendMaterial::GetProperty(char *name, const KvNode &node, KvVector3 &value) {
  gradient.GetProperty(Position(node), name, node, value);
}

void KvBlendMaterial::GetProperty(char *name, double &value) {
  if (behaviour)
    behaviour->GetProperty(name, value);
}

void KvBlendMaterial::GetProperty(char *name, KvVector3 &value) {
  if (behaviour)
    behaviour->GetProperty(name, value);
}

KvBlendMaterialFactory::~KvBlendMaterialFactory() {}

KvMaterial *KvBlendMaterialFactory::Create(const KvArgList &args) {
  KvMaterialParameterWalk walk(scene, args, "KvBlendMaterialFactory::Create()");
  if (walk.Refused())
    return nullptr;
  KvBlendMaterial *m = new KvBlendMaterial(scene);
  while (walk.Next()) {
    if (walk.Is("pattern")) {
      KvPattern *pattern;
      if (walk.Pattern(pattern))
        m->SetPattern(pattern);
    } else if (walk.Is("behaviour")) {
      KvMaterial *behaviour;
      if (walk.Material(behaviour, m))
        m->SetBehaviour(behaviour);
    } else if (walk.Is("gradient")) {
      walk.MaterialRamp(m->gradient, m);
    } else if (walk.Is("empty")) {
      walk.Flag();
      m->SetEmpty();
    } else {
      walk.Unknown();
    }
  }
  return m;
}

KV_FACTORY_MAKER(KvBlendMaterialFactory, KvMaterialFactory)
