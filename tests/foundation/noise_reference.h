// The value noise and its fractal sums as first written: a table lookup per
// step of every lattice walk, each corner interpolated on its own, every
// octave calling its basis through the pointer and the multifractals
// evaluating their first octave twice.  Kept only as the reference the
// library's kernels are compared with, bit for bit; the tables are decoded
// from "noise.dat" here, independently of the library's loader.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace kv_noise_reference {

struct Tables {
  double value[256];
  int32_t perm[512];
  double off2[2], off3[3], off4[4];
  double octave[256][4][4];
  bool loaded = false;

  explicit Tables(const std::string &dir) {
    std::ifstream in(dir + "/noise.dat", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string f = ss.str();
    if (f.size() != 35912u)
      return;
    const char *at = f.data();
    std::memcpy(value, at, 2048);
    std::memcpy(perm, at + 2048, 1024);
    std::memcpy(perm + 256, at + 2048, 1024);
    std::memcpy(off2, at + 3072, 16);
    std::memcpy(off3, at + 3088, 24);
    std::memcpy(off4, at + 3112, 32);
    std::memcpy(octave, at + 3144, sizeof octave);
    loaded = true;
  }
};

class Noise {
 public:
  explicit Noise(const Tables &t_) : t(t_) {}

  static void Cell(double c, int &index, double &weight) {
    if (!(std::fabs(c) < 4503599627370496.0))
      c = std::isfinite(c) ? std::fmod(c, 256.0) : 0.0;
    int64_t i = int64_t(c);
    if (c < 0)
      i -= 1;
    double f = c - double(i);
    index = int(i & 255);
    weight = f * f * (3.0 - 2.0 * f);
  }

  static double Lerp(double s, double a, double b) { return a + s * (b - a); }

  double U2(double x, double y) const {
    const int32_t *P = t.perm;
    const double *V = t.value;
    int ix, iy;
    double sx, sy;
    Cell(x + t.off2[0], ix, sx);
    Cell(y + t.off2[1], iy, sy);
    int jx = (ix + 1) & 255, jy = (iy + 1) & 255;
    int a = P[ix], b = P[jx];
    double v00 = V[P[a + iy]], v10 = V[P[b + iy]];
    double v01 = V[P[a + jy]], v11 = V[P[b + jy]];
    return Lerp(sy, Lerp(sx, v00, v10), Lerp(sx, v01, v11));
  }

  double U3(double x, double y, double z) const {
    const int32_t *P = t.perm;
    const double *V = t.value;
    int ix, iy, iz;
    double sx, sy, sz;
    Cell(x + t.off3[0], ix, sx);
    Cell(y + t.off3[1], iy, sy);
    Cell(z + t.off3[2], iz, sz);
    int jx = (ix + 1) & 255, jy = (iy + 1) & 255, jz = (iz + 1) & 255;
    int a = P[ix], b = P[jx];
    int a0 = P[a + iy], a1 = P[a + jy], b0 = P[b + iy], b1 = P[b + jy];
    double x00 = Lerp(sx, V[P[a0 + iz]], V[P[b0 + iz]]);
    double x10 = Lerp(sx, V[P[a1 + iz]], V[P[b1 + iz]]);
    double x01 = Lerp(sx, V[P[a0 + jz]], V[P[b0 + jz]]);
    double x11 = Lerp(sx, V[P[a1 + jz]], V[P[b1 + jz]]);
    return Lerp(sz, Lerp(sy, x00, x10), Lerp(sy, x01, x11));
  }

