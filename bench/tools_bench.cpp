// The filtering tools' own work (kvtfilter, kvtsmooth, kvtdof) over images of
// one pixel count and widths from 1,000 to 16,000: the time of a pixel should
// not grow with the width.  A 4000 x 3000 filter is the common case; and
// with VADODURIV_BENCH_HUGE set, a 16384 x 16384 one (gigabytes of files,
// minutes: run by hand).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

#include "bench/bench_support.h"
#include "image/kvt.h"
#include "tools/filters.h"

namespace {

// Colour, alpha and depth that vary from pixel to pixel the same way at
// every width; the depth lies between 1 and 2.
struct Pattern : KvTextureSaver {
  unsigned short w, h;
  Pattern(unsigned short width, unsigned short height) : w(width), h(height) {}
  bool HasCChannel() const override { return true; }
  bool HasAChannel() const override { return true; }
  bool HasZChannel() const override { return true; }
  unsigned short GetWidth() const override { return w; }
  unsigned short GetHeight() const override { return h; }
  void GetCPixel(long x, long y, KvVector3 &c) const override {
    c = {(x % 97) * 0.01, (y % 89) * 0.01, ((x + y) % 13) * 0.07};
  }
  void GetAPixel(long x, long y, double &a) const override { a = ((x * 7 + y) % 11) * 0.09; }
  void GetZPixel(long x, long y, double &z) const override {
    z = 1.5 + 0.5 * std::sin(x * 0.37 + y * 0.11);
  }
};

std::string TempName(const char *stem) {
  const char *dir = std::getenv("TMPDIR");
  std::string name = std::string(dir && *dir ? dir : "/tmp") + "/" + stem + "XXXXXX";
  int fd = mkstemp(&name[0]);
  if (fd >= 0)
    close(fd);
  return name;
}

// Input images made once per size, removed when the program ends.
struct Inputs {
  std::map<std::pair<long, long>, std::string> names;
  ~Inputs() {
    for (const auto &n : names)
      unlink(n.second.c_str());
  }
  const std::string &Get(long w, long h) {
    auto it = names.find({w, h});
    if (it != names.end())
      return it->second;
    std::string name = TempName("bench_tool_in_");
    Pattern p(static_cast<unsigned short>(w), static_cast<unsigned short>(h));
    KvSaveTexture(name.c_str(), &p);
    return names[{w, h}] = name;
  }
};
Inputs gInputs;

// Runs one tool over a width x (pixels / width) image; rates are per pixel.
template <class Tool>
void RunTool(benchmark::State &state, long w, long h, Tool tool) {
  const std::string &in = gInputs.Get(w, h);
  const std::string out = TempName("bench_tool_out_");
  for (auto _ : state) {
    kvbench::QuietStderr quiet;
    if (!tool(in.c_str(), out.c_str()))
      state.SkipWithError("the tool failed");
  }
  unlink(out.c_str());
  state.SetItemsProcessed(state.iterations() * w * h);
  state.counters["ns_per_pixel"] =
      benchmark::Counter(double(state.iterations()) * w * h,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const long kPixels = 1600000;

// The widths every tool is timed at, over the same pixel count.
void Widths(benchmark::internal::Benchmark *b) {
  for (long w : {1000, 2000, 4000, 8000, 16000})
    b->Arg(w);
  b->Unit(benchmark::kMillisecond);
}

void BM_ToolFilterByWidth(benchmark::State &state) {
  const long w = state.range(0);
  RunTool(state, w, kPixels / w, [](const char *i, const char *o) { return KvFilterKvt(i, o); });
}
BENCHMARK(BM_ToolFilterByWidth)->Apply(Widths);

void BM_ToolSmoothByWidth(benchmark::State &state) {
  const long w = state.range(0);
  RunTool(state, w, kPixels / w,
          [](const char *i, const char *o) { return KvSmoothKvt(i, o, 0.75, 0.75, 0.75); });
}
BENCHMARK(BM_ToolSmoothByWidth)->Apply(Widths);

// The mask of 2 bounds every pixel's window the same at every width.
void BM_ToolDofByWidth(benchmark::State &state) {
  const long w = state.range(0);
  RunTool(state, w, kPixels / w,
          [](const char *i, const char *o) { return KvDofKvt(i, o, 1.0, 0.01, 2); });
}
BENCHMARK(BM_ToolDofByWidth)->Apply(Widths);

void BM_ToolFilterImage(benchmark::State &state) {
  const long w = state.range(0), h = state.range(1);
  if ((w > 4000 || h > 4000) && !std::getenv("VADODURIV_BENCH_HUGE")) {
    state.SkipWithError("set VADODURIV_BENCH_HUGE to run it");
    for (auto _ : state) {
    }
    return;
  }
  RunTool(state, w, h, [](const char *i, const char *o) { return KvFilterKvt(i, o); });
}
BENCHMARK(BM_ToolFilterImage)
    ->Args({4000, 3000})
    ->Args({16384, 16384})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
