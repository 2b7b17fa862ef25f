// "emit" interior: emission marched in equal steps, each step scaling what
// it carries by T = exp(kaf * D / n) and adding the emitted colour weighted
// by the segment's optical length D.
//   "kaf"       float                     0.01       coefficient of the per-step factor
//   "kc"        vector3 or int (pattern)  (1, 1, 1)  emitted colour
//   "density"   float                     1.0        optical length per unit
//   "sampling"  float, truncated, >= 1    2          steps per unit
#include "interiors/emit.h"

#include <cfloat>
#include <cmath>

#include "interiors/interior_params.h"
#include "interiors/ray_march.h"
#include "scene/registry.h"

namespace {

// Holds each component within the finite doubles, so that a sum of two
// held values is never infinity minus infinity.
KvVector3 Held(const KvVector3 &v) {
  return KvVector3(std::fmax(-DBL_MAX, std::fmin(DBL_MAX, v.x)),
                   std::fmax(-DBL_MAX, std::fmin(DBL_MAX, v.y)),
                   std::fmax(-DBL_MAX, std::fmin(DBL_MAX, v.z)));
}

}  // namespace

KvEmitInterior::KvEmitInterior(KvScene *scene)
    : KvInterior(scene),
      kc(1.0, 1.0, 1.0),
      kaf(0.01),
      density(1.0),
      samples(2),
      kcPattern(nullptr) {}

KvVector3 &KvEmitInterior::Volume(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                                  long) {
  double length = (from - to).Length();
  long n = KvMarchCut(KvMarchSteps(length * static_cast<double>(samples)));
  double d = length * density;
  // The factor grows what the segment carries (a positive exponent); over a
  // long segment it is bounded so that no step overflows to infinity, which
  // would give infinite or NaN colours.
  double exponent = kaf * d;
  if (!(exponent <= KvEmitMaxExponent))
    exponent = KvEmitMaxExponent;
  double t = n > 0 ? std::exp(exponent / n) : 1.0;
  out = in;
  KvMarch(from, to, n, kcPattern != nullptr, [&](const KvNode &sample) {
    out = Held(Held(out * t) + Held(KvMediumColor(kcPattern, sample, kc) * d));
  });
  return out;
}

KvVector3 &KvEmitInterior::Shadow(KvVector3, KvVector3, KvVector3 in, KvVector3 &out, long) {
  out = in;
  return out;
}

KvInterior *KvEmitInteriorFactory::Create(const KvArgList &args) {
  KvInteriorParams p(scene, args, "KvEmitInteriorFactory::Create()");
  if (p.Refused())
    return nullptr;
  KvEmitInterior *emit = new KvEmitInterior(scene);
  while (p.Next()) {
    if (p.Is("kaf")) {
      if (p.Take(KV_ARG_FLOAT))
        emit->SetKaf(p.Float(1));
      else
        p.WrongType();
    } else if (p.Is("kc")) {
      p.ColorOrPattern([emit](auto kc) { emit->SetKc(kc); });
    } else if (p.Is("density")) {
      if (p.Take(KV_ARG_FLOAT))
        emit->SetDensity(p.Float(1));
      else
        p.WrongType();
    } else if (p.Is("sampling")) {
      // A rate that truncates below 1 is held at 1 with the warning.
      long samples;
      if (p.TakeTruncated(samples))
        emit->SetSamples(p.TruncatedAtLeast(p.Float(1), 1));
    } else {
      p.Unknown();
    }
  }
  return emit;
}

KV_FACTORY_MAKER(KvEmitInteriorFactory, KvInteriorFactory)
