// "fog" interior: exponential fade towards the fog colour.
//   "kc"       vector3 (colour) or int (colour pattern)  (0, 0, 0), no pattern
//   "kaf"      float (all channels) or vector3           (0.01, 0.01, 0.01)
//   "density"  float or int (density pattern)            1.0, no pattern
// A pattern keeps the constant of the same parameter as its incoming value.
#include "interiors/fog.h"

#include <cmath>

#include "interiors/interior_params.h"
#include "interiors/volume_sample.h"
#include "patterns/framework/pattern.h"
#include "scene/registry.h"

KvFogInterior::KvFogInterior(KvScene *scene)
    : KvInterior(scene),
      kc(0.0, 0.0, 0.0),
      kaf(0.01, 0.01, 0.01),
      density(1.0),
      kcPattern(nullptr),
      densityPattern(nullptr) {}

KvVector3 KvFogInterior::Transmittance(const KvVector3 &from, const KvVector3 &to,
                                       const KvNode &sample) {
  double d = density;
  if (densityPattern)
    densityPattern->Evaluate(sample, density, d);
  double length = (from - to).Length() * d;
  return KvVector3(std::exp(-kaf.x * length), std::exp(-kaf.y * length), std::exp(-kaf.z * length));
}

KvVector3 &KvFogInterior::Volume(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out, long) {
  KvNode sample = KvVolumeSample(from, to);
  KvVector3 c = kc;
  if (kcPattern)
    kcPattern->Evaluate(sample, kc, c);
  KvVector3 t = Transmittance(from, to, sample);
  out = KvVector3(in.x * t.x + c.x * (1.0 - t.x), in.y * t.y + c.y * (1.0 - t.y),
                  in.z * t.z + c.z * (1.0 - t.z));
  return out;
}

KvVector3 &KvFogInterior::Shadow(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out, long) {
  KvNode sample = KvVolumeSample(from, to);
  KvVector3 t = Transmittance(from, to, sample);
  out = KvVector3(in.x * t.x, in.y * t.y, in.z * t.z);
  return out;
}

KvInterior *KvFogInteriorFactory::Create(const KvArgList &args) {
  KvInteriorParams p(scene, args, "KvFogInteriorFactory::Create()");
  if (p.Refused())
    return nullptr;
  KvFogInterior *fog = new KvFogInterior(scene);
  while (p.Next()) {
    if (p.Is("kc")) {
      p.ColorOrPattern([fog](auto kc) { fog->SetKc(kc); });
    } else if (p.Is("kaf")) {
      if (p.Take(KV_ARG_FLOAT))
        fog->SetKaf(p.Float(1));
      else if (p.Take(KV_ARG_VECTOR3))
        fog->SetKaf(p.Vector3(1));
      else
        p.WrongType();
    } else if (p.Is("density")) {
      p.ScalarOrPattern([fog](auto density) { fog->SetDensity(density); });
    } else {
      p.Unknown();
    }
  }
  return fog;
}

KV_FACTORY_MAKER(KvFogInteriorFactory, KvInteriorFactory)
