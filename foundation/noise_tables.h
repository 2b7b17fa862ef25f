// Internal to the noise and turbulence sources: the tables loaded from
// "noise.dat", laid out for the lattice walks, and the scalar value-noise
// kernels on plain coordinates, kept inline so that the fractal sums
// evaluate every octave without a call.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The kernels are expanded in place in the octave loops, so that the table
// addresses and constants are loaded once per sum rather than once per
// octave; the operations themselves are the same.
#define KV_NOISE_INLINE inline __attribute__((always_inline))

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
// Transforms k and k + 1 side by side, for the sums that take two octaves
// at once: at 8 c + 2 j the pair (transform k, transform k + 1) of row c,
// column j.
extern double NOISE_OCTAVE_PAIRS[255][24];
// Transforms k to k + 3 side by side (each index capped at 255), for the
// sums that take four octaves at once: at 16 c + 4 j the four of row c,
// column j.
extern double NOISE_OCTAVE_QUADS[256][48];

// A lattice index: 0..256 for a cell, sums of two for the later steps of a
// walk; unsigned and pointer-wide, so that it indexes a table as it is.
typedef size_t Index;

// Permutation entry i (0..255, so the same read as unsigned).
KV_NOISE_INLINE Index Perm(Index i) { return uint32_t(NOISE_PERMUTATION_TABLE[i]); }

// Two doubles handled together; every operation is the scalar one on each
// lane, so a pair computes exactly what two scalar expressions would.
typedef double Pair __attribute__((vector_size(16)));

KV_NOISE_INLINE Pair LoadPair(const double *at) {
  Pair v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// Splits a coordinate into its cell index (reduced modulo 256) and the
// smoothed weight of its fraction.  The cell is the truncation toward zero,
// one lower for negative coordinates, so a negative integer falls in the
// cell below with fraction 1.  Huge or non-finite coordinates are brought
// into range first so that the integer conversion is always defined.
KV_NOISE_INLINE void Cell(double c, Index &index, double &weight) {
  if (!(std::fabs(c) < 4503599627370496.0)) {
    // Beyond 2^52 every double is an integer; reduce it exactly.
    c = std::isfinite(c) ? std::fmod(c, 256.0) : 0.0;
  }
  int64_t i = int64_t(c);
  i -= c < 0;
  double f = c - double(i);
  index = Index(i & 255);
  weight = f * f * (3.0 - 2.0 * f);
}

#if defined(__SSE2__)
// Whether a lane of t, the truncation of a pair (two 32-bit integers, zeros
// above), holds the integer 0x80000000: the conversion gives it a lane that
// is NaN or not within 2^31 of 0, and no lane within range, whose truncation
// lies in -(2^31 - 1) .. 2^31 - 1.  All ones in such a lane.
KV_NOISE_INLINE __m128i OutOfCellRange(__m128i t) {
  return _mm_cmpeq_epi32(t, _mm_set1_epi32(INT32_MIN));
}

// The cells of both lanes of c, both within 2^31 of 0, from t, their
// truncation: the same indices and weights as Cell gives each.  The
// truncation, one lower for a negative coordinate, is Cell's integer; it
// converts back to a double exactly.
KV_NOISE_INLINE void CellPairTruncated(Pair c, __m128i t, Index &index0, Index &index1,
                                       Pair &weight) {
  const __m128d v = (__m128d)c;
  const __m128d negative = _mm_cmplt_pd(v, _mm_setzero_pd());
  const __m128i lower = _mm_shuffle_epi32(_mm_castpd_si128(negative), _MM_SHUFFLE(3, 1, 2, 0));
  const __m128i cell = _mm_add_epi32(t, lower);
  const __m128d f = _mm_sub_pd(v, _mm_cvtepi32_pd(cell));
  const __m128d w =
      _mm_mul_pd(_mm_mul_pd(f, f), _mm_sub_pd(_mm_set1_pd(3.0), _mm_mul_pd(_mm_set1_pd(2.0), f)));
#if defined(__x86_64__)
  // Both lanes' cells in one 64-bit move; the low byte of each is its
  // index (the cell reduced modulo 256).
  const uint64_t cells = uint64_t(_mm_cvtsi128_si64(cell));
  index0 = uint8_t(cells);
  index1 = uint8_t(cells >> 32);
#else
  const __m128i index = _mm_and_si128(cell, _mm_set1_epi32(255));
  index0 = uint32_t(_mm_cvtsi128_si32(index));
  index1 = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(index, 4)));
