// Runs a fuzz target in one process, as libFuzzer does, through the
// runner of libfuzzer_exit.c (a fault ends the input, not the process), and
// fails when the heap or the files left grow with the inputs: what an input
// makes, and what the library's routines it calls make, must be deleted
// also when a fault cuts the input short, and so must what they register
// for release at the end of the process (foundation/resource.h: a temporary
// file's handler, an image under way).  The inputs are the target's
// first seeds, whole and cut short (most of which the library refuses), run
// again and again in a directory of their own, which is also the scenes'
// DUZOZARUVIDEV.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include "foundation/resource.h"
#include "fuzz_seeds.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_CUT_SHORT_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KV_CUT_SHORT_ASAN 1
#endif
#ifdef KV_CUT_SHORT_ASAN
#include <sanitizer/allocator_interface.h>
#endif

// The runner's entry (the target's own is renamed for this build).
#undef LLVMFuzzerTestOneInput
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

// Inputs of a round, and rounds measured after the first.
constexpr size_t kInputs = 24;
constexpr int kRounds = 8;
// Heap a measured input may leave on average: the text of a fault's report
// and the like, which the frames a fault skips hold.  The targets leave 0 to
// about 400 bytes (less under AddressSanitizer); a kilobyte more, a file
// left open with its buffer for one, fails.
constexpr double kBytesPerInput = 768;
// Files the inputs may leave in all: the outputs their scenes name.
constexpr size_t kFilesLeft = 16;

size_t HeapInUse() {
#ifdef KV_CUT_SHORT_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
}

size_t FilesIn(const std::string &directory) {
  size_t n = 0;
  DIR *d = opendir(directory.c_str());
  while (dirent *e = d ? readdir(d) : nullptr)
    n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
  if (d)
    closedir(d);
  return n;
}

}  // namespace

int main() {
  const char *tmp = std::getenv("DUZOZARUVIDEV");
  std::string pattern = std::string(tmp ? tmp : "/tmp") + "/cut_short_XXXXXX";
  if (!mkdtemp(&pattern[0]) || chdir(pattern.c_str()) != 0)
    return 2;
  setenv("DUZOZARUVIDEV", pattern.c_str(), 1);

  std::vector<std::vector<uint8_t>> seeds, inputs;
  FuzzSeeds(seeds);
  for (size_t i = 0; i < seeds.size() && inputs.size() < kInputs; ++i) {
    const std::vector<uint8_t> &s = seeds[i];
    inputs.push_back(s);
    inputs.emplace_back(s.begin(), s.begin() + long(s.size() / 2));
    inputs.emplace_back(s.begin(), s.begin() + long(s.size() * 7 / 8));
  }
  if (FuzzRefusedInputs)
    FuzzRefusedInputs(inputs);
  auto round = [&] {
    for (const std::vector<uint8_t> &in : inputs)
      LLVMFuzzerTestOneInput(in.data(), in.size());
  };
  // The first round makes what lives as long as the process (tables,
  // caches) and the one fault that releases the registered resources.
  round();
  size_t before = HeapInUse();
  long handlersBefore = KvResourceCount();
  for (int r = 0; r < kRounds; ++r)
    round();
  size_t after = HeapInUse();
  long handlersAfter = KvResourceCount();
  double perInput = (double(after) - double(before)) / double(kRounds * inputs.size());
  size_t files = FilesIn(pattern);
  std::printf("cut short: %zu inputs, %d rounds, heap %zu -> %zu bytes, %.0f a input\n",
              inputs.size(), kRounds, before, after, perInput);
  std::printf("cut short: %zu files left\n", files);
  std::printf("cut short: resources registered %ld -> %ld\n", handlersBefore, handlersAfter);
  std::system(("rm -rf '" + pattern + "'").c_str());
  return perInput <= kBytesPerInput && files <= kFilesLeft && handlersAfter <= handlersBefore ? 0
                                                                                              : 1;
}
