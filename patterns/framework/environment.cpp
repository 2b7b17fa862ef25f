// Directions, Fresnel factors and parameter readers of the environment
// patterns.
#include "patterns/framework/environment.h"

#include "patterns/framework/pattern_params.h"

bool KvEnvironmentTerms::ReadReflection(KvPatternParams &params) {
  return params.ColorOrPattern(reflection, reflectionPattern);
}

bool KvEnvironmentTerms::ReadRefraction(KvPatternParams &params) {
  return params.ColorOrPattern(refraction, refractionPattern);
}

bool KvEnvironmentTerms::ReadIOR(KvPatternParams &params) { return params.Number(ior); }

bool KvEnvironmentTerms::ReadFresnel(KvPatternParams &params) {
  long flag;
  double given[2];
  if (!params.IntAndNumbers(flag, given, 2))
    return false;
  // The flag keeps the int's low 8 bits: 256 is off.
  SetFresnel(static_cast<unsigned char>(flag), given[0], given[1]);
  return true;
}

void KvEnvironmentTerms::Directions(const KvVector3 &d, const KvVector3 &n, KvVector3 &r,
                                    KvVector3 &t, double &kr, double &kt) const {
  r = d - n * (2.0 * Dot(d, n));
  t = KvRefractDirection(d, n, 1.0 / ior, r);
  KvFresnelWeights(fresnel, floors, 1.0, ior, d, n, t, kr, kt);
}