#endif
  weight = (Pair)w;
}
#endif

// The cells of both lanes of c, the same indices and weights as Cell gives
// each; within 2^31 of 0 both lanes are taken together.
KV_NOISE_INLINE void CellPair(Pair c, Index &index0, Index &index1, Pair &weight) {
#if defined(__SSE2__)
  const __m128i t = _mm_cvttpd_epi32((__m128d)c);
  if (__builtin_expect(_mm_movemask_epi8(OutOfCellRange(t)) == 0, 1)) {
    CellPairTruncated(c, t, index0, index1, weight);
    return;
  }
#endif
  double w0, w1;
  Cell(c[0], index0, w0);
  Cell(c[1], index1, w1);
  weight = Pair{w0, w1};
}

// The cells of three pairs, with one range test for all six lanes when they
// are all within range.
KV_NOISE_INLINE void CellPairs3(Pair x, Pair y, Pair z, Index ix[2], Index iy[2], Index iz[2],
                                Pair &sx, Pair &sy, Pair &sz) {
#if defined(__SSE2__)
  // The truncations tell whether every lane is within range, and are the
  // ones the cells are formed from.
  const __m128i tx = _mm_cvttpd_epi32((__m128d)x), ty = _mm_cvttpd_epi32((__m128d)y),
                tz = _mm_cvttpd_epi32((__m128d)z);
  const __m128i out =
      _mm_or_si128(_mm_or_si128(OutOfCellRange(tx), OutOfCellRange(ty)), OutOfCellRange(tz));
  if (__builtin_expect(_mm_movemask_epi8(out) == 0, 1)) {
    CellPairTruncated(x, tx, ix[0], ix[1], sx);
    CellPairTruncated(y, ty, iy[0], iy[1], sy);
    CellPairTruncated(z, tz, iz[0], iz[1], sz);
    return;
  }
#endif
  CellPair(x, ix[0], ix[1], sx);
  CellPair(y, iy[0], iy[1], sy);
  CellPair(z, iz[0], iz[1], sz);
}

// Cell of two coordinates at once.
KV_NOISE_INLINE void Cell2(double c0, double c1, Index &index0, Index &index1, double &weight0,
                           double &weight1) {
  Pair w;
  CellPair(Pair{c0, c1}, index0, index1, w);
  weight0 = w[0];
  weight1 = w[1];
}

// Interpolates a + s (b - a) on both lanes.
KV_NOISE_INLINE Pair Lerp(double s, Pair a, Pair b) { return a + s * (b - a); }
KV_NOISE_INLINE Pair Lerp(Pair s, Pair a, Pair b) { return a + s * (b - a); }
KV_NOISE_INLINE double Lerp(double s, double a, double b) { return a + s * (b - a); }

// Each kernel interpolates along x, then y, z and w, the corner values of a
// cell paired along the last axis.
inline double UNoise2(double x, double y) {
  const double *V = NOISE_PERMUTED_VALUES;
  Index ix, iy;
  double sx, sy;
  Cell2(x + NOISE_OFFSET_2D[0], y + NOISE_OFFSET_2D[1], ix, iy, sx, sy);
  Index a = Perm(ix), b = Perm(ix + 1);
  Pair xv = Lerp(sx, LoadPair(V + a + iy), LoadPair(V + b + iy));
  return Lerp(sy, xv[0], xv[1]);
}

