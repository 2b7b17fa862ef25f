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

inline double RidgedValue(double x) {
  double r = 1.0 - std::fabs(x);
  return 2.0 * r * r - 1.0;
}

// The basis applied to each octave's noise: none, the ridged basis inline,
// or any basis through its pointer.
struct NoBasis {
  static constexpr bool kApplied = false;
  double operator()(double x) const { return x; }
};

struct Ridged {
  static constexpr bool kApplied = true;
  double operator()(double x) const { return RidgedValue(x); }
};

struct Basis {
  static constexpr bool kApplied = true;
  double (*f)(double);
  double operator()(double x) const { return f(x); }
};

// Next octave point: q scaled by the lacunarity, then transform k.
inline void NextOctave(double q[3], double lacunarity, int k, double r[3]) {
  q[0] *= lacunarity;
  q[1] *= lacunarity;
  q[2] *= lacunarity;
  OctaveTransform(k, q, r);
}

// The sum over the octaves; first, when given, is the varied noise at p
// (the first octave before the basis), which the multifractals have already.
template <bool Signed, class B>
double ScalarSum(B basis, const KvVector3 &p, const double *first, double gain, double lacunarity,
                 double octaves, double variation) {
  OctaveCount o = Split(octaves);
  if (o.whole == 0 && o.fraction == 0)
    return 0.0;
  double q[3] = {p.x, p.y, p.z}, r[3];
  double t = first ? *first : VariedScalar3<Signed>(q, variation);
  if (B::kApplied)
    t = basis(t);
  if (o.whole == 0)
    return t * o.fraction;
  double a = gain;
  // Octaves 2 to whole at full weight, then whole + 1 at the fraction.  The
  // noises of two octaves are taken together (each octave's point depends on
  // the point alone, never on another octave's noise); they enter the sum
  // one by one in octave order, exactly as one octave at a time.
  const int last = o.whole + (o.fraction != 0);
  int k = 2;
  for (; k < last; k += 2) {
    Pair n = OctavePair(q, lacunarity, k);
    if (Signed)
      n = 2.0 * n - 1.0;
    t += a * basis(n[0]);
    a *= gain;
    if (k + 1 <= o.whole) {
      t += a * basis(n[1]);
      a *= gain;
    } else {
      t += a * basis(n[1]) * o.fraction;
    }
  }
  if (k == last) {
    NextOctave(q, lacunarity, k, r);
    double n = basis(Scalar3<Signed>(r[0], r[1], r[2]));
    t += k <= o.whole ? a * n : a * n * o.fraction;
  }
  return t;
}

template <bool Signed>
double ScalarSumOf(double (*basis)(double), const KvVector3 &p, const double *first, double gain,
                   double lacunarity, double octaves, double variation) {
  if (!basis)
    return ScalarSum<Signed>(NoBasis(), p, first, gain, lacunarity, octaves, variation);
  if (basis == KvRidgedBasis)
    return ScalarSum<Signed>(Ridged(), p, first, gain, lacunarity, octaves, variation);
  return ScalarSum<Signed>(Basis{basis}, p, first, gain, lacunarity, octaves, variation);
}

