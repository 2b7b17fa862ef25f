// The "standard" material: its coefficients and random sources over the
// shared shading model, and its factory.
#include "materials/standard.h"

#include <cmath>

#include "foundation/arg_list.h"
#include "foundation/random.h"
#include "materials/material_params.h"
#include "materials/sampling.h"
#include "scene/registry.h"
#include "scene/tables.h"

long KvStandardDrawState = 0;

namespace {

KvQuasiRandomSequence standardSequence(2);
float standardPoint[2] = {0.0f, 0.0f};
long standardSequenceCount = 0;

}  // namespace

long KvStandardSequenceCount() { return standardSequenceCount; }

KvStandardMaterial::KvStandardMaterial(KvScene *scene) : KvStandardModel(scene, 255, false) {}
KvStandardMaterial::~KvStandardMaterial() {}

KvStandardModel::Coefficients KvStandardMaterial::At(const KvNode &node, Use use) const {
  if (use == Use::kReact) {
    Coefficients c;
    c.kd = KvScalarAt(node, kd, kdPattern);
    c.front = KvColorAt(node, kc, kcPattern);
    c.kt = KvColorAt(node, kt, ktPattern);
    return c;
  }
  bool light = use == Use::kLight;
  if (!kaPattern && !kcPattern && !krPattern && !ktPattern && !kdPattern &&
      (!light || (!kmPattern && !ksgPattern))) {
    // No pattern is asked: the values themselves, made in place.
    return Coefficients{ka, kc, kr, kt, kd, km, ksg};
  }
  Coefficients c;
  c.ka = KvColorAt(node, ka, kaPattern);
  c.front = KvColorAt(node, kc, kcPattern);
  c.kr = KvColorAt(node, kr, krPattern);
  c.kt = KvColorAt(node, kt, ktPattern);
  c.kd = KvScalarAt(node, kd, kdPattern);
  c.km = light ? KvScalarAt(node, km, kmPattern) : km;
  c.ksg = light ? KvScalarAt(node, ksg, ksgPattern) : ksg;
  return c;
}

KvVector3 KvStandardMaterial::NextBlurred(const KvVector3 &axis) {
  standardSequenceCount++;
  return KvSingleBlurredDirection(standardSequence, standardPoint, axis, kb / (1.0 + kb));
}

long &KvStandardMaterial::DrawState() { return KvStandardDrawState; }

KvStandardMaterialFactory::~KvStandardMaterialFactory() {}

KvMaterial *KvStandardMaterialFactory::Create(const KvArgList &args) {
  KvMaterialParameterWalk walk(scene, args, "KvStandardMaterialFactory::Create()");
  if (walk.Refused())
    return nullptr;
  KvStandardMaterial *m = new KvStandardMaterial(scene);
  while (walk.Next()) {
    if (KvReadSurfaceParameter(walk, m) || KvReadStandardModelParameter(walk, m))
      continue;
    if (walk.Is("kc")) {
      walk.ColorOrPattern([m](auto v) { m->SetKc(v); });
    } else if (walk.Is("ksg")) {
      // The highlight gain is defined for ksg in [0, 1].
      walk.ScalarOrPatternIn(0.0, 1.0, [m](auto v) { m->SetKsg(v); });
    } else {
      walk.Unknown();
    }
  }
  return m;
}

KV_FACTORY_MAKER(KvStandardMaterialFactory, KvMaterialFactory)