// The lattice walk of a 3D cell from its indices and weights, up to the
// last axis: the values interpolated along x and y at z and z + 1.
KV_NOISE_INLINE Pair WalkXY(Index ix, Index iy, Index iz, double sx, double sy) {
  // The tables from the cell's y and z on: the later steps index them by
  // the entries alone.
  const int32_t *const Py = NOISE_PERMUTATION_TABLE + iy;
  const double *const Vz = NOISE_PERMUTED_VALUES + iz;
  Index a = Perm(ix), b = Perm(ix + 1);
  Index a0 = uint32_t(Py[a]), a1 = uint32_t(Py[a + 1]), b0 = uint32_t(Py[b]),
        b1 = uint32_t(Py[b + 1]);
  // Lanes: the corners at z and z + 1.
  Pair x0 = Lerp(sx, LoadPair(Vz + a0), LoadPair(Vz + b0));
  Pair x1 = Lerp(sx, LoadPair(Vz + a1), LoadPair(Vz + b1));
  return Lerp(sy, x0, x1);
}

// The whole walk.
KV_NOISE_INLINE double Walk3(Index ix, Index iy, Index iz, double sx, double sy, double sz) {
  Pair yz = WalkXY(ix, iy, iz, sx, sy);
  return Lerp(sz, yz[0], yz[1]);
}

// Two walks side by side, lane l of the cells giving lane l of the result;
// the last interpolation of both taken on the pair.
KV_NOISE_INLINE Pair Walk3Pair(const Index ix[2], const Index iy[2], const Index iz[2], Pair sx,
                               Pair sy, Pair sz) {
  Pair w0 = WalkXY(ix[0], iy[0], iz[0], sx[0], sy[0]);
  Pair w1 = WalkXY(ix[1], iy[1], iz[1], sx[1], sy[1]);
  Pair lo = {w0[0], w1[0]}, hi = {w0[1], w1[1]};
  return Lerp(sz, lo, hi);
}

KV_NOISE_INLINE double UNoise3(double x, double y, double z) {
  Index ix, iy, iz;
  double sx, sy, sz;
  Cell2(x + NOISE_OFFSET_3D[0], y + NOISE_OFFSET_3D[1], ix, iy, sx, sy);
  Cell(z + NOISE_OFFSET_3D[2], iz, sz);
  return Walk3(ix, iy, iz, sx, sy, sz);
}

inline double UNoise4(double x, double y, double z, double w) {
  const double *V = NOISE_PERMUTED_VALUES;
  Index ix, iy, iz, iw;
  double sx, sy, sz, sw;
  Cell2(x + NOISE_OFFSET_4D[0], y + NOISE_OFFSET_4D[1], ix, iy, sx, sy);
  Cell2(z + NOISE_OFFSET_4D[2], w + NOISE_OFFSET_4D[3], iz, iw, sz, sw);
  Index a = Perm(ix), b = Perm(ix + 1);
  // Lanes: the corners at w and w + 1; index [dz] of the y-interpolated
  // values.
  Pair zv[2];
  for (int dz = 0; dz < 2; ++dz) {
    Pair yv[2];
    for (int dy = 0; dy < 2; ++dy) {
      Index lo = Perm(Perm(a + iy + dy) + iz + dz), hi = Perm(Perm(b + iy + dy) + iz + dz);
      yv[dy] = Lerp(sx, LoadPair(V + lo + iw), LoadPair(V + hi + iw));
    }
    zv[dz] = Lerp(sy, yv[0], yv[1]);
  }
  Pair wv = Lerp(sz, zv[0], zv[1]);
  return Lerp(sw, wv[0], wv[1]);
}

inline double Noise3(double x, double y, double z) { return 2.0 * UNoise3(x, y, z) - 1.0; }

// Component noise of both lanes at the given coordinates.
template <bool Signed>
KV_NOISE_INLINE Pair ComponentPair(Pair x, Pair y, Pair z) {
  Index ix[2], iy[2], iz[2];
  Pair sx, sy, sz;
  CellPairs3(x, y, z, ix, iy, iz, sx, sy, sz);
  Pair u = Walk3Pair(ix, iy, iz, sx, sy, sz);
  return Signed ? 2.0 * u - 1.0 : u;
}

// Unsigned or signed noise at (x, y, z).
template <bool Signed>
KV_NOISE_INLINE double Scalar3(double x, double y, double z) {
  double u = UNoise3(x, y, z);
  return Signed ? 2.0 * u - 1.0 : u;
}

