// Internal to the wide noise path (noise_wide.cpp): four lattice walks at
// once, their cells and interpolations in 256-bit lanes (the table lookups
// stay scalar loads: gathers proved slower on the processors measured).
// Included inside that path's namespace, under its instruction-set pragma,
// before noise_paths.inc, whose varied noises and vector noise these forms
// replace.  Lane l of every result is exactly what the scalar kernels of
// noise_tables.h give at lane l's coordinates: each interpolation is the
// same a + s (b - a), and the cells are Cell's.

using namespace kv_noise;

#define KV_NOISE_QUADS 1

// Four doubles handled together, each lane the scalar operation.
typedef double Quad __attribute__((vector_size(32)));

KV_NOISE_INLINE Quad LoadQuad(const double *at) {
  Quad v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

KV_NOISE_INLINE Quad QuadOf(double a, double b, double c, double d) { return Quad{a, b, c, d}; }

// The cells of four coordinates from their truncation t, all within 2^31 of
// 0: the truncation, one lower for a negative coordinate, is Cell's integer.
KV_NOISE_INLINE void CellQuadTruncated(Quad c, __m128i t, __m128i &index, Quad &weight) {
  const __m256d v = (__m256d)c;
  const __m256d negative = _mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_LT_OQ);
  // The low half of each 64-bit mask: all ones for a negative lane.
  const __m128 lo = _mm256_castps256_ps128(_mm256_castpd_ps(negative));
  const __m128 hi = _mm256_extractf128_ps(_mm256_castpd_ps(negative), 1);
  const __m128i lower = _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
  const __m128i cell = _mm_add_epi32(t, lower);
  const Quad f = c - (Quad)_mm256_cvtepi32_pd(cell);
  weight = f * f * (3.0 - 2.0 * f);
  index = _mm_and_si128(cell, _mm_set1_epi32(255));
}

// Two pairs as one quad, lo in lanes 0 and 1.
KV_NOISE_INLINE Quad Two(__m128d lo, __m128d hi) { return (Quad)_mm256_set_m128d(hi, lo); }

// Lanes 0 and 1 of s (upper: 2 and 3) each spread over two lanes.
KV_NOISE_INLINE Quad Spread(Quad s, int upper) {
  return upper ? (Quad)_mm256_permute4x64_pd((__m256d)s, 0xFA)
               : (Quad)_mm256_permute4x64_pd((__m256d)s, 0x50);
}

// Four whole walks from the offset coordinates x, y and z, lane by lane.
KV_NOISE_INLINE Quad Walk3Quad(Quad x, Quad y, Quad z) {
  const __m128i tx = _mm256_cvttpd_epi32((__m256d)x), ty = _mm256_cvttpd_epi32((__m256d)y),
                tz = _mm256_cvttpd_epi32((__m256d)z);
  const __m128i out =
      _mm_or_si128(_mm_or_si128(OutOfCellRange(tx), OutOfCellRange(ty)), OutOfCellRange(tz));
  if (__builtin_expect(!_mm_testz_si128(out, out), 0)) {
    // A lane beyond 2^31 or not finite: every lane through Cell.
    Quad r;
    for (int l = 0; l < 4; ++l) {
      Index ix, iy, iz;
      double sx, sy, sz;
      Cell(x[l], ix, sx);
      Cell(y[l], iy, sy);
      Cell(z[l], iz, sz);
      r[l] = Walk3(ix, iy, iz, sx, sy, sz);
    }
    return r;
  }
  __m128i cx, cy, cz;
  Quad sx, sy, sz;
  CellQuadTruncated(x, tx, cx, sx);
  CellQuadTruncated(y, ty, cy, sy);
  CellQuadTruncated(z, tz, cz, sz);
  const Index ix[4] = {uint32_t(_mm_cvtsi128_si32(cx)), uint32_t(_mm_extract_epi32(cx, 1)),
                       uint32_t(_mm_extract_epi32(cx, 2)), uint32_t(_mm_extract_epi32(cx, 3))};
  const Index iy[4] = {uint32_t(_mm_cvtsi128_si32(cy)), uint32_t(_mm_extract_epi32(cy, 1)),
                       uint32_t(_mm_extract_epi32(cy, 2)), uint32_t(_mm_extract_epi32(cy, 3))};
  const Index iz[4] = {uint32_t(_mm_cvtsi128_si32(cz)), uint32_t(_mm_extract_epi32(cz, 1)),
                       uint32_t(_mm_extract_epi32(cz, 2)), uint32_t(_mm_extract_epi32(cz, 3))};
  // The corner pairs along z of every walk, as WalkXY loads them: at x and
  // x + 1 (a, b) and y and y + 1 (0, 1).
  __m128d a0[4], a1[4], b0[4], b1[4];
  for (int l = 0; l < 4; ++l) {
    const int32_t *const Py = NOISE_PERMUTATION_TABLE + iy[l];
    const double *const Vz = NOISE_PERMUTED_VALUES + iz[l];
    const Index a = Perm(ix[l]), b = Perm(ix[l] + 1);
    a0[l] = _mm_loadu_pd(Vz + uint32_t(Py[a]));
    a1[l] = _mm_loadu_pd(Vz + uint32_t(Py[a + 1]));
    b0[l] = _mm_loadu_pd(Vz + uint32_t(Py[b]));
    b1[l] = _mm_loadu_pd(Vz + uint32_t(Py[b + 1]));
  }
  // Two walks to a quad, lanes (walk, z): (w, 0), (w, 1), (w + 1, 0),
  // (w + 1, 1); the weights spread to match.
  Quad yz[2];
  for (int h = 0; h < 2; ++h) {
    const int w = 2 * h;
    const Quad wx = Spread(sx, h), wy = Spread(sy, h);
    const Quad A0 = Two(a0[w], a0[w + 1]), B0 = Two(b0[w], b0[w + 1]);
    const Quad A1 = Two(a1[w], a1[w + 1]), B1 = Two(b1[w], b1[w + 1]);
    // Along x at y and y + 1, then along y.
    const Quad c0 = A0 + wx * (B0 - A0), c1 = A1 + wx * (B1 - A1);
    yz[h] = c0 + wy * (c1 - c0);
  }
  // Along z: lanes in the order of walks 0, 2, 1, 3, then put back.
  const Quad lo = (Quad)_mm256_unpacklo_pd((__m256d)yz[0], (__m256d)yz[1]);
  const Quad hi = (Quad)_mm256_unpackhi_pd((__m256d)yz[0], (__m256d)yz[1]);
  const Quad wz = (Quad)_mm256_permute4x64_pd((__m256d)sz, 0xD8);
  return (Quad)_mm256_permute4x64_pd((__m256d)(lo + wz * (hi - lo)), 0xD8);
}

