// The frame the ramp-mapped cellular patterns ("polarcrackle", "scales",
// "shingles" and the quilted pattern) share.  A member reduces a hit to a
// scalar t and, for its two Evaluate forms, a modulation factor f; the frame
// maps t through the flagged value, colour and depth ramps of the turbulence
// scheme (a ramp without keys stands for t) and multiplies by f:
//   value   = in x V(t) x f
//   colour  = in x C(t) x f
//   point   = hit point + unit normal x D(t) x depth amount x f
// The member holds the scheme block as `scheme` and the turbulence amount
// and frequency beside it; its factory walks the shared turbulence entries
// over the KvTurbulenceBuild record.
#ifndef VADODURIV_PATTERNS_CELLULAR_FRAME_H
#define VADODURIV_PATTERNS_CELLULAR_FRAME_H

#include <cmath>

#include "patterns/framework/pattern_params.h"
#include "patterns/turbulence/params.h"
#include "patterns/turbulence/scheme.h"

// The lattice cell of a coordinate: truncated toward zero, less one when the
// coordinate is negative, so -1.0 falls in cell -2.
// Held as a double: no integer conversion, so a coordinate of any size
// has a cell (NaN gives NaN).
// (-0.0 gives +0.0, so equal cells hash alike.)
inline double KvCellOf(double c) { return std::trunc(c) + (c < 0.0 ? -1.0 : 0.0); }
// A whole lattice coordinate of any size modulo 256, in 0..255 (0 for a
// non-finite one), for the table lookups that hash cells.
int KvCellByte(double c);

// The variation and irregularity cap: the value when below 1.0, else 1.0
// (also for NaN).
inline double KvCapAtOne(double v) { return v < 1.0 ? v : 1.0; }

// The octave limit of the hit's channel footprint (scales, quilted).
double KvCellularOctaves(const KvPattern &pattern, const KvTurbulenceScheme &scheme,
                         const KvNode &node);

// The hit's surface coordinates: through the object's texture mapping when
// the object is a surface, the hit's own u and v otherwise.
void KvSurfaceCoordinates(const KvNode &node, double &tu, double &tv);

// The unit shading normal (a zero normal unchanged).
KvVector3 KvUnitNormal(const KvVector3 &n);

// The per-cell modulation of shingles and quilted: the cell noise n,
// roughened by the signed turbulence of the distorted point, between
// 1 - variation and 1.
double KvCellModulation(double variation, const KvVector3 &corner, const KvVector3 &point);

// The three results from t and f.
double &KvCellularValue(const KvTurbulenceScheme &scheme, double t, double f, double in,
                        double &out);
KvVector3 &KvCellularColor(const KvTurbulenceScheme &scheme, double t, double f,
                           const KvVector3 &in, KvVector3 &out);
KvVector3 &KvCellularDisplace(const KvTurbulenceScheme &scheme, const KvNode &node, double t,
                              double f, KvVector3 &out);

// A member's reduction of a hit: t and the factor f.
struct KvCellularHit {
  double t;
  double f;
};

// The pattern operations of a member that reduces a hit with
// `KvCellularHit Reduce(const KvNode &, bool displace)` (displace: the point
// Displace uses, and no modulation).
#define KV_CELLULAR_OPERATIONS                                                     \
  double &Evaluate(const KvNode &node, double in, double &out) override {          \
    KvCellularHit h = Reduce(node, false);                                         \
    return KvCellularValue(scheme, h.t, h.f, in, out);                             \
  }                                                                                \
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override { \
    KvCellularHit h = Reduce(node, false);                                         \
    return KvCellularColor(scheme, h.t, h.f, in, out);                             \
  }                                                                                \
  KvVector3 &Displace(const KvNode &node, KvVector3 &out) override {               \
    KvCellularHit h = Reduce(node, true);                                          \
    return KvCellularDisplace(scheme, node, h.t, h.f, out);                        \
  }

// "variation" / "irregularity": one float, stored capped at 1.0.
template <class P, double P::*field>
bool KvReadCapped(KvPatternParams &p, KvTurbulenceBuild &b) {
  double v;
  if (!p.Number(v))
    return false;
  b.As<P>().*field = KvCapAtOne(v);
  return true;
}

#endif
