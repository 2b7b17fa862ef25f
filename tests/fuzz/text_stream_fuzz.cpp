// Fuzz target of the text scene-stream server: the input is replayed on a
// text proxy, whose output must replay to the same text again; then it is
// read through without executing, and a stream that replays is executed on a
// scene.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string input(reinterpret_cast<const char *>(data), size);
  StringOA first;
  {
    KvASCIISceneProxy proxy(&first);
    StringIA in(input);
    KvASCIIServer(&in, &proxy);
  }
  // What the proxy wrote is a well-formed stream that reproduces itself.
  StringOA second;
  {
    KvASCIISceneProxy proxy(&second);
    StringIA in(first.text);
    KvASCIIServer(&in, &proxy);
  }
  if (second.text != first.text)
    abort();
  StringIA again(input);
  KvASCIIServer(&again, (unsigned char)0);
  StringIA executed(input);
  KvASCIIServer(&executed, (unsigned char)1);
  return 0;
}
