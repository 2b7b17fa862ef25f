// A target with undefined behaviour on every input (a signed overflow), for
// the sanitizer build: the driver must count what UBSan finds as a crash.
#include <climits>
#include <cstdint>
#include <vector>

#include "fuzz_seeds.h"

void FuzzSeeds(std::vector<std::vector<uint8_t>> &seeds) { seeds.push_back({1}); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  volatile int big = INT_MAX;
  volatile int step = size > 0 ? data[0] : 1;
  int sum = big + step;
  return sum == 0;
}
