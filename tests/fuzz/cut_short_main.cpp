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
#include <unistd.h>

#include "foundation/resource.h"
#include "fuzz_seeds.h"
#include "tests/support/heap_in_use.h"

// The runner's entry (the target's own is renamed for this build).
#undef LLVMFuzzerTestOneInput
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

// Inputs, and the runs of each measured after a first round of all.
constexpr size_t kInputs = 24;
constexpr int kRounds = 8;
// Heap each input may leave a run, on average over kRounds runs in a row: the
// text of a fault's report and the like, which the frames a fault skips
// hold.  The targets' inputs leave 0 to about 400 bytes (less under
// AddressSanitizer); a kilobyte more, a file left open with its buffer or a
// half-made element for one, fails, however many inputs leave nothing.
constexpr double kBytesPerInput = 768;
// Files the inputs may leave in all: none (a file an input writes goes with
// it, however the input ends).
constexpr size_t kFilesLeft = 0;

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
  // Then each input kRounds times in a row, after a run that lets it take
  // the place of what the input before it kept (the latest report's text
  // and the like), and what those runs left.
  std::vector<double> left(inputs.size(), 0.0);
  size_t before = kvtest::HeapInUse();
  long handlersBefore = KvResourceCount();
  for (size_t i = 0; i < inputs.size(); ++i) {
    LLVMFuzzerTestOneInput(inputs[i].data(), inputs[i].size());
    size_t start = kvtest::HeapInUse();
    for (int r = 0; r < kRounds; ++r)
      LLVMFuzzerTestOneInput(inputs[i].data(), inputs[i].size());
    left[i] = double(kvtest::HeapInUse()) - double(start);
  }
  size_t after = kvtest::HeapInUse();
  long handlersAfter = KvResourceCount();
  double perInput = (double(after) - double(before)) / double((kRounds + 1) * inputs.size());
  size_t worst = 0;
  for (size_t i = 1; i < inputs.size(); ++i)
    if (left[i] > left[worst])
      worst = i;
  double worstPerRun = left[worst] / kRounds;
  size_t files = FilesIn(pattern);
  std::printf("cut short: %zu inputs, %d runs each, heap %zu -> %zu bytes, %.0f a run\n",
              inputs.size(), kRounds + 1, before, after, perInput);
  std::printf("cut short: most left by one input: input %zu, %.0f bytes a run\n", worst,
              worstPerRun);
  std::printf("cut short: %zu files left\n", files);
  std::printf("cut short: resources registered %ld -> %ld\n", handlersBefore, handlersAfter);
  std::system(("rm -rf '" + pattern + "'").c_str());
  return worstPerRun <= kBytesPerInput && files <= kFilesLeft && handlersAfter <= handlersBefore
             ? 0
             : 1;
}