template <bool Signed, class B>
KvVector3 &VectorSum(B basis, const KvVector3 &p, const double *first, KvVector3 &out,
                     const double gain[3], double lacunarity, double octaves, double variation) {
  OctaveCount o = Split(octaves);
  if (o.whole == 0 && o.fraction == 0) {
    out.x = out.y = out.z = 0.0;
    return out;
  }
  double q[3] = {p.x, p.y, p.z}, t[3];
  if (first) {
    t[0] = first[0];
    t[1] = first[1];
    t[2] = first[2];
  } else {
    VariedVector3<Signed>(q, variation, t);
  }
  if (o.whole == 0) {
    // A fraction of the first octave, without the basis.
    out.x = t[0] * o.fraction;
    out.y = t[1] * o.fraction;
    out.z = t[2] * o.fraction;
    return out;
  }
  if (B::kApplied)
    for (double &c : t)
      c = basis(c);
  double a[3] = {gain[0], gain[1], gain[2]}, r[3], n[3];
  // Two octaves at a time, entering the sum in octave order, as in
  // ScalarSum; the components written out (the loop form kept t and a in
  // memory).
  auto add = [&](const double v[3], bool whole) {
    if (whole) {
      t[0] += a[0] * basis(v[0]);
      a[0] *= gain[0];
      t[1] += a[1] * basis(v[1]);
      a[1] *= gain[1];
      t[2] += a[2] * basis(v[2]);
      a[2] *= gain[2];
    } else {
      t[0] += a[0] * basis(v[0]) * o.fraction;
      t[1] += a[1] * basis(v[1]) * o.fraction;
      t[2] += a[2] * basis(v[2]) * o.fraction;
    }
  };
  const int last = o.whole + (o.fraction != 0);
  int k = 2;
  for (; k < last; k += 2) {
    double m[3];
    VectorOctavePair<Signed>(q, lacunarity, k, n, m);
    add(n, true);
    add(m, k + 1 <= o.whole);
  }
  if (k == last) {
    NextOctave(q, lacunarity, k, r);
    Vector3<Signed>(r, n);
    add(n, k <= o.whole);
  }
  out.x = t[0];
  out.y = t[1];
  out.z = t[2];
  return out;
}

template <bool Signed>
KvVector3 &VectorSumOf(double (*basis)(double), const KvVector3 &p, const double *first,
                       KvVector3 &out, const double gain[3], double lacunarity, double octaves,
                       double variation) {
  if (!basis)
    return VectorSum<Signed>(NoBasis(), p, first, out, gain, lacunarity, octaves, variation);
  return VectorSum<Signed>(Basis{basis}, p, first, out, gain, lacunarity, octaves, variation);
}

double Identity(double x) { return x; }

// The varied noise at p, scalar and vector.
template <bool Signed>
double Varied(const KvVector3 &p, double variation) {
  const double q[3] = {p.x, p.y, p.z};
  return VariedScalar3<Signed>(q, variation);
}

template <bool Signed>
void Varied(const KvVector3 &p, double variation, double v[3]) {
  const double q[3] = {p.x, p.y, p.z};
  VariedVector3<Signed>(q, variation, v);
}

// Per-component gains of the vector multifractals: |basis(v_c)| * scale + offset.
void ComponentGains(double (*basis)(double), const double v[3], double scale, double offset,
                    double g[3]) {
  for (int c = 0; c < 3; ++c)
    g[c] = std::fabs(basis(v[c])) * scale + offset;
}

}  // namespace

double Turbulence(const KvVector3 &p, double gain, double lacunarity, double octaves,
                  double variation) {
  return ScalarSum<true>(NoBasis(), p, nullptr, gain, lacunarity, octaves, variation);
}

KvVector3 &Turbulence(const KvVector3 &p, KvVector3 &out, double gain, double lacunarity,
                      double octaves, double variation) {
  const double g[3] = {gain, gain, gain};
  return VectorSum<true>(NoBasis(), p, nullptr, out, g, lacunarity, octaves, variation);
}

KvVector3 &Turbulence(const KvVector3 &p, KvVector3 &out, KvVector3 gain, double lacunarity,
                      double octaves, double variation) {
  const double g[3] = {gain.x, gain.y, gain.z};
  return VectorSum<true>(NoBasis(), p, nullptr, out, g, lacunarity, octaves, variation);
}

double UTurbulence(const KvVector3 &p, double gain, double lacunarity, double octaves,
                   double variation) {
  return ScalarSum<false>(NoBasis(), p, nullptr, gain, lacunarity, octaves, variation);
}

KvVector3 &UTurbulence(const KvVector3 &p, KvVector3 &out, double gain, double lacunarity,
                       double octaves, double variation) {
  const double g[3] = {gain, gain, gain};
  return VectorSum<false>(NoBasis(), p, nullptr, out, g, lacunarity, octaves, variation);
}

