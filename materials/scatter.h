// Steps shared by the materials that trace reflected and refracted rays and
// scatter photons: the number of strata of a blurred bounce, the trace of a
// ray under its path weight, the stratified bundle of blurred rays, the
// caustic codes, and the Russian roulette of a photon lobe.  The
// irradiance-cache reuse distance and the hand-on of a new photon are in
// materials/sampling.h (KvClampedReuseDistance, KvSendPhoton).
#ifndef VADODURIV_MATERIALS_SCATTER_H
#define VADODURIV_MATERIALS_SCATTER_H

#include <cmath>

#include "foundation/transform.h"
#include "foundation/vector.h"
#include "materials/sampling.h"
#include "scene/ray.h"
#include "scene/scene_functions.h"

class KvScene;

// Most strata per axis of a blurred bounce (the second value of "kb"): a
// hit traces up to its square in rays.
const long KV_MAX_BLUR_RAYS = 16;

// Strata per axis of a blurred bounce for the path weight a (the channel's
// ADC value) and `rays` strata per axis at weight 1: trunc(sqrt(a rays^2)),
// at least 1 and at most KV_MAX_BLUR_RAYS.
long KvBlurStrata(double a, long rays);

// The strata of a blurred bounce as it is traced: KvBlurStrata, or 1 once
// the camera sample or its pixel has spent its ray budget
// (scene/ray_budget.h).
long KvTracedBlurStrata(double a, long rays);

// How a ray is traced and shaded: KvTrace for the colour seen,
// KvTraceDiffuse for the light a diffuse ray gathers.
using KvTraceFunction = KvVector3 &(*)(KvScene *, KvRay &, KvVector3 &, long);

// Light seen along a ray whose path weight is w (pushed on the channel's ADC
// stack for the trace), times that weight.
KvVector3 KvWeightedTrace(KvScene *scene, KvRay &ray, const KvVector3 &w, long channel,
                          KvTraceFunction trace = KvTrace);

// The stratified bundle of a blurred bounce: n x n blurred directions
// (exponent e) about the unit axis, stratum j (outer) of the azimuth and i
// (inner) of the value u, each jittered by two rand() draws in [0, 1) taken
// in that order: phi = 2 pi w (j + x1 w) and u = 1 - w (i + x2 w) when
// `fromAxis` (strata counted from the axis), else u = w (i + x2 w), with
// w = 1 / n.  Each direction is set on the ray and handed to shade(ray),
// which returns that ray's (weighted) colour; the mean of the n^2 colours
// is returned and the ray's direction is set back to the axis.
template <class Shade>
KvVector3 KvStratifiedBundle(KvRay &ray, const KvVector3 &axis, double e, long n, bool fromAxis,
                             Shade shade) {
  KvTransform m;
  m.AlignmentTo(KvVector3(0.0, 0.0, 1.0), axis);
  KvVector3 sum;
  double step = 1.0 / n;
  for (long j = 0; j < n; j++) {
    for (long i = 0; i < n; i++) {
      double x1 = KvRandOpen();
      double x2 = KvRandOpen();
      double phi = 2.0 * M_PI * step * (j + x1 * step);
      double u = fromAxis ? 1.0 - step * (i + x2 * step) : step * (i + x2 * step);
      ray.direction = KvBlurredDirection(m, e, phi, u);
      sum += shade(ray);
    }
  }
  sum *= 1.0 / static_cast<double>(n * n);
  ray.direction = axis;
  return sum;
}

// Caustic codes, one byte per side.  Whether a code lets a specular photon
// out on its side: 0 never; 1 and 2 only for a photon straight from a light
// (path depth 0) or after a refraction or mirror bounce (flag 1); 3 and
// above always.
bool KvCausticAllows(unsigned char code, long flag, long depth);
// Whether a code asks a diffuse ray to trace a further ray on its side
// (codes 2 and 4).
bool KvCausticTraces(unsigned char code);

// The weight that keeps the photons a surface scatters from carrying more
// than arrived.  `total` sums, per colour channel, the expected shares of the
// lobes that may fire for this photon (a lobe's share is its surface factor,
// whatever its survival probability); the weight is 1 while no channel of it
// passes 1, else 1 / its largest channel, which keeps the hue.
double KvScatterWeight(const KvVector3 &total);

// Russian roulette of one photon lobe: p = min(cap x, cap), and the lobe
// survives when the caller's draw u is below p (p = 0 never survives).
bool KvRoulette(double u, double x, double cap, double &p);

#endif
