// Writes the noise tables file "noise.dat" (35912 bytes, little-endian, no
// header): 256 lattice values in [0, 1], a permutation of 0..255 as 32-bit
// integers, the 2D, 3D and 4D point offsets, and 256 affine octave
// transforms (a random rotation with a translation, fourth row 0 0 0 1).
// The seed is fixed, so every build produces the same file.
// Usage: noise_dat_gen OUTPUT
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// SplitMix64: small, well-mixed and identical on every platform.
struct Generator {
  uint64_t state;
  uint64_t Next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1] with 53 bits.
  double Unit() { return double(Next() >> 11) / double((1ull << 53) - 1); }
  double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
  // Uniform integer in 0..n-1 without modulo bias.
  uint32_t Below(uint32_t n) {
    uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    uint64_t r;
    do {
      r = Next();
    } while (r >= limit);
    return uint32_t(r % n);
  }
};

void PutDouble(std::vector<unsigned char> &out, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i)
    out.push_back((unsigned char)(bits >> (8 * i)));
}

void PutInt32(std::vector<unsigned char> &out, int32_t v) {
  uint32_t bits = uint32_t(v);
  for (int i = 0; i < 4; ++i)
    out.push_back((unsigned char)(bits >> (8 * i)));
}

// Rotation matrix of a uniformly distributed unit quaternion.
void RandomRotation(Generator &g, double m[3][3]) {
  const double pi = 3.14159265358979323846;
  double u1 = g.Unit(), u2 = g.Unit(), u3 = g.Unit();
  double a = std::sqrt(1.0 - u1), b = std::sqrt(u1);
  double w = a * std::sin(2 * pi * u2), x = a * std::cos(2 * pi * u2);
  double y = b * std::sin(2 * pi * u3), z = b * std::cos(2 * pi * u3);
  m[0][0] = 1 - 2 * (y * y + z * z);
  m[0][1] = 2 * (x * y - z * w);
  m[0][2] = 2 * (x * z + y * w);
  m[1][0] = 2 * (x * y + z * w);
  m[1][1] = 1 - 2 * (x * x + z * z);
  m[1][2] = 2 * (y * z - x * w);
  m[2][0] = 2 * (x * z - y * w);
  m[2][1] = 2 * (y * z + x * w);
  m[2][2] = 1 - 2 * (x * x + y * y);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  Generator g{0x5EEDF00DCAFEull};
  std::vector<unsigned char> out;
  out.reserve(35912);

  // Lattice values.
  for (int i = 0; i < 256; ++i)
    PutDouble(out, g.Unit());

  // Permutation of 0..255 (Fisher-Yates).
  int32_t perm[256];
  for (int i = 0; i < 256; ++i)
    perm[i] = i;
  for (int i = 255; i > 0; --i) {
    int j = int(g.Below(uint32_t(i + 1)));
    int32_t t = perm[i];
    perm[i] = perm[j];
    perm[j] = t;
  }
  for (int i = 0; i < 256; ++i)
    PutInt32(out, perm[i]);

  // Offsets of 2D, 3D and 4D points: away from the lattice and from the
  // origin, so that integer points of the caller are not lattice points.
  for (int i = 0; i < 2 + 3 + 4; ++i)
    PutDouble(out, g.Range(16.0, 240.0));

  // Octave transforms.
  for (int k = 0; k < 256; ++k) {
    double r[3][3];
    RandomRotation(g, r);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j)
        PutDouble(out, r[i][j]);
      PutDouble(out, g.Range(-128.0, 128.0));
    }
    PutDouble(out, 0.0);
    PutDouble(out, 0.0);
    PutDouble(out, 0.0);
    PutDouble(out, 1.0);
  }

  if (out.size() != 35912) {
    std::fprintf(stderr, "noise_dat_gen: internal size error (%zu bytes)\n", out.size());
    return 1;
  }
  // Write to a temporary name and rename, so an interrupted build never
  // leaves a short file behind.
  std::string tmp = std::string(argv[1]) + ".tmp";
  FILE *f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    std::perror(tmp.c_str());
    return 1;
  }
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(tmp.c_str(), argv[1]) != 0) {
    std::perror(argv[1]);
    std::remove(tmp.c_str());
    return 1;
  }
  return 0;
}