// Component noise of four points given by their coordinates.
template <bool Signed>
KV_NOISE_INLINE Quad ComponentQuad(Quad x, Quad y, Quad z) {
  const double *o = NOISE_OFFSET_3D;
  const Quad u = Walk3Quad(x + o[0], y + o[1], z + o[2]);
  return Signed ? 2.0 * u - 1.0 : u;
}

// The vector noise at r (see kv_noise::Vector3): the three components'
// walks in lanes 0 to 2 (lane 3 repeats lane 2).
template <bool Signed>
KV_NOISE_INLINE void Vector3(const double r[3], double n[3]) {
  const Quad u =
      ComponentQuad<Signed>(QuadOf(r[0], -r[1], -r[2], -r[2]), QuadOf(r[1], r[2], -r[0], -r[0]),
                            QuadOf(r[2], -r[0], r[1], r[1]));
  n[0] = u[0];
  n[1] = u[1];
  n[2] = u[2];
}

// The vector noises at r and s: components 0 and 1 of both in one quad,
// component 2 of both in a pair.
template <bool Signed>
KV_NOISE_INLINE void Vector3Twice(const double r[3], const double s[3], double n[3], double m[3]) {
  const double *o = NOISE_OFFSET_3D;
  const Quad u =
      ComponentQuad<Signed>(QuadOf(r[0], -r[1], s[0], -s[1]), QuadOf(r[1], r[2], s[1], s[2]),
                            QuadOf(r[2], -r[0], s[2], -s[0]));
  const Pair w = ComponentPair<Signed>(Pair{-r[2], -s[2]} + o[0], Pair{-r[0], -s[0]} + o[1],
                                       Pair{r[1], s[1]} + o[2]);
  n[0] = u[0];
  n[1] = u[1];
  n[2] = w[0];
  m[0] = u[2];
  m[1] = u[3];
  m[2] = w[1];
}

// kv_noise's varied noises, over this path's vector and scalar noise.
KV_NOISE_VARIED_STEPS

template <bool Signed>
KV_NOISE_INLINE Pair VariedScalar3Pair(const double p[3], const double q[3], double variation) {
  const double *o = NOISE_OFFSET_3D;
  double sp[3] = {p[0], p[1], p[2]}, sq[3] = {q[0], q[1], q[2]};
  if (variation != 0) {
    const double hp[3] = {p[0] + 0.5, p[1] + 0.5, p[2] + 0.5};
    const double hq[3] = {q[0] + 0.5, q[1] + 0.5, q[2] + 0.5};
    double dp[3], dq[3];
    Vector3Twice<Signed>(hp, hq, dp, dq);
    sp[0] += variation * dp[0];
    sp[1] += variation * dp[1];
    sp[2] += variation * dp[2];
    sq[0] += variation * dq[0];
    sq[1] += variation * dq[1];
    sq[2] += variation * dq[2];
  }
  return ComponentPair<Signed>(Pair{sp[0], sq[0]} + o[0], Pair{sp[1], sq[1]} + o[1],
                               Pair{sp[2], sq[2]} + o[2]);
}

// The points of octaves k to k + 3 on the four lanes of x, y and z: q
// scaled by the lacunarity before each octave, as the octave step does, and
// left at the point of octave k + 3; each lane transformed as
// OctaveTransform sums it, ((m0 x + m1 y) + m2 z) + m3.
KV_NOISE_INLINE void OctaveQuadPoints(double q[3], double lacunarity, int k, Quad &x, Quad &y,
                                      Quad &z) {
  double s[4][3];
  for (int j = 0; j < 4; ++j) {
    q[0] *= lacunarity;
    q[1] *= lacunarity;
    q[2] *= lacunarity;
    s[j][0] = q[0];
    s[j][1] = q[1];
    s[j][2] = q[2];
  }
  const Quad X = {s[0][0], s[1][0], s[2][0], s[3][0]}, Y = {s[0][1], s[1][1], s[2][1], s[3][1]},
             Z = {s[0][2], s[1][2], s[2][2], s[3][2]};
  const double *m = NOISE_OCTAVE_QUADS[k];
  x = LoadQuad(m) * X + LoadQuad(m + 4) * Y + LoadQuad(m + 8) * Z + LoadQuad(m + 12);
  y = LoadQuad(m + 16) * X + LoadQuad(m + 20) * Y + LoadQuad(m + 24) * Z + LoadQuad(m + 28);
  z = LoadQuad(m + 32) * X + LoadQuad(m + 36) * Y + LoadQuad(m + 40) * Z + LoadQuad(m + 44);
}