// The first two components of the vector noise at r (see Vector3), walked
// side by side.
template <bool Signed>
KV_NOISE_INLINE Pair VectorXY(const double r[3]) {
  const double *o = NOISE_OFFSET_3D;
  return ComponentPair<Signed>(Pair{r[0], -r[1]} + o[0], Pair{r[1], r[2]} + o[1],
                               Pair{r[2], -r[0]} + o[2]);
}

// The vector noise at r: one noise per component at a rearranged point,
// (x, y, z), (-y, z, -x) and (-z, -x, y); the first two walked side by side.
template <bool Signed>
KV_NOISE_INLINE void Vector3(const double r[3], double n[3]) {
  const double *o = NOISE_OFFSET_3D;
  Index jx, jy, jz;
  double tx, ty, tz;
  const Pair u = VectorXY<Signed>(r);
  Cell2(-r[2] + o[0], -r[0] + o[1], jx, jy, tx, ty);
  Cell(r[1] + o[2], jz, tz);
  double u2 = Walk3(jx, jy, jz, tx, ty, tz);
  if (Signed)
    u2 = 2.0 * u2 - 1.0;
  n[0] = u[0];
  n[1] = u[1];
  n[2] = u2;
}

// The varied noises over a form's own Vector3 and Scalar3, expanded here
// and in the four-lane form (noise_quads.h), each in its own namespace so
// that each calls its own kernels.  Displaced3: the point p displaced by
// the variation times the vector noise at p moved by 0.5 on every axis; p
// itself when the variation is 0 (the sums written out: the loop form kept
// q and d in memory).  VariedScalar3 and VariedVector3: the noise at the
// displaced point.
#define KV_NOISE_VARIED_STEPS                                                            \
  template <bool Signed>                                                                 \
  KV_NOISE_INLINE void Displaced3(const double p[3], double variation, double q[3]) {    \
    q[0] = p[0];                                                                         \
    q[1] = p[1];                                                                         \
    q[2] = p[2];                                                                         \
    if (variation == 0)                                                                  \
      return;                                                                            \
    double h[3] = {p[0] + 0.5, p[1] + 0.5, p[2] + 0.5}, d[3];                            \
    Vector3<Signed>(h, d);                                                               \
    q[0] += variation * d[0];                                                            \
    q[1] += variation * d[1];                                                            \
    q[2] += variation * d[2];                                                            \
  }                                                                                      \
  template <bool Signed>                                                                 \
  KV_NOISE_INLINE double VariedScalar3(const double p[3], double variation) {            \
    double q[3];                                                                         \
    Displaced3<Signed>(p, variation, q);                                                 \
    return Scalar3<Signed>(q[0], q[1], q[2]);                                            \
  }                                                                                      \
  template <bool Signed>                                                                 \
  KV_NOISE_INLINE void VariedVector3(const double p[3], double variation, double n[3]) { \
    double q[3];                                                                         \
    Displaced3<Signed>(p, variation, q);                                                 \
    Vector3<Signed>(q, n);                                                               \
  }

KV_NOISE_VARIED_STEPS

// VariedScalar3 at two points, lane l of the result at point l: each walk
// of one point's beside the same walk of the other's.
template <bool Signed>
KV_NOISE_INLINE Pair VariedScalar3Pair(const double p[3], const double q[3], double variation) {
  const double *o = NOISE_OFFSET_3D;
  if (variation == 0)
    return ComponentPair<Signed>(Pair{p[0], q[0]} + o[0], Pair{p[1], q[1]} + o[1],
                                 Pair{p[2], q[2]} + o[2]);
  // Displaced3 of both: Vector3's first two components of each point, then
  // the third of both.
  const double hp[3] = {p[0] + 0.5, p[1] + 0.5, p[2] + 0.5};
  const double hq[3] = {q[0] + 0.5, q[1] + 0.5, q[2] + 0.5};
  const Pair dp = VectorXY<Signed>(hp), dq = VectorXY<Signed>(hq);
  const Pair d2 = ComponentPair<Signed>(Pair{-hp[2], -hq[2]} + o[0], Pair{-hp[0], -hq[0]} + o[1],
                                        Pair{hp[1], hq[1]} + o[2]);
  double sp[3] = {p[0], p[1], p[2]}, sq[3] = {q[0], q[1], q[2]};
  sp[0] += variation * dp[0];
  sp[1] += variation * dp[1];
  sp[2] += variation * d2[0];
  sq[0] += variation * dq[0];
  sq[1] += variation * dq[1];
  sq[2] += variation * d2[1];
  return ComponentPair<Signed>(Pair{sp[0], sq[0]} + o[0], Pair{sp[1], sq[1]} + o[1],
                               Pair{sp[2], sq[2]} + o[2]);
}

