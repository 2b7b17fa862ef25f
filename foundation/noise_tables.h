// Internal to the noise and turbulence sources: the tables loaded from
// "noise.dat" and the scalar value-noise kernels on plain coordinates, kept
// inline so that the fractal sums evaluate every octave without a call.
#pragma once

#include <cmath>
#include <cstdint>

namespace kv_noise {

extern double NOISE_VALUE_TABLE[256];
// The 256 permutation entries, then the same 256 again.
extern int32_t NOISE_PERMUTATION_TABLE[512];
extern double NOISE_OFFSET_2D[2];
extern double NOISE_OFFSET_3D[3];
extern double NOISE_OFFSET_4D[4];
// 256 affine transforms, row by row, translation in the fourth column.
extern double NOISE_OCTAVE_TRANSFORMS[256][4][4];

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
  if (c < 0)
    i -= 1;
  double f = c - double(i);
  index = int(i & 255);
  weight = f * f * (3.0 - 2.0 * f);
}

inline double Lerp(double s, double a, double b) { return a + s * (b - a); }

inline double UNoise2(double x, double y) {
  const int32_t *P = NOISE_PERMUTATION_TABLE;
  const double *V = NOISE_VALUE_TABLE;
  int ix, iy;
  double sx, sy;
  Cell(x + NOISE_OFFSET_2D[0], ix, sx);
  Cell(y + NOISE_OFFSET_2D[1], iy, sy);
  int jx = (ix + 1) & 255, jy = (iy + 1) & 255;
  int a = P[ix], b = P[jx];
  double v00 = V[P[a + iy]], v10 = V[P[b + iy]];
  double v01 = V[P[a + jy]], v11 = V[P[b + jy]];
  return Lerp(sy, Lerp(sx, v00, v10), Lerp(sx, v01, v11));
}

inline double UNoise3(double x, double y, double z) {
  const int32_t *P = NOISE_PERMUTATION_TABLE;
  const double *V = NOISE_VALUE_TABLE;
  int ix, iy, iz;
  double sx, sy, sz;
  Cell(x + NOISE_OFFSET_3D[0], ix, sx);
  Cell(y + NOISE_OFFSET_3D[1], iy, sy);
  Cell(z + NOISE_OFFSET_3D[2], iz, sz);
  int jx = (ix + 1) & 255, jy = (iy + 1) & 255, jz = (iz + 1) & 255;
  int a = P[ix], b = P[jx];
  int a0 = P[a + iy], a1 = P[a + jy], b0 = P[b + iy], b1 = P[b + jy];
  double x00 = Lerp(sx, V[P[a0 + iz]], V[P[b0 + iz]]);
  double x10 = Lerp(sx, V[P[a1 + iz]], V[P[b1 + iz]]);
  double x01 = Lerp(sx, V[P[a0 + jz]], V[P[b0 + jz]]);
  double x11 = Lerp(sx, V[P[a1 + jz]], V[P[b1 + jz]]);
  return Lerp(sz, Lerp(sy, x00, x10), Lerp(sy, x01, x11));
}

inline double UNoise4(double x, double y, double z, double w) {
  const int32_t *P = NOISE_PERMUTATION_TABLE;
  const double *V = NOISE_VALUE_TABLE;
  int i[4], j[4];
  double s[4];
  Cell(x + NOISE_OFFSET_4D[0], i[0], s[0]);
  Cell(y + NOISE_OFFSET_4D[1], i[1], s[1]);
  Cell(z + NOISE_OFFSET_4D[2], i[2], s[2]);
  Cell(w + NOISE_OFFSET_4D[3], i[3], s[3]);
  for (int k = 0; k < 4; ++k)
    j[k] = (i[k] + 1) & 255;
  // Corner values, interpolated along x, then y, z and w.
  double zw[2][2];
  for (int dw = 0; dw < 2; ++dw) {
    int cw = dw ? j[3] : i[3];
    for (int dz = 0; dz < 2; ++dz) {
      int cz = dz ? j[2] : i[2];
      double yv[2];
      for (int dy = 0; dy < 2; ++dy) {
        int cy = dy ? j[1] : i[1];
        double lo = V[P[P[P[P[i[0]] + cy] + cz] + cw]];
        double hi = V[P[P[P[P[j[0]] + cy] + cz] + cw]];
        yv[dy] = Lerp(s[0], lo, hi);
      }
      zw[dw][dz] = Lerp(s[1], yv[0], yv[1]);
    }
  }
  return Lerp(s[3], Lerp(s[2], zw[0][0], zw[0][1]), Lerp(s[2], zw[1][0], zw[1][1]));
}

inline double Noise3(double x, double y, double z) { return 2.0 * UNoise3(x, y, z) - 1.0; }

// Transform k of the point q (upper three rows of the affine matrix).
inline void OctaveTransform(int k, const double q[3], double r[3]) {
  const double(*m)[4] = NOISE_OCTAVE_TRANSFORMS[k];
  for (int i = 0; i < 3; ++i)
    r[i] = m[i][0] * q[0] + m[i][1] * q[1] + m[i][2] * q[2] + m[i][3];
}

}  // namespace kv_noise
