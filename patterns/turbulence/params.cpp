// Readers of the parameters the turbulence pattern factories share.
#include "patterns/turbulence/params.h"

KvTurbulenceBuild::KvTurbulenceBuild(KvPattern &pattern_, KvTurbulenceScheme &scheme_)
    : pattern(pattern_),
      scheme(scheme_),
      amount(0.0),
      frequency(1.0),
      omega(scheme_.omega),
      omega2(0.0),
      lambda(scheme_.lambda),
      octaves(scheme_.octaves) {}

namespace {

// Marks a ramp given when a form added at least one key to it.
void MarkIfGrown(long before, long after, unsigned char &given) {
  if (after > before)
    given = 1;
}

}  // namespace

bool KvReadTurbulenceColor(KvPatternParams &p, KvTurbulenceBuild &b) {
  long before = b.scheme.color.count;
  if (!p.Ramp(b.scheme.color))
    return false;
  MarkIfGrown(before, b.scheme.color.count, b.scheme.colorGiven);
  return true;
}

bool KvReadTurbulenceValue(KvPatternParams &p, KvTurbulenceBuild &b) {
  long before = b.scheme.value.count;
  if (!p.Ramp(b.scheme.value))
    return false;
  MarkIfGrown(before, b.scheme.value.count, b.scheme.valueGiven);
  return true;
}

bool KvReadTurbulenceDepth(KvPatternParams &p, KvTurbulenceBuild &b) {
  long before = b.scheme.depth.count;
  if (!p.DepthRamp(b.scheme.depth, b.scheme.depthAmount))
    return false;
  MarkIfGrown(before, b.scheme.depth.count, b.scheme.depthGiven);
  return true;
}

bool KvReadTurbulenceScale(KvPatternParams &p, KvTurbulenceBuild &b) {
  return p.Number(b.scheme.scale);
}

bool KvReadTurbulenceAmount(KvPatternParams &p, KvTurbulenceBuild &b) { return p.Number(b.amount); }

bool KvReadTurbulenceFrequency(KvPatternParams &p, KvTurbulenceBuild &b) {
  return p.Number(b.frequency);
}

bool KvReadTurbulenceOmega(KvPatternParams &p, KvTurbulenceBuild &b) { return p.Number(b.omega); }

bool KvReadTurbulenceOmegaPair(KvPatternParams &p, KvTurbulenceBuild &b) {
  if (p.Kind(1) != KV_ARG_FLOAT || p.Kind(2) != KV_ARG_FLOAT)
    return false;
  b.omega = p.Value(1).GetFloat();
  b.omega2 = p.Value(2).GetFloat();
  p.Take(2);
  return true;
}

bool KvReadTurbulenceLambda(KvPatternParams &p, KvTurbulenceBuild &b) { return p.Number(b.lambda); }

bool KvReadTurbulenceOctaves(KvPatternParams &p, KvTurbulenceBuild &b) { return p.Int(b.octaves); }
