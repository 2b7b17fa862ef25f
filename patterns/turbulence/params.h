// The parameters the turbulence pattern factories share, as entries of a
// factory's KvPatternParam table over the build record KvTurbulenceBuild:
//   "color"                 colour ramp forms                  keys of the colour ramp
//   "value"                 ramp forms                         keys of the value ramp
//   "depth"                 ramp forms, or one float           depth keys, or the depth amount
//   "scale"                 float                              scale
//   "turbulence.amount"     float                              amount
//   "turbulence.frequency"  float                              frequency
//   "turbulence.omega"      float (two floats: the pair form)  omega (first, second omega)
//   "turbulence.lambda"     float                              lambda
//   "turbulence.octaves"    int                                octaves
// Ramp keys, the scale and the depth amount go into the pattern at once; the
// turbulence values are collected in the record and the factory stores them
// after the walk.  A factory lists the entries its class takes, with its own
// in between, and never reads a value with an unchecked getter:
//   static const KvPatternParam<KvTurbulenceBuild> kParams[] = {
//       kTurbulenceColor, kTurbulenceValue, kTurbulenceDepth, kTurbulenceScale,
//       kTurbulenceOmega, kTurbulenceLambda, kTurbulenceOctaves};
//   return KvCreateFractalPattern<KvMarblePattern>(scene, args, location, kParams);
#ifndef VADODURIV_PATTERNS_TURBULENCE_PARAMS_H
#define VADODURIV_PATTERNS_TURBULENCE_PARAMS_H

#include "patterns/framework/pattern.h"
#include "patterns/framework/pattern_params.h"
#include "patterns/turbulence/scheme.h"

// The state of one Create: the new pattern, its scheme block and the
// turbulence values collected so far.
struct KvTurbulenceBuild {
  // Omega, lambda and octaves start at the block's; amount, frequency and
  // the second omega at 0, 1 and 0 until the factory sets its class's.
  KvTurbulenceBuild(KvPattern &pattern, KvTurbulenceScheme &scheme);

  // The pattern as its own class, for the readers of a class's parameters.
  template <class P>
  P &As() const {
    return static_cast<P &>(pattern);
  }

  KvPattern &pattern;
  KvTurbulenceScheme &scheme;
  double amount;
  double frequency;
  double omega;
  double omega2;
  double lambda;
  long octaves;
};

typedef KvPatternParam<KvTurbulenceBuild> KvTurbulenceParam;

// The Create of a pattern class P whose turbulence is the fractal sum alone:
// the table walked over a record that starts from the new pattern's scheme,
// then omega, lambda and octaves stored with SetTurbulence.
template <class P, size_t N>
KvPattern *KvCreateFractalPattern(KvScene *scene, const KvArgList &args, const char *location,
                                  const KvTurbulenceParam (&table)[N]) {
  KvPatternParams params(scene, args, location);
  if (params.Refused())
    return nullptr;
  P *pattern = new P(scene);
  KvTurbulenceBuild build(*pattern, pattern->scheme);
  params.Walk(build, table);
  pattern->SetTurbulence(build.omega, build.lambda, build.octaves);
  return pattern;
}

// The Create of a pattern class P whose turbulence has an amount and a
// frequency: the table walked over a record that starts from the new
// pattern's own values, which are then stored with SetTurbulence.
template <class P, size_t N>
KvPattern *KvCreateTurbulentPattern(KvScene *scene, const KvArgList &args, const char *location,
                                    const KvTurbulenceParam (&table)[N]) {
  KvPatternParams params(scene, args, location);
  if (params.Refused())
    return nullptr;
  P *pattern = new P(scene);
  KvTurbulenceBuild build(*pattern, pattern->scheme);
  build.amount = pattern->amount;
  build.frequency = pattern->frequency;
  params.Walk(build, table);
  pattern->SetTurbulence(build.amount, build.frequency, build.omega, build.lambda, build.octaves);
  return pattern;
}

bool KvReadTurbulenceColor(KvPatternParams &p, KvTurbulenceBuild &b);
bool KvReadTurbulenceValue(KvPatternParams &p, KvTurbulenceBuild &b);
bool KvReadTurbulenceDepth(KvPatternParams &p, KvTurbulenceBuild &b);
bool KvReadTurbulenceScale(KvPatternParams &p, KvTurbulenceBuild &b);
bool KvReadTurbulenceAmount(KvPatternParams &p, KvTurbulenceBuild &b);
bool KvReadTurbulenceFrequency(KvPatternParams &p, KvTurbulenceBuild &b);
bool KvReadTurbulenceOmega(KvPatternParams &p, KvTurbulenceBuild &b);
bool KvReadTurbulenceOmegaPair(KvPatternParams &p, KvTurbulenceBuild &b);
bool KvReadTurbulenceLambda(KvPatternParams &p, KvTurbulenceBuild &b);
bool KvReadTurbulenceOctaves(KvPatternParams &p, KvTurbulenceBuild &b);

inline constexpr KvTurbulenceParam kTurbulenceColor = {"color", &KvReadTurbulenceColor};
inline constexpr KvTurbulenceParam kTurbulenceValue = {"value", &KvReadTurbulenceValue};
inline constexpr KvTurbulenceParam kTurbulenceDepth = {"depth", &KvReadTurbulenceDepth};
inline constexpr KvTurbulenceParam kTurbulenceScale = {"scale", &KvReadTurbulenceScale};
inline constexpr KvTurbulenceParam kTurbulenceAmount = {"turbulence.amount",
                                                        &KvReadTurbulenceAmount};
inline constexpr KvTurbulenceParam kTurbulenceFrequency = {"turbulence.frequency",
                                                           &KvReadTurbulenceFrequency};
inline constexpr KvTurbulenceParam kTurbulenceOmega = {"turbulence.omega", &KvReadTurbulenceOmega};
// Two floats: the first and the second omega.
inline constexpr KvTurbulenceParam kTurbulenceOmegaPair = {"turbulence.omega",
                                                           &KvReadTurbulenceOmegaPair};
inline constexpr KvTurbulenceParam kTurbulenceLambda = {"turbulence.lambda",
                                                        &KvReadTurbulenceLambda};
inline constexpr KvTurbulenceParam kTurbulenceOctaves = {"turbulence.octaves",
                                                         &KvReadTurbulenceOctaves};

#endif
