// Functions the material types share: colour reductions, the cosine and
// blurred direction draws, and the shading steps every refracting or
// scattering material repeats (coefficient-or-pattern evaluation, media
// lookup on the transmission stack, refraction with total internal
// reflection, Fresnel weights with floors, sending a photon on).
#ifndef VADODURIV_MATERIALS_SAMPLING_H
#define VADODURIV_MATERIALS_SAMPLING_H

#include <cmath>
#include <limits>

#include "foundation/transform.h"
#include "foundation/vector.h"

class KvMaterial;
class KvNode;
class KvPattern;
class KvQuasiRandomSequence;
class KvScene;

// Inline: every light sample of every shading point uses them.
// (x + y + z) / 3.
inline double KvMeanComponent(const KvVector3 &c) { return (c.x + c.y + c.z) / 3.0; }
// KvMeanComponent(c) != 0.0 without the division: a third of the sum
// rounds to zero exactly when the sum is a zero or the least subnormal (a
// third of which rounds to the even zero); a NaN sum is nonzero either way.
inline bool KvMeanIsNonZero(const KvVector3 &c) {
  return !(std::fabs(c.x + c.y + c.z) <= std::numeric_limits<double>::denorm_min());
}
// The component of largest magnitude, with its sign; ties go to x, then y.
inline double KvLargestComponent(const KvVector3 &c) {
  double ax = std::fabs(c.x), ay = std::fabs(c.y), az = std::fabs(c.z);
  if (ax >= ay)
    return ax >= az ? c.x : c.z;
  return ay >= az ? c.y : c.z;
}
// Product per component.
inline KvVector3 KvMul(const KvVector3 &a, const KvVector3 &b) {
  return KvVector3(a.x * b.x, a.y * b.y, a.z * b.z);
}

// Cosine-weighted unit direction about +z from two draws (u1, then u2) of
// the caller's uniform-generator state word.
KvVector3 &KvCosineDirection(long &state, KvVector3 &direction);
// The cosine direction turned about the unit axis n.
KvVector3 KvCosineDirectionAbout(long &state, const KvVector3 &n);

// Blurred direction about the axis that m turns +z onto: cos t = u^e,
// at azimuth phi.
KvVector3 KvBlurredDirection(const KvTransform &m, double e, double phi, double u);
// One blurred direction about the unit axis a with exponent e, azimuth and
// value taken from the next point of the sequence; `last` holds the point
// used (kept when the sequence is exhausted).
KvVector3 KvSingleBlurredDirection(KvQuasiRandomSequence &sequence, float last[2],
                                   const KvVector3 &a, double e);

// A coefficient at a hit: the pattern's answer when a pattern is set (the
// value goes in as the incoming value), else the value.
// Inline for the common case without a pattern; the pattern's answer is
// asked out of line.
KvVector3 KvPatternColorAt(const KvNode &node, const KvVector3 &value, KvPattern *pattern);
double KvPatternScalarAt(const KvNode &node, double value, KvPattern *pattern);
inline KvVector3 KvColorAt(const KvNode &node, const KvVector3 &value, KvPattern *pattern) {
  return pattern ? KvPatternColorAt(node, value, pattern) : value;
}
inline double KvScalarAt(const KvNode &node, double value, KvPattern *pattern) {
  return pattern ? KvPatternScalarAt(node, value, pattern) : value;
}

// Indices of refraction before (in) and beyond (out) a surface of `self`:
// pushes self on the channel's transmission stack, reads the neighbouring
// materials' "IOR" (1.0 for none or no answer) and pops it again.
void KvMediaIndices(KvScene *scene, long channel, KvMaterial *self, double &nIn, double &nOut);
// The materials whose indices KvMediaIndices reads: the one before (in) and
// the one beyond (out) a surface of `self`, null for none.
void KvMediaAround(KvScene *scene, long channel, KvMaterial *self, KvMaterial *&in,
                   KvMaterial *&out);

// Direction refracted from d at the normal n for the relative index eta
// (n_in / n_out); both are normalised first.  On total internal reflection
// the mirror direction `mirror` is returned.
KvVector3 KvRefractDirection(const KvVector3 &d, const KvVector3 &n, double eta,
                             const KvVector3 &mirror);

// Fresnel reflectance and transmittance weights: 1 and 1 when mode is 0,
// else the Fresnel terms raised by the floors (f + (1 - f) x).
void KvFresnelWeights(long mode, const double floors[2], double nIn, double nOut,
                      const KvVector3 &d, const KvVector3 &n, const KvVector3 &t, double &fr,
                      double &ft);

// The light a shadow ray carries through a surface of opaqueness s: all of
// it at s = 0; the share 1 - s without `transmission`; otherwise that share
// plus s times the light filtered through kt (the pattern's answer when
// set) with the falloff (ior - 1) c^2 + exp((1 - ior)(1 - |c|)) of the
// crossing cosine c.  A black kt lets nothing through.
KvVector3 &KvFilterShadow(const KvNode &node, const KvVector3 &in, KvVector3 &out, double s,
                          unsigned char transmission, const KvVector3 &kt, KvPattern *ktPattern,
                          double ior);
// Whether KvFilterShadow with these parameters reads the hit record: only
// past its early answers, where the light is filtered through kt.
inline bool KvFilterShadowReadsHit(double s, unsigned char transmission, const KvVector3 &kt,
                                   const KvPattern *ktPattern) {
  return !(s == 0.0) && transmission != 0 && (ktPattern || KvMeanComponent(kt) != 0.0);
}

// Traces a photon from `origin` along `direction` (the ray leaves from
// `primitive`) and hands it, with the given flag and colour, to the hit.
void KvSendPhoton(KvScene *scene, const KvVector3 &origin, const KvVector3 &direction,
                  void *primitive, long flag, const KvVector3 &color, long channel);

// The radiosity minimum reuse distance clamped to [0.001, 0.01]: how far
// an irradiance-cache look-up moves back towards the viewer.
double KvClampedReuseDistance(KvScene *scene);

// rand() scaled to [0, 1] and to [0, 1).
double KvRandClosed();
double KvRandOpen();

#endif
