// Small deterministic mutation driver for the *_fuzz.cpp targets, which
// replays their seeds and corpus in CI.  The inputs run in a child process,
// one after another, since the library ends the process on a damaged file
// (exit status 1, which is fine: a new child goes on with the next input);
// a child killed by a signal, ending with another status or spending longer
// than kInputSeconds on one input (a hang) is a crash of the input it was
// running, which is saved as crash-<target>-<n>.bin, and a new child goes on
// after it.  The sanitizers end a child with statuses of their own (86
// AddressSanitizer, 87 UndefinedBehaviorSanitizer), never 0 or 1, so their
// findings count.
//
// Usage: <target> [iterations] [seed]    runs the seeds, the corpus files
//                                        and then mutations of them
//        <target> --seeds <directory>    writes the built-in seeds there
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/random.h"
#include "fuzz_seeds.h"
#include "scene/tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// Read by the sanitizer runtimes, when the driver is built with them.
extern "C" const char *__asan_default_options() { return "exitcode=86"; }
extern "C" const char *__ubsan_default_options() {
  return "halt_on_error=1:exitcode=87:print_stacktrace=1";
}

namespace {

// The time one input may take, as scripts/fuzz allows under libFuzzer.
constexpr unsigned kInputSeconds = 30;

uint32_t state;

uint32_t Next() {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

void Mutate(std::vector<uint8_t> &d) {
  static const uint8_t interesting[] = {0, 1, 2, 10, 16, 24, 32, 50, 127, 128, 255};
  int steps = 1 + Next() % 4;
  for (int s = 0; s < steps; s++) {
    size_t n = d.size();
    switch (Next() % 7) {
      case 0:
        if (n)
          d[Next() % n] ^= static_cast<uint8_t>(1u << (Next() % 8));
        break;
      case 1:
        if (n)
          d[Next() % n] = interesting[Next() % sizeof interesting];
        break;
      case 2:
        if (n)
          d[Next() % n] = static_cast<uint8_t>(Next());
        break;
      case 3:
        if (n)
          d.resize(Next() % n);
        break;
      case 4:
        d.insert(d.begin() + (n ? Next() % (n + 1) : 0), static_cast<uint8_t>(Next()));
        break;
      case 5:
        if (n > 1) {
          size_t a = Next() % n, len = 1 + Next() % (n - a);
          d.erase(d.begin() + a, d.begin() + a + len);
        }
        break;
      default:
        // Overwrite a 16-bit field with an extreme value.
        if (n > 1) {
          size_t a = Next() % (n - 1);
          uint16_t v = Next() % 2 ? 0xFFFF : static_cast<uint16_t>(Next() % 300);
          d[a] = static_cast<uint8_t>(v);
          d[a + 1] = static_cast<uint8_t>(v >> 8);
        }
        break;
    }
  }
}

// Runs inputs[from], inputs[from + 1], ... in one child until the child
// ends; returns the index of the input it ended on (inputs.size() when it
// ran them all) and sets `crashed` when that ending was a crash.
size_t RunFrom(const std::vector<std::vector<uint8_t>> &inputs, size_t from, bool &crashed) {
  // The input the child is running, where the parent can read it.
  static volatile long *running = static_cast<volatile long *>(
      mmap(nullptr, sizeof(long), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  if (running == MAP_FAILED) {
    std::perror("mmap");
    std::exit(2);
  }
  *running = static_cast<long>(from);
  pid_t pid = fork();
  if (pid == 0) {
    for (size_t i = from; i < inputs.size(); i++) {
      *running = static_cast<long>(i);
      alarm(kInputSeconds);
      LLVMFuzzerTestOneInput(inputs[i].data(), inputs[i].size());
    }
    *running = static_cast<long>(inputs.size());
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) {
    std::perror("fork");
    std::exit(2);
  }
  size_t at = static_cast<size_t>(*running);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
    std::fprintf(stderr, "input ran longer than %u s\n", kInputSeconds);
  crashed = !(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1));
  return at;
}

// Every file of the target's corpus directory, in name order.
void ReadCorpus(const std::string &directory, std::vector<std::vector<uint8_t>> &corpus) {
  std::vector<std::string> names;
  if (DIR *d = opendir(directory.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.')
        names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  for (const std::string &name : names) {
    FILE *f = std::fopen((directory + "/" + name).c_str(), "rb");
    if (!f)
      continue;
    std::vector<uint8_t> bytes;
    uint8_t piece[65536];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, f)) > 0)
      bytes.insert(bytes.end(), piece, piece + n);
    std::fclose(f);
    corpus.push_back(bytes);
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "--seeds") == 0) {
    std::vector<std::vector<uint8_t>> seeds;
    FuzzSeeds(seeds);
    for (size_t i = 0; i < seeds.size(); ++i) {
      std::string name = std::string(argv[2]) + "/seed-" + std::to_string(i);
      FILE *f = std::fopen(name.c_str(), "wb");
      if (!f || std::fwrite(seeds[i].data(), 1, seeds[i].size(), f) != seeds[i].size()) {
        std::fprintf(stderr, "cannot write %s\n", name.c_str());
        return 1;
      }
      std::fclose(f);
    }
    return 0;
  }
  long iterations = argc > 1 ? std::atol(argv[1]) : 2000;
  state = argc > 2 ? static_cast<uint32_t>(std::atol(argv[2])) : 2463534242u;
  if (state == 0)
    state = 1;
  std::string target = argv[0];
  target = target.substr(target.find_last_of('/') + 1);

  std::vector<std::vector<uint8_t>> corpus;
  FuzzSeeds(corpus);
#ifdef FUZZ_CORPUS_DIR
  ReadCorpus(FUZZ_CORPUS_DIR, corpus);
#endif
  if (corpus.empty())
    corpus.push_back({});
  // Every seed and corpus file runs at least once.
  if (iterations < static_cast<long>(corpus.size()))
    iterations = static_cast<long>(corpus.size());
  // The library's shared tables, which the first scene of a process fills,
  // are filled here, so that every child finds them ready.
  KvFillSceneTables();
  KvRVectorInit();
  std::vector<std::vector<uint8_t>> inputs;
  for (long i = 0; i < iterations; i++) {
    inputs.push_back(i < static_cast<long>(corpus.size()) ? corpus[i]
                                                          : corpus[Next() % corpus.size()]);
    if (i >= static_cast<long>(corpus.size()))
      Mutate(inputs.back());
  }
  long crashes = 0;
  for (size_t i = 0; i < inputs.size(); i++) {
    bool crashed = false;
    i = RunFrom(inputs, i, crashed);
    if (i >= inputs.size() || !crashed)
      continue;
    std::string name = "crash-" + target + "-" + std::to_string(crashes++) + ".bin";
    if (FILE *f = std::fopen(name.c_str(), "wb")) {
      std::fwrite(inputs[i].data(), 1, inputs[i].size(), f);
      std::fclose(f);
    }
    std::fprintf(stderr, "%s: crash on input %zu, saved as %s\n", target.c_str(), i, name.c_str());
  }
  std::printf("%s: %ld inputs, %ld crashes\n", target.c_str(), iterations, crashes);
  return crashes ? 1 : 0;
}
