// Fuzz target of the text scene-stream server: the input is replayed on a
// text proxy, whose output must replay to the same text again; then it is
// read through without executing, and a stream that replays is executed on a
// scene.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_cleanup.h"
#include "fuzz_seeds.h"
#include "remote/ascii_scene_proxy.h"
#include "remote/ascii_server.h"
#include "scene_stream_seeds.h"
#include "tests/remote/memory_streams.h"

void FuzzSeeds(std::vector<std::vector<uint8_t>> &seeds) {
  StringOA text;
  {
    KvASCIISceneProxy proxy(&text);
    WriteSeedScene(proxy);
  }
  seeds.emplace_back(text.text.begin(), text.text.end());
  const char *small[] = {
      "Begin End",
      "Begin NewLight a 1 list 2 int 1 string \"x\\040y\" LightOn 0 LightOff 0 End",
      "Begin TransformBegin 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 TransformEnd End",
  };
  for (const char *s : small)
    seeds.emplace_back(s, s + std::string(s).size());
}

namespace {

// What one input makes: its copy, the two replays' outputs, and the proxy
// and stream of the replay under way.
struct Made {
  std::string input;
  StringOA first, second;
  std::optional<KvASCIISceneProxy> proxy;
  std::optional<StringIA> in;
};

// Replays `stream` on a proxy that writes to `out`.
void Replay(Made &made, const std::string &stream, StringOA &out) {
  made.proxy.emplace(&out);
  made.in.emplace(stream);
  KvASCIIServer(&*made.in, &*made.proxy);
  made.proxy.reset();
  made.in.reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzRun run;
  Made &made = FuzzNew<Made>();
  made.input.assign(reinterpret_cast<const char *>(data), size);
  Replay(made, made.input, made.first);
  // What the proxy wrote is a well-formed stream that reproduces itself.
  Replay(made, made.first.text, made.second);
  if (made.second.text != made.first.text)
    abort();
  made.in.emplace(made.input);
  KvASCIIServer(&*made.in, (unsigned char)0);
  made.in.emplace(made.input);
  KvASCIIServer(&*made.in, (unsigned char)1);
  return 0;
}
