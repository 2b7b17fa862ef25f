// Fuzz target of the polynomial root finder: the input chooses a degree of
// 0 to 40 and coefficients among ordinary values, zeros (leading ones
// included), NaN, infinities and extreme magnitudes; both Solve forms, Split
// and Bracket run into arrays of exactly the sizes their callers must give.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "fuzz_seeds.h"
#include "objects/primitives/poly.h"

namespace {

double Coefficient(uint8_t kind, uint8_t value) {
  double v = (static_cast<int>(value) - 128) / 16.0;
  switch (kind % 8) {
    case 0:
      return 0.0;
    case 1:
      return std::numeric_limits<double>::quiet_NaN();
    case 2:
      return value & 1 ? std::numeric_limits<double>::infinity()
                       : -std::numeric_limits<double>::infinity();
    case 3:
      return v * 1e300;
    case 4:
      return v * 1e-300;
    default:
      return v;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3)
    return 0;
  long degree = data[0] % 41;
  double a = (static_cast<int>(data[1]) - 128) / 8.0, b = (static_cast<int>(data[2]) - 128) / 8.0;
  KvPoly p;
  for (long i = 0; i <= degree; i++) {
    size_t at = 3 + 2 * i;
    uint8_t kind = at < size ? data[at] : 5, value = at + 1 < size ? data[at + 1] : 130;
    p.SetCoefficient(i, Coefficient(kind, value));
  }
  long slots = p.degree > 0 ? p.degree : 1;
  std::vector<double> roots(slots);
  p.Solve(roots.data(), 1e-8);
  p.Solve(roots.data(), a, b, 1e-8);
  p.Split(roots.data(), 1e-9);
  double root;
  if (p.degree >= 0)
    p.Bracket(a, b, root, 1e-8);
  return 0;
}

void FuzzSeeds(std::vector<std::vector<uint8_t>> &seeds) {
  // (x + 1)(x - 0.5)(x - 2) = x^3 - 1.5x^2 - 1.5x + 1 on [-2, 3].
  seeds.push_back({3, 112, 152, 5, 144, 5, 104, 5, 104, 5, 144});
  // A degree-40 polynomial with a zero leading term and a NaN.
  std::vector<uint8_t> wide = {40, 0, 255};
  for (int i = 0; i <= 40; i++) {
    wide.push_back(i == 40 ? 0 : (i == 7 ? 1 : 5));
    wide.push_back(static_cast<uint8_t>(100 + i));
  }
  seeds.push_back(wide);
  // Infinite and extreme coefficients of a quartic.
  seeds.push_back({4, 100, 200, 2, 1, 3, 200, 4, 20, 5, 129, 5, 144});
  // A constant.
  seeds.push_back({0, 0, 0, 5, 150});
}
