// "standard" interior: Beer-Lambert absorption along the segment.
//   "kaf"        vector3                 (0.01, 0.01, 0.01)  absorption per unit length
//   "shadowing"  float                   1.0                 weight of the absorption in shadows
//   "visibility" int [int, ignored]      0                   path depth from which Volume absorbs
#include "interiors/standard.h"

#include <cmath>

#include "interiors/interior_params.h"
#include "scene/registry.h"
#include "scene/scene.h"

KvStandardInterior::KvStandardInterior(KvScene *scene)
    : KvInterior(scene), kaf(0.01, 0.01, 0.01), visibility(0), shadowing(1.0) {}

// Fraction of each channel that crosses the segment.
static KvVector3 Transmittance(const KvVector3 &kaf, const KvVector3 &from, const KvVector3 &to) {
  double length = (from - to).Length();
  return KvVector3(std::exp(-kaf.x * length), std::exp(-kaf.y * length), std::exp(-kaf.z * length));
}

KvVector3 &KvStandardInterior::Volume(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                                      long channel) {
  if (scene && scene->PathDepth(channel) < visibility) {
    out = in;
    return out;
  }
  KvVector3 t = Transmittance(kaf, from, to);
  out = KvVector3(in.x * t.x, in.y * t.y, in.z * t.z);
  return out;
}

KvVector3 &KvStandardInterior::Shadow(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                                      long) {
  if (shadowing == 0.0) {
    out = in;
    return out;
  }
  KvVector3 t = Transmittance(kaf, from, to);
  double keep = 1.0 - shadowing;
  out = KvVector3(in.x * t.x * shadowing + in.x * keep, in.y * t.y * shadowing + in.y * keep,
                  in.z * t.z * shadowing + in.z * keep);
  return out;
}

KvInterior *KvStandardInteriorFactory::Create(const KvArgList &args) {
  KvInteriorParams p(scene, args, "KvStandardInteriorFactory::Create()");
  if (p.Refused())
    return nullptr;
  KvStandardInterior *interior = new KvStandardInterior(scene);
  while (p.Next()) {
    if (p.Is("kaf")) {
      if (p.Take(KV_ARG_VECTOR3))
        interior->SetKaf(p.Vector3(1));
      else
        p.WrongType();
    } else if (p.Is("shadowing")) {
      if (p.Take(KV_ARG_FLOAT))
        interior->SetShadow(p.Float(1));
      else
        p.WrongType();
    } else if (p.Is("visibility")) {
      if (p.Has(1, KV_ARG_INT)) {
        interior->SetVisibility(p.Int(1));
        // A second int after the value belongs to the parameter and is ignored.
        p.Accept(p.Has(2, KV_ARG_INT) ? 2 : 1);
      } else {
        p.WrongType();
      }
    } else {
      p.Unknown();
    }
  }
  return interior;
}

KV_FACTORY_MAKER(KvStandardInteriorFactory, KvInteriorFactory)