  double U4(double x, double y, double z, double w) const {
    const int32_t *P = t.perm;
    const double *V = t.value;
    int i[4], j[4];
    double s[4];
    Cell(x + t.off4[0], i[0], s[0]);
    Cell(y + t.off4[1], i[1], s[1]);
    Cell(z + t.off4[2], i[2], s[2]);
    Cell(w + t.off4[3], i[3], s[3]);
    for (int k = 0; k < 4; ++k)
      j[k] = (i[k] + 1) & 255;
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

  double S3(bool isSigned, double x, double y, double z) const {
    double u = U3(x, y, z);
    return isSigned ? 2.0 * u - 1.0 : u;
  }

  // The vector noise: one noise per component at a rearranged point.
  void Vector3(bool isSigned, const double r[3], double n[3]) const {
    n[0] = S3(isSigned, r[0], r[1], r[2]);
    n[1] = S3(isSigned, -r[1], r[2], -r[0]);
    n[2] = S3(isSigned, -r[2], -r[0], r[1]);
  }

  void Displaced3(bool isSigned, const double p[3], double variation, double q[3]) const {
    double h[3] = {p[0] + 0.5, p[1] + 0.5, p[2] + 0.5}, d[3];
    Vector3(isSigned, h, d);
    for (int c = 0; c < 3; ++c)
      q[c] = p[c] + variation * d[c];
  }

  double Varied3(bool isSigned, const double p[3], double variation) const {
    if (variation == 0)
      return S3(isSigned, p[0], p[1], p[2]);
    double q[3];
    Displaced3(isSigned, p, variation, q);
    return S3(isSigned, q[0], q[1], q[2]);
  }

  void VariedVector3(bool isSigned, const double p[3], double variation, double n[3]) const {
    double q[3] = {p[0], p[1], p[2]};
    if (!(variation == 0))
      Displaced3(isSigned, p, variation, q);
    Vector3(isSigned, q, n);
  }

  void NextOctave(double q[3], double lacunarity, int k, double r[3]) const {
    q[0] *= lacunarity;
    q[1] *= lacunarity;
    q[2] *= lacunarity;
    const double(*m)[4] = t.octave[k];
    for (int i = 0; i < 3; ++i)
      r[i] = m[i][0] * q[0] + m[i][1] * q[1] + m[i][2] * q[2] + m[i][3];
  }

  static void Split(double octaves, int &whole, double &fraction) {
    double o = octaves > 0 ? octaves : 0.0;
    if (o > 255)
      o = 255;
    whole = int(o);
    fraction = o - whole;
  }

  double ScalarSum(bool isSigned, double (*basis)(double), const double p[3], double gain,
                   double lacunarity, double octaves, double variation) const {
    int whole;
    double fraction;
    Split(octaves, whole, fraction);
    if (whole == 0 && fraction == 0)
      return 0.0;
    double t0 = Varied3(isSigned, p, variation);
    if (basis)
      t0 = basis(t0);
    if (whole == 0)
      return t0 * fraction;
    double q[3] = {p[0], p[1], p[2]}, r[3];
    double a = gain;
    for (int k = 2; k <= whole; ++k) {
      NextOctave(q, lacunarity, k, r);
      double v = S3(isSigned, r[0], r[1], r[2]);
      t0 += a * (basis ? basis(v) : v);
      a *= gain;
    }
    if (fraction != 0) {
      NextOctave(q, lacunarity, whole + 1, r);
      double v = S3(isSigned, r[0], r[1], r[2]);
      t0 += a * (basis ? basis(v) : v) * fraction;
    }
    return t0;
  }

  void VectorSum(bool isSigned, double (*basis)(double), const double p[3], double out[3],
                 const double gain[3], double lacunarity, double octaves, double variation) const {
    int whole;
    double fraction;
    Split(octaves, whole, fraction);
    if (whole == 0 && fraction == 0) {
      out[0] = out[1] = out[2] = 0.0;
      return;
    }
    double q[3] = {p[0], p[1], p[2]}, s[3];
    VariedVector3(isSigned, p, variation, s);
    if (whole == 0) {
      for (int c = 0; c < 3; ++c)
        out[c] = s[c] * fraction;
      return;
    }
    if (basis)
      for (double &c : s)
        c = basis(c);
    double a[3] = {gain[0], gain[1], gain[2]}, r[3], n[3];
    for (int k = 2; k <= whole; ++k) {
      NextOctave(q, lacunarity, k, r);
      Vector3(isSigned, r, n);
      for (int c = 0; c < 3; ++c) {
        s[c] += a[c] * (basis ? basis(n[c]) : n[c]);
        a[c] *= gain[c];
      }
    }
    if (fraction != 0) {
      NextOctave(q, lacunarity, whole + 1, r);
      Vector3(isSigned, r, n);
      for (int c = 0; c < 3; ++c)
        s[c] += a[c] * (basis ? basis(n[c]) : n[c]) * fraction;
    }
    for (int c = 0; c < 3; ++c)
      out[c] = s[c];
  }

  // The multifractals: the gain from the varied noise at the point, then
  // the whole sum (whose first octave evaluates that noise again).
  // general: the gain |basis(v)| * scale + offset (the identity for a null
  // basis) of the general multifractal, else |scale * v| + offset.
  double MultiFractal(bool isSigned, bool general, double (*basis)(double), const double p[3],
                      double scale, double offset, double lacunarity, double octaves,
                      double variation) const {
    double v = Varied3(isSigned, p, variation);
    double g =
        general ? std::fabs(basis ? basis(v) : v) * scale + offset : std::fabs(scale * v) + offset;
    return ScalarSum(isSigned, basis, p, g, lacunarity, octaves, variation);
  }

  void VectorMultiFractal(bool isSigned, double (*basis)(double), const double p[3], double out[3],
                          double scale, double offset, double lacunarity, double octaves,
                          double variation) const {
    double v[3], g[3];
    VariedVector3(isSigned, p, variation, v);
    for (int c = 0; c < 3; ++c)
      g[c] = std::fabs(basis ? basis(v[c]) : v[c]) * scale + offset;
    VectorSum(isSigned, basis, p, out, g, lacunarity, octaves, variation);
  }

 private:
  const Tables &t;
};

}  // namespace kv_noise_reference
