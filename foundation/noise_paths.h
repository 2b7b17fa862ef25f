// Internal to the noise and turbulence sources: the 3D noise entries and the
// fractal sums exist once per instruction set (noise_paths.inc compiled in
// each path's namespace), and the public functions take the widest path the
// processor runs.  kv_noise_base is the baseline build; kv_noise_wide is the
// same source compiled for AVX2 (never with fused multiply-add, so that every
// operation rounds as in the baseline), present on x86-64 only.
#pragma once

#include "foundation/vector.h"

#define KV_NOISE_PATH_FUNCTIONS                                                                   \
  double UNoise(const KvVector3 &p);                                                              \
  double Noise(const KvVector3 &p);                                                               \
  KvVector3 &UNoise(const KvVector3 &p, KvVector3 &out);                                          \
  KvVector3 &Noise(const KvVector3 &p, KvVector3 &out);                                           \
  double VariedNoise(const KvVector3 &p, double variation);                                       \
  KvVector3 &VariedNoise(const KvVector3 &p, KvVector3 &out, double variation);                   \
  double UVariedNoise(const KvVector3 &p, double variation);                                      \
  void UVariedNoise(const KvVector3 &p, const KvVector3 &q, double variation, double &a,          \
                    double &b);                                                                   \
  KvVector3 &UVariedNoise(const KvVector3 &p, KvVector3 &out, double variation);                  \
  double Turbulence(const KvVector3 &p, double gain, double lacunarity, double octaves,           \
                    double variation);                                                            \
  KvVector3 &Turbulence(const KvVector3 &p, KvVector3 &out, double gain, double lacunarity,       \
                        double octaves, double variation);                                        \
  KvVector3 &Turbulence(const KvVector3 &p, KvVector3 &out, KvVector3 gain, double lacunarity,    \
                        double octaves, double variation);                                        \
  double UTurbulence(const KvVector3 &p, double gain, double lacunarity, double octaves,          \
                     double variation);                                                           \
  KvVector3 &UTurbulence(const KvVector3 &p, KvVector3 &out, double gain, double lacunarity,      \
                         double octaves, double variation);                                       \
  KvVector3 &UTurbulence(const KvVector3 &p, KvVector3 &out, KvVector3 gain, double lacunarity,   \
                         double octaves, double variation);                                       \
  double GeneralTurbulence(double (*basis)(double), const KvVector3 &p, double gain,              \
                           double lacunarity, double octaves, double variation);                  \
  KvVector3 &GeneralTurbulence(double (*basis)(double), const KvVector3 &p, KvVector3 &out,       \
                               double gain, double lacunarity, double octaves, double variation); \
  KvVector3 &GeneralTurbulence(double (*basis)(double), const KvVector3 &p, KvVector3 &out,       \
                               KvVector3 gain, double lacunarity, double octaves,                 \
                               double variation);                                                 \
  double MultiFractal(const KvVector3 &p, double scale, double offset, double lacunarity,         \
                      double octaves, double variation);                                          \
  KvVector3 &MultiFractal(const KvVector3 &p, KvVector3 &out, double scale, double offset,        \
                          double lacunarity, double octaves, double variation);                   \
  double UMultiFractal(const KvVector3 &p, double scale, double offset, double lacunarity,        \
                       double octaves, double variation);                                         \
  KvVector3 &UMultiFractal(const KvVector3 &p, KvVector3 &out, double scale, double offset,       \
                           double lacunarity, double octaves, double variation);                  \
  double GeneralMultiFractal(double (*basis)(double), const KvVector3 &p, double scale,           \
                             double offset, double lacunarity, double octaves, double variation); \
  KvVector3 &GeneralMultiFractal(double (*basis)(double), const KvVector3 &p, KvVector3 &out,     \
                                 double scale, double offset, double lacunarity, double octaves,  \
                                 double variation);

namespace kv_noise_base {
KV_NOISE_PATH_FUNCTIONS
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KV_NOISE_WIDE_PATH 1
namespace kv_noise_wide {
KV_NOISE_PATH_FUNCTIONS
}
#endif

namespace kv_noise {

// Whether the public functions take kv_noise_wide: the processor and the
// system support AVX2.  Set when the library is loaded.
extern bool wideNoisePath;

// Chooses the path for the tests of both (true takes the wide path only
// where the processor runs it); returns whether the wide path was taken
// before.
bool UseWideNoisePath(bool wide);

}  // namespace kv_noise

// The body of a public function: the same call on the chosen path.
#if defined(KV_NOISE_WIDE_PATH)
#define KV_NOISE_PATH_CALL(call) \
  return kv_noise::wideNoisePath ? kv_noise_wide::call : kv_noise_base::call
#else
#define KV_NOISE_PATH_CALL(call) return kv_noise_base::call
#endif
