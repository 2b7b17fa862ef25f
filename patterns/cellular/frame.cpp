// The shared steps of the ramp-mapped cellular patterns.
#include "patterns/cellular/frame.h"

#include <cmath>

#include "foundation/turbulence.h"
#include "foundation/noise.h"
#include "patterns/framework/pattern.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/scene_functions.h"

int KvCellByte(double c) {
  if (!std::isfinite(c))
    return 0;
  double m = std::fmod(c, 256.0);
  if (m < 0.0)
    m += 256.0;
  return static_cast<int>(m) & 255;
}

double KvCellularOctaves(const KvPattern &pattern, const KvTurbulenceScheme &scheme,
                         const KvNode &node) {
  // A pattern made without a scene has no channels: no footprint.
  double r = pattern.scene ? KvGetPixelR(pattern.scene, node.channel) * scheme.footprint : 0.0;
  return KvTurbulenceOctaveLimit(scheme, r);
}

void KvSurfaceCoordinates(const KvNode &node, double &tu, double &tv) {
  if (node.object && node.object->IsSurface()) {
    node.object->tUVParametrize(node.u, node.v, tu, tv);
  } else {
    tu = node.u;
    tv = node.v;
  }
}

KvVector3 KvUnitNormal(const KvVector3 &n) {
  if (n.x * n.x + n.y * n.y + n.z * n.z != 0.0) {
    double len = n.Length();
    if (len != 0.0)
      return n * (1.0 / len);
  }
  return n;
}

double KvCellModulation(double variation, const KvVector3 &corner, const KvVector3 &point) {
  double n = KvNoisePoint(corner) ? UNoise(corner) : 0.0;
  double b = KvNoisePoint(point) ? Turbulence(point, 0.5, 2.0, 6.0, 1.0) : 0.0;
  double f = variation * n + (1.0 - variation) + 0.5 * variation * b;
  if (f < 1.0 - variation)
    f = 1.0 - variation;
  else if (f > 1.0)
    f = 1.0;
  return f;
}

// The turbulence scheme's uses of t count a non-finite t as 0 and take the
// flagged ramps; the factor multiplies their results.
double &KvCellularValue(const KvTurbulenceScheme &scheme, double t, double f, double in,
                        double &out) {
  KvTurbulenceValue(scheme, t, in, out);
  out *= f;
  return out;
}

KvVector3 &KvCellularColor(const KvTurbulenceScheme &scheme, double t, double f,
                           const KvVector3 &in, KvVector3 &out) {
  KvTurbulenceColor(scheme, t, in, out);
  out = out * f;
  return out;
}

KvVector3 &KvCellularDisplace(const KvTurbulenceScheme &scheme, const KvNode &node, double t,
                              double f, KvVector3 &out) {
  return KvTurbulenceDisplace(scheme, node, t, f, out);
}
