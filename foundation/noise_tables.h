// Internal to the noise and turbulence sources: the tables loaded from
// "noise.dat", laid out for the lattice walks, and the scalar value-noise
// kernels on plain coordinates, kept inline so that the fractal sums
// evaluate every octave without a call.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv_noise {

extern double NOISE_VALUE_TABLE[256];
// The 256 permutation entries, then the same 256 again, so that P[i + 1]
// is P[(i + 1) & 255] for every i in 0..255 and P[a + i + 1] is
// P[a + ((i + 1) & 255)] for a and i in 0..255.
extern int32_t NOISE_PERMUTATION_TABLE[512];
// NOISE_VALUE_TABLE[NOISE_PERMUTATION_TABLE[k]] for k in 0..511: the last
// step of a walk and its value in one lookup, and the values of a cell's
// two corners along the last axis side by side.
extern double NOISE_PERMUTED_VALUES[512];
extern double NOISE_OFFSET_2D[2];
extern double NOISE_OFFSET_3D[3];
extern double NOISE_OFFSET_4D[4];
// 256 affine transforms, row by row, translation in the fourth column.
extern double NOISE_OCTAVE_TRANSFORMS[256][4][4];
// The same transforms laid out for the octave step: the first two rows
// column by column (m00 m10, m01 m11, m02 m12, m03 m13), then the third row.
extern double NOISE_OCTAVE_STEPS[256][12];

// Two doubles handled together; every operation is the scalar one on each
// lane, so a pair computes exactly what two scalar expressions would.
typedef double Pair __attribute__((vector_size(16)));