// Transform k of the point q (upper three rows of the affine matrix), each
// row summed left to right.
KV_NOISE_INLINE void OctaveTransform(int k, const double q[3], double r[3]) {
  const double *m = NOISE_OCTAVE_STEPS[k];
  Pair r01 = LoadPair(m) * q[0] + LoadPair(m + 2) * q[1] + LoadPair(m + 4) * q[2] + LoadPair(m + 6);
  r[0] = r01[0];
  r[1] = r01[1];
  r[2] = m[8] * q[0] + m[9] * q[1] + m[10] * q[2] + m[11];
}

// The points of octaves k and k + 1 (k at most 254) on the two lanes of x,
// y and z: q scaled by the lacunarity before each octave, as the octave step
// does, and left at the point of octave k + 1; each lane transformed as
// OctaveTransform sums it, ((m0 x + m1 y) + m2 z) + m3.
KV_NOISE_INLINE void OctavePoints(double q[3], double lacunarity, int k, Pair &x, Pair &y,
                                  Pair &z) {
  const double a0 = q[0] * lacunarity, a1 = q[1] * lacunarity, a2 = q[2] * lacunarity;
  const double b0 = a0 * lacunarity, b1 = a1 * lacunarity, b2 = a2 * lacunarity;
  q[0] = b0;
  q[1] = b1;
  q[2] = b2;
  const Pair X = {a0, b0}, Y = {a1, b1}, Z = {a2, b2};
  const double *m = NOISE_OCTAVE_PAIRS[k];
  x = LoadPair(m) * X + LoadPair(m + 2) * Y + LoadPair(m + 4) * Z + LoadPair(m + 6);
  y = LoadPair(m + 8) * X + LoadPair(m + 10) * Y + LoadPair(m + 12) * Z + LoadPair(m + 14);
  z = LoadPair(m + 16) * X + LoadPair(m + 18) * Y + LoadPair(m + 20) * Z + LoadPair(m + 22);
}

// The unsigned noise of octaves k and k + 1 on the two lanes, as UNoise3
// takes it at each octave's point.
KV_NOISE_INLINE Pair OctavePair(double q[3], double lacunarity, int k) {
  const double *o = NOISE_OFFSET_3D;
  Pair x, y, z;
  OctavePoints(q, lacunarity, k, x, y, z);
  return ComponentPair<false>(x + o[0], y + o[1], z + o[2]);
}

// The vector noise of octaves k and k + 1, as Vector3 takes it at each
// octave's point: component c of both octaves walked side by side, at
// (x, y, z), (-y, z, -x) and (-z, -x, y).
template <bool Signed>
KV_NOISE_INLINE void VectorOctavePair(double q[3], double lacunarity, int k, double n0[3],
                                      double n1[3]) {
  const double *o = NOISE_OFFSET_3D;
  Pair x, y, z;
  OctavePoints(q, lacunarity, k, x, y, z);
  const Pair u0 = ComponentPair<Signed>(x + o[0], y + o[1], z + o[2]);
  const Pair u1 = ComponentPair<Signed>(-y + o[0], z + o[1], -x + o[2]);
  const Pair u2 = ComponentPair<Signed>(-z + o[0], -x + o[1], y + o[2]);
  n0[0] = u0[0];
  n1[0] = u0[1];
  n0[1] = u1[0];
  n1[1] = u1[1];
  n0[2] = u2[0];
  n1[2] = u2[1];
}

}  // namespace kv_noise
