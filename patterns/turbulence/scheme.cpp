// The shared steps of the turbulence patterns: footprint factor, octave
// limit, pattern-space point and the use of t through the three ramps.
#include "patterns/turbulence/scheme.h"

#include <cmath>

#include "patterns/framework/pattern.h"
#include "scene/node.h"
#include "scene/scene_functions.h"

KvTurbulenceScheme::KvTurbulenceScheme(bool flagged_, double omega_, double lambda_, long octaves_)
    : flagged(flagged_), omega(omega_), lambda(lambda_), octaves(octaves_) {}

bool KvTurbulenceScheme::AddValue(double t, double below, double above) {
  if (!value.SetEntry(t, below, above))
    return false;
  valueGiven = 1;
  return true;
}

bool KvTurbulenceScheme::AddColor(double t, const KvVector3 &below, const KvVector3 &above) {
  if (!color.SetEntry(t, below, above))
    return false;
  colorGiven = 1;
  return true;
}

bool KvTurbulenceScheme::AddDepth(double t, double below, double above) {
  if (!depth.SetEntry(t, below, above))
    return false;
  depthGiven = 1;
  return true;
}

void KvTurbulenceInit(const KvPattern &pattern, KvTurbulenceScheme &scheme) {
  // Squared lengths of the columns of the inverse's linear part: how long
  // a world-space unit along each axis is in pattern space.
  const KvTransform *m = pattern.GetILCS();
  double smallest = 1.0;
  if (m) {
    for (int c = 0; c < 3; c++) {
      double a = (*m)(0, c), b = (*m)(1, c), d = (*m)(2, c);
      double len2 = a * a + b * b + d * d;
      if (c == 0 || len2 < smallest)
        smallest = len2;
    }
  }
  scheme.footprint = std::sqrt(smallest) / std::fabs(scheme.scale);
  scheme.logLambda = std::log(scheme.lambda);
  scheme.logLambdaOf = scheme.lambda;
}

namespace {

// A scale of 0 and similar settings make t infinite or NaN: it counts as 0.
double Finite(double t) { return std::isfinite(t) ? t : 0.0; }

}  // namespace

double &KvTurbulenceValue(const KvTurbulenceScheme &scheme, double t, double in, double &out) {
  t = Finite(t);
  double v = scheme.flagged && !scheme.valueGiven ? t : scheme.value.Get(t);
  out = v * in;
  return out;
}

KvVector3 &KvTurbulenceColor(const KvTurbulenceScheme &scheme, double t, const KvVector3 &in,
                             KvVector3 &out) {
  t = Finite(t);
  KvVector3 c(t, t, t);
  if (!scheme.flagged || scheme.colorGiven)
    scheme.color.Get(t, c);
  out = KvVector3(c.x * in.x, c.y * in.y, c.z * in.z);
  return out;
}

KvVector3 &KvTurbulenceDisplace(const KvTurbulenceScheme &scheme, const KvNode &node, double t,
                                double direction, KvVector3 &out) {
  t = Finite(t);
  double d = scheme.flagged && !scheme.depthGiven ? t : scheme.depth.Get(t);
  KvVector3 n = node.normal;
  if (n.x * n.x + n.y * n.y + n.z * n.z != 0.0) {
    double len = n.Length();
    if (len != 0.0)
      n = n * (1.0 / len);
  }
  out = node.point + (n * (direction * d)) * scheme.depthAmount;
  return out;
}
