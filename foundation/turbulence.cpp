// Turbulence, general turbulence, multifractals and the basis functions.
// Octave 1 is the varied noise at the point with weight 1; octave k >= 2 is
// the plain noise at transform k of lacunarity^(k-1) times the point, with
// weight gain^(k-1); a fractional octave count adds the next octave scaled
// by its fraction.  Counts that are not positive give 0; counts above 255
// are clamped to 255 so that every octave has a stored transform.
#include "foundation/turbulence.h"

#include <cmath>

#include "foundation/noise.h"
#include "foundation/noise_tables.h"

using namespace kv_noise;

namespace {

constexpr int kMaxOctaves = 255;

struct OctaveCount {
  int whole;
  double fraction;
};

OctaveCount Split(double octaves) {
  // Also maps NaN to 0.
  double o = octaves > 0 ? octaves : 0.0;
  if (o > kMaxOctaves)
    o = kMaxOctaves;
  int n = int(o);
  return {n, o - n};
}

template <bool Signed>
inline double Scalar(double x, double y, double z) {
  double u = UNoise3(x, y, z);
  return Signed ? 2.0 * u - 1.0 : u;
}

// The vector noise at r: one noise per component at a rearranged point.
template <bool Signed>
inline void Vector(const double r[3], double n[3]) {
  n[0] = Scalar<Signed>(r[0], r[1], r[2]);
  n[1] = Scalar<Signed>(-r[1], r[2], -r[0]);
  n[2] = Scalar<Signed>(-r[2], -r[0], r[1]);
}

// Next octave point: q scaled by the lacunarity, then transform k.
inline void NextOctave(double q[3], double lacunarity, int k, double r[3]) {
  q[0] *= lacunarity;
  q[1] *= lacunarity;
  q[2] *= lacunarity;
  OctaveTransform(k, q, r);
}

template <bool Signed>
double ScalarSum(double (*basis)(double), const KvVector3 &p, double gain, double lacunarity,
                 double octaves, double variation) {
  OctaveCount o = Split(octaves);
  if (o.whole == 0 && o.fraction == 0)
    return 0.0;
  double t = Signed ? VariedNoise(p, variation) : UVariedNoise(p, variation);
  if (basis)
    t = basis(t);
  if (o.whole == 0)
    return t * o.fraction;
  double q[3] = {p.x, p.y, p.z}, r[3];
  double a = gain;
  for (int k = 2; k <= o.whole; ++k) {
    NextOctave(q, lacunarity, k, r);
    double v = Scalar<Signed>(r[0], r[1], r[2]);
    t += a * (basis ? basis(v) : v);
    a *= gain;
  }
  if (o.fraction != 0) {
    NextOctave(q, lacunarity, o.whole + 1, r);
    double v = Scalar<Signed>(r[0], r[1], r[2]);
    t += a * (basis ? basis(v) : v) * o.fraction;
  }
  return t;
}

template <bool Signed>
KvVector3 &VectorSum(double (*basis)(double), const KvVector3 &p, KvVector3 &out,
                     const double gain[3], double lacunarity, double octaves, double variation) {
  OctaveCount o = Split(octaves);
  double q[3] = {p.x, p.y, p.z};
  if (o.whole == 0 && o.fraction == 0) {
    out.x = out.y = out.z = 0.0;
    return out;
  }
  KvVector3 first;
  Signed ? VariedNoise(p, first, variation) : UVariedNoise(p, first, variation);
  double t[3] = {first.x, first.y, first.z};
  if (o.whole == 0) {
    // A fraction of the first octave, without the basis.
    out.x = t[0] * o.fraction;
    out.y = t[1] * o.fraction;
    out.z = t[2] * o.fraction;
    return out;
  }
  if (basis)
    for (double &c : t)
      c = basis(c);
  double a[3] = {gain[0], gain[1], gain[2]}, r[3], n[3];
  for (int k = 2; k <= o.whole; ++k) {
    NextOctave(q, lacunarity, k, r);
    Vector<Signed>(r, n);
    for (int c = 0; c < 3; ++c) {
      t[c] += a[c] * (basis ? basis(n[c]) : n[c]);
      a[c] *= gain[c];
    }
  }
  if (o.fraction != 0) {
    NextOctave(q, lacunarity, o.whole + 1, r);
    Vector<Signed>(r, n);
    for (int c = 0; c < 3; ++c)
      t[c] += a[c] * (basis ? basis(n[c]) : n[c]) * o.fraction;
  }
  out.x = t[0];
  out.y = t[1];
  out.z = t[2];
  return out;
}

double Identity(double x) { return x; }

// Per-component gains of the vector multifractals: |basis(v_c)| * scale + offset.
KvVector3 ComponentGains(double (*basis)(double), const KvVector3 &v, double scale, double offset) {
  return KvVector3(std::fabs(basis(v.x)) * scale + offset, std::fabs(basis(v.y)) * scale + offset,
                   std::fabs(basis(v.z)) * scale + offset);
}

}  // namespace

double Turbulence(const KvVector3 &p, double gain, double lacunarity, double octaves,
                  double variation) {
  return ScalarSum<true>(nullptr, p, gain, lacunarity, octaves, variation);
}

KvVector3 &Turbulence(const KvVector3 &p, KvVector3 &out, double gain, double lacunarity,
                      double octaves, double variation) {
  const double g[3] = {gain, gain, gain};
  return VectorSum<true>(nullptr, p, out, g, lacunarity, octaves, variation);
}

KvVector3 &Turbulence(const KvVector3 &p, KvVector3 &out, KvVector3 gain, double lacunarity,
                      double octaves, double variation) {
  const double g[3] = {gain.x, gain.y, gain.z};
  return VectorSum<true>(nullptr, p, out, g, lacunarity, octaves, variation);
}