KvVector3 &UTurbulence(const KvVector3 &p, KvVector3 &out, KvVector3 gain, double lacunarity,
                       double octaves, double variation) {
  const double g[3] = {gain.x, gain.y, gain.z};
  return VectorSum<false>(NoBasis(), p, nullptr, out, g, lacunarity, octaves, variation);
}

double GeneralTurbulence(double (*basis)(double), const KvVector3 &p, double gain,
                         double lacunarity, double octaves, double variation) {
  return ScalarSumOf<true>(basis, p, nullptr, gain, lacunarity, octaves, variation);
}

KvVector3 &GeneralTurbulence(double (*basis)(double), const KvVector3 &p, KvVector3 &out,
                             double gain, double lacunarity, double octaves, double variation) {
  const double g[3] = {gain, gain, gain};
  return VectorSumOf<true>(basis, p, nullptr, out, g, lacunarity, octaves, variation);
}

KvVector3 &GeneralTurbulence(double (*basis)(double), const KvVector3 &p, KvVector3 &out,
                             KvVector3 gain, double lacunarity, double octaves, double variation) {
  const double g[3] = {gain.x, gain.y, gain.z};
  return VectorSumOf<true>(basis, p, nullptr, out, g, lacunarity, octaves, variation);
}

// The multifractals take their gain from the varied noise at the point,
// which is also the first octave of their sum: it is computed once.
double MultiFractal(const KvVector3 &p, double scale, double offset, double lacunarity,
                    double octaves, double variation) {
  double v = Varied<true>(p, variation);
  double g = std::fabs(scale * v) + offset;
  return ScalarSum<true>(NoBasis(), p, &v, g, lacunarity, octaves, variation);
}

KvVector3 &MultiFractal(const KvVector3 &p, KvVector3 &out, double scale, double offset,
                        double lacunarity, double octaves, double variation) {
  double v[3], g[3];
  Varied<true>(p, variation, v);
  ComponentGains(Identity, v, scale, offset, g);
  return VectorSum<true>(NoBasis(), p, v, out, g, lacunarity, octaves, variation);
}

double UMultiFractal(const KvVector3 &p, double scale, double offset, double lacunarity,
                     double octaves, double variation) {
  double v = Varied<false>(p, variation);
  double g = std::fabs(scale * v) + offset;
  return ScalarSum<false>(NoBasis(), p, &v, g, lacunarity, octaves, variation);
}

KvVector3 &UMultiFractal(const KvVector3 &p, KvVector3 &out, double scale, double offset,
                         double lacunarity, double octaves, double variation) {
  double v[3], g[3];
  Varied<false>(p, variation, v);
  ComponentGains(Identity, v, scale, offset, g);
  return VectorSum<false>(NoBasis(), p, v, out, g, lacunarity, octaves, variation);
}

double GeneralMultiFractal(double (*basis)(double), const KvVector3 &p, double scale, double offset,
                           double lacunarity, double octaves, double variation) {
  double (*b)(double) = basis ? basis : Identity;
  double v = Varied<true>(p, variation);
  double g = std::fabs(b(v)) * scale + offset;
  return ScalarSumOf<true>(basis, p, &v, g, lacunarity, octaves, variation);
}

KvVector3 &GeneralMultiFractal(double (*basis)(double), const KvVector3 &p, KvVector3 &out,
                               double scale, double offset, double lacunarity, double octaves,
                               double variation) {
  double (*b)(double) = basis ? basis : Identity;
  double v[3], g[3];
  Varied<true>(p, variation, v);
  ComponentGains(b, v, scale, offset, g);
  return VectorSumOf<true>(basis, p, v, out, g, lacunarity, octaves, variation);
}

namespace {

const double kPi = 3.14159265358979323846;
const double kE = 2.71828182845904523536;

inline double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }

}  // namespace

double KvNormalBasis(double x) { return x; }
double KvUNormalBasis(double x) { return 0.5 + 0.5 * x; }
double KvRidgedBasis(double x) { return RidgedValue(x); }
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
