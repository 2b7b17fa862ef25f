// Turbulence, general turbulence, multifractals and the basis functions.
// Octave 1 is the varied noise at the point with weight 1; octave k >= 2 is
// the plain noise at transform k of lacunarity^(k-1) times the point, with
// weight gain^(k-1); a fractional octave count adds the next octave scaled
// by its fraction.  Counts that are not positive give 0; counts above 255
// are clamped to 255 so that every octave has a stored transform.
// The sums themselves are in noise_paths.inc, compiled once per instruction
// set; each public function here takes the path the processor runs.
#include "foundation/turbulence.h"

#include <cmath>

#include "foundation/noise.h"
#include "foundation/noise_paths.h"
#include "foundation/noise_tables.h"

namespace kv_noise_base {
#include "foundation/noise_paths.inc"
}  // namespace kv_noise_base

double Turbulence(const KvVector3 &p, double gain, double lacunarity, double octaves,
                  double variation) {
  KV_NOISE_PATH_CALL(Turbulence(p, gain, lacunarity, octaves, variation));
}

KvVector3 &Turbulence(const KvVector3 &p, KvVector3 &out, double gain, double lacunarity,
                      double octaves, double variation) {
  KV_NOISE_PATH_CALL(Turbulence(p, out, gain, lacunarity, octaves, variation));
}

KvVector3 &Turbulence(const KvVector3 &p, KvVector3 &out, KvVector3 gain, double lacunarity,
                      double octaves, double variation) {
  KV_NOISE_PATH_CALL(Turbulence(p, out, gain, lacunarity, octaves, variation));
}

double UTurbulence(const KvVector3 &p, double gain, double lacunarity, double octaves,
                   double variation) {
  KV_NOISE_PATH_CALL(UTurbulence(p, gain, lacunarity, octaves, variation));
}

KvVector3 &UTurbulence(const KvVector3 &p, KvVector3 &out, double gain, double lacunarity,
                       double octaves, double variation) {
  KV_NOISE_PATH_CALL(UTurbulence(p, out, gain, lacunarity, octaves, variation));
}

KvVector3 &UTurbulence(const KvVector3 &p, KvVector3 &out, KvVector3 gain, double lacunarity,
                       double octaves, double variation) {
  KV_NOISE_PATH_CALL(UTurbulence(p, out, gain, lacunarity, octaves, variation));
}

double GeneralTurbulence(double (*basis)(double), const KvVector3 &p, double gain,
                         double lacunarity, double octaves, double variation) {
  KV_NOISE_PATH_CALL(GeneralTurbulence(basis, p, gain, lacunarity, octaves, variation));
}

KvVector3 &GeneralTurbulence(double (*basis)(double), const KvVector3 &p, KvVector3 &out,
                             double gain, double lacunarity, double octaves, double variation) {
  KV_NOISE_PATH_CALL(GeneralTurbulence(basis, p, out, gain, lacunarity, octaves, variation));
}

KvVector3 &GeneralTurbulence(double (*basis)(double), const KvVector3 &p, KvVector3 &out,
                             KvVector3 gain, double lacunarity, double octaves, double variation) {
  KV_NOISE_PATH_CALL(GeneralTurbulence(basis, p, out, gain, lacunarity, octaves, variation));
}

double MultiFractal(const KvVector3 &p, double scale, double offset, double lacunarity,
                    double octaves, double variation) {
  KV_NOISE_PATH_CALL(MultiFractal(p, scale, offset, lacunarity, octaves, variation));
}

KvVector3 &MultiFractal(const KvVector3 &p, KvVector3 &out, double scale, double offset,
                        double lacunarity, double octaves, double variation) {
  KV_NOISE_PATH_CALL(MultiFractal(p, out, scale, offset, lacunarity, octaves, variation));
}

double UMultiFractal(const KvVector3 &p, double scale, double offset, double lacunarity,
                     double octaves, double variation) {
  KV_NOISE_PATH_CALL(UMultiFractal(p, scale, offset, lacunarity, octaves, variation));
}

KvVector3 &UMultiFractal(const KvVector3 &p, KvVector3 &out, double scale, double offset,
                         double lacunarity, double octaves, double variation) {
  KV_NOISE_PATH_CALL(UMultiFractal(p, out, scale, offset, lacunarity, octaves, variation));
}

double GeneralMultiFractal(double (*basis)(double), const KvVector3 &p, double scale, double offset,
                           double lacunarity, double octaves, double variation) {
  KV_NOISE_PATH_CALL(GeneralMultiFractal(basis, p, scale, offset, lacunarity, octaves, variation));
}

KvVector3 &GeneralMultiFractal(double (*basis)(double), const KvVector3 &p, KvVector3 &out,
                               double scale, double offset, double lacunarity, double octaves,
                               double variation) {
  KV_NOISE_PATH_CALL(
      GeneralMultiFractal(basis, p, out, scale, offset, lacunarity, octaves, variation));
}

namespace {

const double kPi = 3.14159265358979323846;
const double kE = 2.71828182845904523536;

inline double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }

}  // namespace

double KvNormalBasis(double x) { return x; }
double KvUNormalBasis(double x) { return 0.5 + 0.5 * x; }
double KvRidgedBasis(double x) { return kv_noise_base::RidgedValue(x); }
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
