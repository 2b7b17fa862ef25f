// The "physical" material: its coefficients, random sources and beam tree
// over the shared shading model, and its factory.
#include "materials/physical.h"

#include <climits>

#include "foundation/arg_list.h"
#include "foundation/random.h"
#include "gi/beam_tree.h"
#include "materials/material_params.h"
#include "materials/sampling.h"
#include "scene/object.h"
#include "scene/registry.h"
#include "scene/tables.h"
#include "scene/scene.h"

long KvPhysicalDrawState = 0;

namespace {

KvQuasiRandomSequence physicalSequence(2);
float physicalPoint[2] = {0.0f, 0.0f};
long physicalSequenceCount = 0;

}  // namespace

long KvPhysicalSequenceCount() { return physicalSequenceCount; }

KvPhysicalMaterial::KvPhysicalMaterial(KvScene *scene) : KvStandardModel(scene, LONG_MAX, true) {}

KvPhysicalMaterial::~KvPhysicalMaterial() { delete beamTree; }

void KvPhysicalMaterial::MakeBeamTree() {
  if (beamTree)
    return;
  KvVector3 lo(-1.0, -1.0, -1.0), hi(1.0, 1.0, 1.0);
  long n = scene ? scene->GetSceneObjectCount() : 0;
  KvObject *first = n > 0 ? scene->GetSceneObject(0) : nullptr;
  if (first) {
    first->BoundingBox(lo, hi);
    for (long i = 1; i < n; i++) {
      KvObject *o = scene->GetSceneObject(i);
      if (!o)
        continue;
      KvVector3 a, b;
      o->BoundingBox(a, b);
      lo = KvVector3(a.x < lo.x ? a.x : lo.x, a.y < lo.y ? a.y : lo.y, a.z < lo.z ? a.z : lo.z);
      hi = KvVector3(b.x > hi.x ? b.x : hi.x, b.y > hi.y ? b.y : hi.y, b.z > hi.z ? b.z : hi.z);
    }
  }
  const KvVector3 pad(1e-6, 1e-6, 1e-6);
  beamTree = new KvBeamTree(lo - pad, hi + pad, 20, KvFinestObjectRadius(scene));
}

KvStandardModel::Coefficients KvPhysicalMaterial::At(const KvNode &node, Use use) const {
  Coefficients c;
  if (use == Use::kReact) {
    c.kd = KvScalarAt(node, kd, kdPattern);
    c.kr = c.front = KvColorAt(node, kr, krPattern);
    c.kt = KvColorAt(node, kt, ktPattern);
    return c;
  }
  c.ka = KvColorAt(node, ka, kaPattern);
  c.kr = c.front = KvColorAt(node, kr, krPattern);
  c.kt = KvColorAt(node, kt, ktPattern);
  c.kd = KvScalarAt(node, kd, kdPattern);
  c.km = use == Use::kLight ? KvScalarAt(node, km, kmPattern) : km;
  return c;
}

KvVector3 KvPhysicalMaterial::NextBlurred(const KvVector3 &axis) {
  physicalSequenceCount++;
  return KvSingleBlurredDirection(physicalSequence, physicalPoint, axis, kb / (1.0 + kb));
}

long &KvPhysicalMaterial::DrawState() { return KvPhysicalDrawState; }

KvPhysicalMaterialFactory::~KvPhysicalMaterialFactory() {}

KvMaterial *KvPhysicalMaterialFactory::Create(const KvArgList &args) {
  KvMaterialParameterWalk walk(scene, args, "KvPhysicalMaterialFactory::Create()");
  if (walk.Refused())
    return nullptr;
  KvPhysicalMaterial *m = new KvPhysicalMaterial(scene);
  while (walk.Next()) {
    if (walk.Is("visibility")) {
      // One depth; a second int is taken and ignored.
      long v, ignored = 0;
      if (walk.Int(v, ignored))
        m->SetVisibility(v);
    } else if (!KvReadSurfaceParameter(walk, m) && !KvReadStandardModelParameter(walk, m)) {
      walk.Unknown();
    }
  }
  return m;
}

KV_FACTORY_MAKER(KvPhysicalMaterialFactory, KvMaterialFactory)