inline Pair LoadPair(const double *at) {
  Pair v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// Splits a coordinate into its cell index (reduced modulo 256) and the
// smoothed weight of its fraction.  The cell is the truncation toward zero,
// one lower for negative coordinates, so a negative integer falls in the
// cell below with fraction 1.  Huge or non-finite coordinates are brought
// into range first so that the integer conversion is always defined.
inline void Cell(double c, int &index, double &weight) {
  if (!(std::fabs(c) < 4503599627370496.0)) {
    // Beyond 2^52 every double is an integer; reduce it exactly.
    c = std::isfinite(c) ? std::fmod(c, 256.0) : 0.0;
  }
  int64_t i = int64_t(c);
  i -= c < 0;
  double f = c - double(i);
  index = int(i & 255);
  weight = f * f * (3.0 - 2.0 * f);
}

// Cell of two coordinates at once, the same indices and weights as Cell
// gives each: within 2^31 of 0 the truncation, its correction for negative
// coordinates and the weights are taken on both lanes together.
inline void Cell2(double c0, double c1, int &index0, int &index1, double &weight0,
                  double &weight1) {
#if defined(__SSE2__)
  const __m128d c = _mm_set_pd(c1, c0);
  const __m128d magnitude = _mm_andnot_pd(_mm_set1_pd(-0.0), c);
  if (_mm_movemask_pd(_mm_cmplt_pd(magnitude, _mm_set1_pd(2147483648.0))) == 3) {
    const __m128i t = _mm_cvttpd_epi32(c);
    const __m128d negative = _mm_cmplt_pd(c, _mm_setzero_pd());
    // The whole part as a double, one lower for a negative coordinate: the
    // integer Cell converts back, exactly.
    const __m128d whole = _mm_sub_pd(_mm_cvtepi32_pd(t), _mm_and_pd(negative, _mm_set1_pd(1.0)));
    const __m128d f = _mm_sub_pd(c, whole);
    const __m128d w =
        _mm_mul_pd(_mm_mul_pd(f, f), _mm_sub_pd(_mm_set1_pd(3.0), _mm_mul_pd(_mm_set1_pd(2.0), f)));
    const __m128i lower = _mm_shuffle_epi32(_mm_castpd_si128(negative), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i index = _mm_and_si128(_mm_add_epi32(t, lower), _mm_set1_epi32(255));
    index0 = _mm_cvtsi128_si32(index);
    index1 = _mm_cvtsi128_si32(_mm_srli_si128(index, 4));
    weight0 = _mm_cvtsd_f64(w);
    weight1 = _mm_cvtsd_f64(_mm_unpackhi_pd(w, w));
    return;
  }
#endif
  Cell(c0, index0, weight0);
  Cell(c1, index1, weight1);
}

// Interpolates a + s (b - a) on both lanes.
inline Pair Lerp(double s, Pair a, Pair b) { return a + s * (b - a); }
inline double Lerp(double s, double a, double b) { return a + s * (b - a); }

// Each kernel interpolates along x, then y, z and w, the corner values of a
// cell paired along the last axis.
inline double UNoise2(double x, double y) {
  const int32_t *P = NOISE_PERMUTATION_TABLE;
  const double *V = NOISE_PERMUTED_VALUES;
  int ix, iy;
  double sx, sy;
  Cell2(x + NOISE_OFFSET_2D[0], y + NOISE_OFFSET_2D[1], ix, iy, sx, sy);
  int a = P[ix], b = P[ix + 1];
  Pair xv = Lerp(sx, LoadPair(V + a + iy), LoadPair(V + b + iy));
  return Lerp(sy, xv[0], xv[1]);
}

// The lattice walk of a 3D cell from its indices and weights.
inline double Walk3(int ix, int iy, int iz, double sx, double sy, double sz) {
  const int32_t *P = NOISE_PERMUTATION_TABLE;
  const double *V = NOISE_PERMUTED_VALUES;
  int a = P[ix], b = P[ix + 1];
  int a0 = P[a + iy], a1 = P[a + iy + 1], b0 = P[b + iy], b1 = P[b + iy + 1];
  // Lanes: the corners at z and z + 1.
  Pair x0 = Lerp(sx, LoadPair(V + a0 + iz), LoadPair(V + b0 + iz));
  Pair x1 = Lerp(sx, LoadPair(V + a1 + iz), LoadPair(V + b1 + iz));
  Pair yz = Lerp(sy, x0, x1);
  return Lerp(sz, yz[0], yz[1]);
}

inline double UNoise3(double x, double y, double z) {
  int ix, iy, iz;
  double sx, sy, sz;
  Cell2(x + NOISE_OFFSET_3D[0], y + NOISE_OFFSET_3D[1], ix, iy, sx, sy);
  Cell(z + NOISE_OFFSET_3D[2], iz, sz);
  return Walk3(ix, iy, iz, sx, sy, sz);
}

inline double UNoise4(double x, double y, double z, double w) {
  const int32_t *P = NOISE_PERMUTATION_TABLE;
  const double *V = NOISE_PERMUTED_VALUES;
  int ix, iy, iz, iw;
  double sx, sy, sz, sw;
  Cell2(x + NOISE_OFFSET_4D[0], y + NOISE_OFFSET_4D[1], ix, iy, sx, sy);
  Cell2(z + NOISE_OFFSET_4D[2], w + NOISE_OFFSET_4D[3], iz, iw, sz, sw);
  int a = P[ix], b = P[ix + 1];
  // Lanes: the corners at w and w + 1; index [dz] of the y-interpolated
  // values.
  Pair zv[2];
  for (int dz = 0; dz < 2; ++dz) {
    Pair yv[2];
    for (int dy = 0; dy < 2; ++dy) {
      int lo = P[P[a + iy + dy] + iz + dz], hi = P[P[b + iy + dy] + iz + dz];
      yv[dy] = Lerp(sx, LoadPair(V + lo + iw), LoadPair(V + hi + iw));
    }
    zv[dz] = Lerp(sy, yv[0], yv[1]);
  }
  Pair wv = Lerp(sz, zv[0], zv[1]);
  return Lerp(sw, wv[0], wv[1]);
}

inline double Noise3(double x, double y, double z) { return 2.0 * UNoise3(x, y, z) - 1.0; }

// Unsigned or signed noise at (x, y, z).
template <bool Signed>
inline double Scalar3(double x, double y, double z) {
  double u = UNoise3(x, y, z);
  return Signed ? 2.0 * u - 1.0 : u;
}

// The vector noise at r: one noise per component at a rearranged point,
// (x, y, z), (-y, z, -x) and (-z, -x, y), the nine cells taken in pairs.
template <bool Signed>
inline void Vector3(const double r[3], double n[3]) {
  const double *o = NOISE_OFFSET_3D;
  int i[9];
  double s[9];
  Cell2(r[0] + o[0], r[1] + o[1], i[0], i[1], s[0], s[1]);
  Cell2(-r[1] + o[0], r[2] + o[1], i[3], i[4], s[3], s[4]);
  Cell2(-r[2] + o[0], -r[0] + o[1], i[6], i[7], s[6], s[7]);
  Cell2(r[2] + o[2], -r[0] + o[2], i[2], i[5], s[2], s[5]);
  Cell(r[1] + o[2], i[8], s[8]);
  for (int c = 0; c < 3; ++c) {
    double u = Walk3(i[3 * c], i[3 * c + 1], i[3 * c + 2], s[3 * c], s[3 * c + 1], s[3 * c + 2]);
    n[c] = Signed ? 2.0 * u - 1.0 : u;
  }
}

// The point p displaced by the variation times the vector noise at p moved
// by 0.5 on every axis; p itself when the variation is 0.
template <bool Signed>
inline void Displaced3(const double p[3], double variation, double q[3]) {
  q[0] = p[0];
  q[1] = p[1];
  q[2] = p[2];
  if (variation == 0)
    return;
  double h[3] = {p[0] + 0.5, p[1] + 0.5, p[2] + 0.5}, d[3];
  Vector3<Signed>(h, d);
  for (int c = 0; c < 3; ++c)
    q[c] += variation * d[c];
}

// Varied noise: the noise at the displaced point, scalar and vector.
template <bool Signed>
inline double VariedScalar3(const double p[3], double variation) {
  double q[3];
  Displaced3<Signed>(p, variation, q);
  return Scalar3<Signed>(q[0], q[1], q[2]);
}

template <bool Signed>
inline void VariedVector3(const double p[3], double variation, double n[3]) {
  double q[3];
  Displaced3<Signed>(p, variation, q);
  Vector3<Signed>(q, n);
}

// Transform k of the point q (upper three rows of the affine matrix), each
// row summed left to right.
inline void OctaveTransform(int k, const double q[3], double r[3]) {
  const double *m = NOISE_OCTAVE_STEPS[k];
  Pair r01 = LoadPair(m) * q[0] + LoadPair(m + 2) * q[1] + LoadPair(m + 4) * q[2] + LoadPair(m + 6);
  r[0] = r01[0];
  r[1] = r01[1];
  r[2] = m[8] * q[0] + m[9] * q[1] + m[10] * q[2] + m[11];
}

}  // namespace kv_noise
