// "halo" interior: glow growing with a power of the length travelled inside.
//   "kc"        vector3  (1, 1, 1)  glow colour
//   "ke"        float    2.0        exponent of the relative length
//   "distance"  float    1.0        length at which the added light equals kc
#include "interiors/halo.h"

#include <cmath>

#include "interiors/interior_params.h"
#include "scene/registry.h"

KvHaloInterior::KvHaloInterior(KvScene *scene)
    : KvInterior(scene), kc(1.0, 1.0, 1.0), ke(2.0), distance(1.0) {}

// x raised to e; an integral exponent is applied by repeated multiplication.
static double Power(double x, double e) {
  if (e == std::floor(e) && std::fabs(e) <= 64.0) {
    long n = static_cast<long>(std::fabs(e));
    double r = 1.0;
    for (long i = 0; i < n; i++)
      r *= x;
    return e < 0.0 ? 1.0 / r : r;
  }
  return std::pow(x, e);
}

KvVector3 &KvHaloInterior::Volume(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                                  long) {
  double length = (to - from).Length();
  // A zero distance would add an infinite glow: the halo then adds only
  // what an exponent of 0 gives over any length.
  double g = distance != 0.0 ? Power(length / distance, ke) : (ke == 0.0 ? 1.0 : 0.0);
  out = KvVector3(in.x + kc.x * g, in.y + kc.y * g, in.z + kc.z * g);
  return out;
}

KvVector3 &KvHaloInterior::Shadow(KvVector3, KvVector3, KvVector3 in, KvVector3 &out, long) {
  out = in;
  return out;
}

KvInterior *KvHaloInteriorFactory::Create(const KvArgList &args) {
  KvInteriorParams p(scene, args, "KvHaloInteriorFactory::Create()");
  if (p.Refused())
    return nullptr;
  KvHaloInterior *halo = new KvHaloInterior(scene);
  while (p.Next()) {
    if (p.Is("kc")) {
      if (p.Take(KV_ARG_VECTOR3))
        halo->SetKc(p.Vector3(1));
      else
        p.WrongType();
    } else if (p.Is("ke")) {
      if (p.Take(KV_ARG_FLOAT))
        halo->SetKe(p.Float(1));
      else
        p.WrongType();
    } else if (p.Is("distance")) {
      if (p.Take(KV_ARG_FLOAT))
        halo->SetDistance(p.Float(1));
      else
        p.WrongType();
    } else {
      p.Unknown();
    }
  }
  return halo;
}

KV_FACTORY_MAKER(KvHaloInteriorFactory, KvInteriorFactory)
