// Value noise over the tables of "noise.dat" and the loader of that file.
// File layout (little-endian, 35912 bytes, no header): 256 lattice values
// (doubles), 256 permutation entries (32-bit integers in 0..255), the 2D, 3D
// and 4D offsets (doubles) and 256 octave transforms of 16 doubles each, row
// by row.
#include "foundation/noise.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/error.h"
#include "foundation/noise_paths.h"
#include "foundation/noise_tables.h"

namespace kv_noise {

double NOISE_VALUE_TABLE[256];
int32_t NOISE_PERMUTATION_TABLE[512];
double NOISE_PERMUTED_VALUES[512];
double NOISE_OFFSET_2D[2];
double NOISE_OFFSET_3D[3];
double NOISE_OFFSET_4D[4];
double NOISE_OCTAVE_TRANSFORMS[256][4][4];
double NOISE_OCTAVE_STEPS[256][12];
double NOISE_OCTAVE_PAIRS[255][24];
double NOISE_OCTAVE_QUADS[256][48];

namespace {

// The wide path where the processor and the system run AVX2.
bool WidePathRuns() {
#if defined(KV_NOISE_WIDE_PATH)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace

bool wideNoisePath = WidePathRuns();

bool UseWideNoisePath(bool wide) {
  const bool was = wideNoisePath;
  wideNoisePath = wide && WidePathRuns();
  return was;
}

}  // namespace kv_noise

using namespace kv_noise;

namespace {

constexpr size_t NOISE_FILE_SIZE = 35912;
unsigned char noiseLoaded = 0;

void Report(const char *message, long level) { KvReportError(message, "KvNoiseInit()", level); }

double GetDouble(const unsigned char *&at) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i)
    bits |= uint64_t(at[i]) << (8 * i);
  at += 8;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

int32_t GetInt32(const unsigned char *&at) {
  uint32_t bits = 0;
  for (int i = 0; i < 4; ++i)
    bits |= uint32_t(at[i]) << (8 * i);
  at += 4;
  return int32_t(bits);
}

}  // namespace

void KvNoiseInit() {
  if (noiseLoaded)
    return;
  noiseLoaded = 1;

  const char *dir = std::getenv("ZADERIZAZEZUD");
  if (!dir) {
    Report(
        "the ZADERIZAZEZUD environment variable is not defined:\n"
        "falling back to the current working directory",
        0);
    dir = ".";
  }
  // The value may be the texture search path, ';'-separated: the whole
  // value is tried as one directory first (a name may hold a ';'), then each
  // entry in turn.
  std::string value = dir;
  FILE *f = std::fopen((value + "/noise.dat").c_str(), "rb");
  for (size_t start = 0; !f && value.find(';') != std::string::npos && start <= value.size();) {
    size_t end = value.find(';', start);
    if (end == std::string::npos)
      end = value.size();
    if (end > start)
      f = std::fopen((value.substr(start, end - start) + "/noise.dat").c_str(), "rb");
    start = end + 1;
  }
  if (!f) {
    Report("unable to open \"noise.dat\"", 1);
    return;
  }
  unsigned char data[NOISE_FILE_SIZE];
  size_t got = std::fread(data, 1, NOISE_FILE_SIZE, f);
  std::fclose(f);
  if (got != NOISE_FILE_SIZE) {
    Report("\"noise.dat\" is too short", 1);
    return;
  }

  // Check the whole file before any table changes.
  const unsigned char *at = data + 2048;
  for (int i = 0; i < 256; ++i) {
    int32_t entry = GetInt32(at);
    if (entry < 0 || entry > 255) {
      Report("\"noise.dat\" holds a permutation entry outside 0..255", 1);
      return;
    }
  }

  at = data;
  for (int i = 0; i < 256; ++i)
    NOISE_VALUE_TABLE[i] = GetDouble(at);
  for (int i = 0; i < 256; ++i)
    NOISE_PERMUTATION_TABLE[i] = GetInt32(at);
  for (int i = 0; i < 256; ++i)
    NOISE_PERMUTATION_TABLE[256 + i] = NOISE_PERMUTATION_TABLE[i];
  for (double &v : NOISE_OFFSET_2D)
    v = GetDouble(at);
  for (double &v : NOISE_OFFSET_3D)
    v = GetDouble(at);
  for (double &v : NOISE_OFFSET_4D)
    v = GetDouble(at);
  for (auto &m : NOISE_OCTAVE_TRANSFORMS)
    for (auto &row : m)
      for (double &v : row)
        v = GetDouble(at);

  // The layouts the kernels read.
  for (int k = 0; k < 512; ++k)
    NOISE_PERMUTED_VALUES[k] = NOISE_VALUE_TABLE[NOISE_PERMUTATION_TABLE[k]];
  for (int k = 0; k < 256; ++k) {
    const double(*m)[4] = NOISE_OCTAVE_TRANSFORMS[k];
    double *step = NOISE_OCTAVE_STEPS[k];
    for (int c = 0; c < 4; ++c) {
      step[2 * c] = m[0][c];
      step[2 * c + 1] = m[1][c];
      step[8 + c] = m[2][c];
    }
  }
  for (int k = 0; k < 255; ++k)
    for (int c = 0; c < 3; ++c)
      for (int j = 0; j < 4; ++j) {
        NOISE_OCTAVE_PAIRS[k][8 * c + 2 * j] = NOISE_OCTAVE_TRANSFORMS[k][c][j];
        NOISE_OCTAVE_PAIRS[k][8 * c + 2 * j + 1] = NOISE_OCTAVE_TRANSFORMS[k + 1][c][j];
      }
  for (int k = 0; k < 256; ++k)
    for (int c = 0; c < 3; ++c)
      for (int j = 0; j < 4; ++j)
        for (int l = 0; l < 4; ++l)
          NOISE_OCTAVE_QUADS[k][16 * c + 4 * j + l] =
              NOISE_OCTAVE_TRANSFORMS[k + l < 256 ? k + l : 255][c][j];
}

double UNoise(const KvVector2 &p) { return UNoise2(p.x, p.y); }
double UNoise(const KvVector3 &p) { KV_NOISE_PATH_CALL(UNoise(p)); }
double UNoise(const KvVector4 &p) { return UNoise4(p.x, p.y, p.z, p.w); }
double Noise(const KvVector2 &p) { return 2.0 * UNoise2(p.x, p.y) - 1.0; }
double Noise(const KvVector3 &p) { KV_NOISE_PATH_CALL(Noise(p)); }
double Noise(const KvVector4 &p) { return 2.0 * UNoise4(p.x, p.y, p.z, p.w) - 1.0; }

KvVector2 &UNoise(const KvVector2 &p, KvVector2 &out) {
  const double x = p.x, y = p.y;
  out.x = UNoise2(x, y);
  out.y = UNoise2(-y, x);
  return out;
}

KvVector3 &UNoise(const KvVector3 &p, KvVector3 &out) { KV_NOISE_PATH_CALL(UNoise(p, out)); }

KvVector4 &UNoise(const KvVector4 &p, KvVector4 &out) {
  const double x = p.x, y = p.y, z = p.z, w = p.w;
  out.x = UNoise4(x, y, z, w);
  out.y = UNoise4(-y, z, -w, -x);
  out.z = UNoise4(-z, w, x, -y);
  out.w = UNoise4(w, -x, y, -z);
  return out;
}

namespace {

// Number of components of KvVector2, KvVector3 or KvVector4.
template <class V>
constexpr int Components() {
  return int(sizeof(V) / sizeof(double));
}

// Maps every component from [0, 1] to [-1, 1].
template <class V>
V &ToSigned(V &out) {
  for (int c = 0; c < Components<V>(); ++c)
    out[c] = 2.0 * out[c] - 1.0;
  return out;
}

}  // namespace

KvVector2 &Noise(const KvVector2 &p, KvVector2 &out) { return ToSigned(UNoise(p, out)); }
KvVector3 &Noise(const KvVector3 &p, KvVector3 &out) { KV_NOISE_PATH_CALL(Noise(p, out)); }
KvVector4 &Noise(const KvVector4 &p, KvVector4 &out) { return ToSigned(UNoise(p, out)); }

namespace {

// The point displaced by variation times the vector noise (signed or
// unsigned) at the point moved by 0.5 on every axis.
template <class V>
V Displaced(const V &p, double variation, bool isSigned) {
  V h = p, d;
  for (int c = 0; c < Components<V>(); ++c)
    h[c] += 0.5;
  isSigned ? Noise(h, d) : UNoise(h, d);
  V q = p;
  for (int c = 0; c < Components<V>(); ++c)
    q[c] += variation * d[c];
  return q;
}

template <class V>
double Varied(const V &p, double variation, bool isSigned) {
  if (variation == 0)
    return isSigned ? Noise(p) : UNoise(p);
  V q = Displaced(p, variation, isSigned);
  return isSigned ? Noise(q) : UNoise(q);
}

template <class V>
V &VariedVector(const V &p, V &out, double variation, bool isSigned) {
  V q = variation == 0 ? p : Displaced(p, variation, isSigned);
  return isSigned ? Noise(q, out) : UNoise(q, out);
}

}  // namespace

double VariedNoise(const KvVector2 &p, double v) { return Varied(p, v, true); }
double VariedNoise(const KvVector3 &p, double v) { KV_NOISE_PATH_CALL(VariedNoise(p, v)); }
double VariedNoise(const KvVector4 &p, double v) { return Varied(p, v, true); }
KvVector2 &VariedNoise(const KvVector2 &p, KvVector2 &out, double v) {
  return VariedVector(p, out, v, true);
}
KvVector3 &VariedNoise(const KvVector3 &p, KvVector3 &out, double v) {
  KV_NOISE_PATH_CALL(VariedNoise(p, out, v));
}
KvVector4 &VariedNoise(const KvVector4 &p, KvVector4 &out, double v) {
  return VariedVector(p, out, v, true);
}

double UVariedNoise(const KvVector2 &p, double v) { return Varied(p, v, false); }
double UVariedNoise(const KvVector3 &p, double v) { KV_NOISE_PATH_CALL(UVariedNoise(p, v)); }
double UVariedNoise(const KvVector4 &p, double v) { return Varied(p, v, false); }
void UVariedNoise(const KvVector3 &p, const KvVector3 &q, double v, double &a, double &b) {
  KV_NOISE_PATH_CALL(UVariedNoise(p, q, v, a, b));
}
KvVector2 &UVariedNoise(const KvVector2 &p, KvVector2 &out, double v) {
  return VariedVector(p, out, v, false);
}
KvVector3 &UVariedNoise(const KvVector3 &p, KvVector3 &out, double v) {
  KV_NOISE_PATH_CALL(UVariedNoise(p, out, v));
}
KvVector4 &UVariedNoise(const KvVector4 &p, KvVector4 &out, double v) {
  return VariedVector(p, out, v, false);
}
