// KvRay: a ray of the scene, with the accelerator element it leaves from.
#pragma once

#include <emmintrin.h>

#include <cmath>

#include "foundation/vector.h"

class KvRay {
 public:
  KvVector3 origin;
  // KvScene::Trace normalises it in place; (0, 1, 0) in a new ray.
  KvVector3 direction{0.0, 1.0, 0.0};
  // The accelerator element (a KvObject or a KvMetaObject) the ray leaves
  // from; the accelerator skips it so a continued ray does not hit the same
  // element again at distance 0.  Null for a fresh ray.
  void *lastHit = nullptr;

  KvRay() = default;
  KvRay(const KvVector3 &o, const KvVector3 &d, void *from = nullptr)
      : origin(o), direction(d), lastHit(from) {}
};

// The normalisation KvScene::Trace gives a ray before its query: a
// direction whose squared length is not exactly 1 is divided by its length
// and the bounds are multiplied by it, so that they keep marking the same
// points.  x and y are divided as a pair (each lane is the IEEE quotient)
// and stored as one: the accelerator reads them back as a 16-byte pair,
// which two separate 8-byte stores would not forward to.
// A squared length of exactly 1 goes through the same steps without a jump
// (whether it is 1 is a coin toss from ray to ray): its square root is 1,
// and dividing or multiplying by 1 gives every value back in the same bits.
inline void KvNormalizeRayFrom(KvVector3 &d, double x, double y, double z, double &tmin,
                               double &tmax) {
  const double sq = x * x + y * y + z * z;
  const double len = std::sqrt(sq);
  const __m128d xy = _mm_div_pd(_mm_set_pd(y, x), _mm_set1_pd(len));
  const double zn = z / len;
  _mm_storeu_pd(&d.x, xy);
  d.z = zn;
  tmin *= len;
  tmax *= len;
}

inline void KvNormalizeRay(KvVector3 &d, double &tmin, double &tmax) {
  KvNormalizeRayFrom(d, d.x, d.y, d.z, tmin, tmax);
}

// KvNormalizeRay for a ray its caller has just copied: the direction's
// components are read one at a time.  A copy in 16-byte pieces does not
// line up with the direction (it starts 24 bytes into the ray), and a read
// of x and y as a pair would wait for those stores to reach the cache
// instead of taking their values.  The same operations on the same values.
inline void KvNormalizeCopiedRay(KvVector3 &d, double &tmin, double &tmax) {
  __m128d vx = _mm_load_sd(&d.x), vy = _mm_load_sd(&d.y);
  // Kept as two loads (adjacent ones would be joined into one).
  asm("" : "+x"(vx), "+x"(vy));
  KvNormalizeRayFrom(d, _mm_cvtsd_f64(vx), _mm_cvtsd_f64(vy), d.z, tmin, tmax);
}

// A light's sample at a point: the point is at the light, and gets nothing,
// only when their squared distance is below 1e-300 (a distance below
// 1e-150), where the way from one to the other is lost.  Nearer than any
// scene's own lengths, so a scene modelled in small units is lit as in
// large ones.
inline bool KvAtLight(double squaredDistance) { return !(squaredDistance >= 1e-300); }

// The bounds of a shadow ray of length dist (a distance not at the light):
// it ignores surfaces within tmin of its start and stops tmax short of its
// end, 1e-6 and 0.001 of a ray of length 1 or more, and 1e-6 and 1e-3 of
// its length for a shorter one, so that a small scene's shadows keep to
// its size.
inline double KvShadowStart(double dist) { return dist < 1.0 ? 1e-6 * dist : 1e-6; }
// The gap left before the point by a ray whose length near the point is
// `length`: 0.001, and 1e-3 of a length below 1.
inline double KvShadowGap(double length) { return length < 1.0 ? 1e-3 * length : 0.001; }
inline double KvShadowEnd(double dist) { return dist - KvShadowGap(dist); }

// A shadow ray from a light's position `start` towards a point, worked out
// ahead of its trace: dist is |point - start|; when the point is not at the
// light (KvAtLight of dist^2), direction, tmin and tmax are
// (point - start) * (1 / dist) and the bounds KvShadowStart and
// KvShadowEnd as KvNormalizeRay takes them (the direction first: read as a
// pair, it sits in one 16-byte piece of a copy).
struct KvShadowRayAhead {
  KvVector3 direction;
  double dist = 0.0, tmin = 0.0, tmax = 0.0;
};

// Fills `ahead` from the unit vector u = (point - start) * (1 / dist) that
// the caller has (KvVector3::NormalizeBy(dist) gives it) and dist.
inline void KvShadowRayAheadOf(const KvVector3 &u, double dist, KvShadowRayAhead &ahead) {
  ahead.dist = dist;
  if (!KvAtLight(dist * dist)) {
    ahead.direction = u;
    ahead.tmin = KvShadowStart(dist);
    ahead.tmax = KvShadowEnd(dist);
    KvNormalizeRay(ahead.direction, ahead.tmin, ahead.tmax);
  }
}