double UTurbulence(const KvVector3 &p, double gain, double lacunarity, double octaves,
                   double variation) {
  return ScalarSum<false>(nullptr, p, gain, lacunarity, octaves, variation);
}

KvVector3 &UTurbulence(const KvVector3 &p, KvVector3 &out, double gain, double lacunarity,
                       double octaves, double variation) {
  const double g[3] = {gain, gain, gain};
  return VectorSum<false>(nullptr, p, out, g, lacunarity, octaves, variation);
}

KvVector3 &UTurbulence(const KvVector3 &p, KvVector3 &out, KvVector3 gain, double lacunarity,
                       double octaves, double variation) {
  const double g[3] = {gain.x, gain.y, gain.z};
  return VectorSum<false>(nullptr, p, out, g, lacunarity, octaves, variation);
}

double GeneralTurbulence(double (*basis)(double), const KvVector3 &p, double gain,
                         double lacunarity, double octaves, double variation) {
  return ScalarSum<true>(basis, p, gain, lacunarity, octaves, variation);
}

KvVector3 &GeneralTurbulence(double (*basis)(double), const KvVector3 &p, KvVector3 &out,
                             double gain, double lacunarity, double octaves, double variation) {
  const double g[3] = {gain, gain, gain};
  return VectorSum<true>(basis, p, out, g, lacunarity, octaves, variation);
}

KvVector3 &GeneralTurbulence(double (*basis)(double), const KvVector3 &p, KvVector3 &out,
                             KvVector3 gain, double lacunarity, double octaves, double variation) {
  const double g[3] = {gain.x, gain.y, gain.z};
  return VectorSum<true>(basis, p, out, g, lacunarity, octaves, variation);
}

double MultiFractal(const KvVector3 &p, double scale, double offset, double lacunarity,
                    double octaves, double variation) {
  double g = std::fabs(scale * VariedNoise(p, variation)) + offset;
  return Turbulence(p, g, lacunarity, octaves, variation);
}

KvVector3 &MultiFractal(const KvVector3 &p, KvVector3 &out, double scale, double offset,
                        double lacunarity, double octaves, double variation) {
  KvVector3 v;
  VariedNoise(p, v, variation);
  return Turbulence(p, out, ComponentGains(Identity, v, scale, offset), lacunarity, octaves,
                    variation);
}

double UMultiFractal(const KvVector3 &p, double scale, double offset, double lacunarity,
                     double octaves, double variation) {
  double g = std::fabs(scale * UVariedNoise(p, variation)) + offset;
  return UTurbulence(p, g, lacunarity, octaves, variation);
}

KvVector3 &UMultiFractal(const KvVector3 &p, KvVector3 &out, double scale, double offset,
                         double lacunarity, double octaves, double variation) {
  KvVector3 v;
  UVariedNoise(p, v, variation);
  return UTurbulence(p, out, ComponentGains(Identity, v, scale, offset), lacunarity, octaves,
                     variation);
}

double GeneralMultiFractal(double (*basis)(double), const KvVector3 &p, double scale, double offset,
                           double lacunarity, double octaves, double variation) {
  double (*b)(double) = basis ? basis : Identity;
  double g = std::fabs(b(VariedNoise(p, variation))) * scale + offset;
  return GeneralTurbulence(basis, p, g, lacunarity, octaves, variation);
}

KvVector3 &GeneralMultiFractal(double (*basis)(double), const KvVector3 &p, KvVector3 &out,
                               double scale, double offset, double lacunarity, double octaves,
                               double variation) {
  double (*b)(double) = basis ? basis : Identity;
  KvVector3 v;
  VariedNoise(p, v, variation);
  return GeneralTurbulence(basis, p, out, ComponentGains(b, v, scale, offset), lacunarity, octaves,
                           variation);
}

namespace {

const double kPi = 3.14159265358979323846;
const double kE = 2.71828182845904523536;

inline double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }

}  // namespace

double KvNormalBasis(double x) { return x; }
double KvUNormalBasis(double x) { return 0.5 + 0.5 * x; }
double KvRidgedBasis(double x) {
  double r = 1.0 - std::fabs(x);
  return 2.0 * r * r - 1.0;
}
double KvURidgedBasis(double x) {
  double r = 1.0 - std::fabs(x);
  return r * r;
}
double KvErodedBasis(double x) { return 2.0 * (std::fabs(0.5 - x) - 0.5); }
double KvUErodedBasis(double x) { return std::fabs(0.5 - x) / 1.5; }
double KvPowerBasis(double x) { return 2.0 * x * x - 1.0; }
double KvUPowerBasis(double x) { return x * x; }
double KvExpBasis(double x) { return 2.0 * std::exp(x) / kE - 1.0; }
double KvUExpBasis(double x) { return std::exp(x) / kE; }
double KvLogBasis(double x) { return 2.0 * KvULogBasis(x) - 1.0; }
double KvULogBasis(double x) {
  return (std::log(0.5 + 0.5 * std::fabs(x)) - std::log(0.5)) / std::log(2.0);
}
double KvSinBasis(double x) { return std::sin(kPi * x); }
double KvUSinBasis(double x) { return 0.5 + 0.5 * std::sin(kPi * x); }
double KvCosBasis(double x) { return std::cos(kPi * x); }
double KvUCosBasis(double x) { return 0.5 + 0.5 * std::cos(kPi * x); }
double KvCraterBasis(double x) { return 2.0 * KvUCraterBasis(x) - 1.0; }
double KvUCraterBasis(double x) { return x < 0 ? Smooth(x + 1.0) : 1.0 - 0.5 * Smooth(x); }
