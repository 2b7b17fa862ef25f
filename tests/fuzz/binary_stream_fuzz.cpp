// Fuzz target of the binary scene-stream server: the input is replayed on a
// binary proxy, whose output must replay to the same bytes again; then it is
// read through without executing, and a stream that replays is executed on a
// scene.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_seeds.h"
#include "remote/binary_scene_proxy.h"
#include "remote/binary_server.h"
#include "scene_stream_seeds.h"
#include "tests/remote/memory_streams.h"

void FuzzSeeds(std::vector<std::vector<uint8_t>> &seeds) {
  BytesOB bytes;
  {
    KvBinarySceneProxy proxy(&bytes);
    WriteSeedScene(proxy);
  }
  seeds.push_back(bytes.bytes);
  BytesOB small;
  {
    KvBinarySceneProxy proxy(&small);
    KvArgList args;
    args.Add("energy");
    args.Add(1.0);
    proxy.NewLight((char *)"point", args);
    proxy.LightOn(0);
  }
  seeds.push_back(small.bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::vector<uint8_t> input(data, data + size);
  BytesOB first;
  {
    KvBinarySceneProxy proxy(&first);
    BytesIB in(input);
    KvBinaryServer(&in, &proxy);
  }
  BytesOB second;
  {
    KvBinarySceneProxy proxy(&second);
    BytesIB in(first.bytes);
    KvBinaryServer(&in, &proxy);
  }
  if (second.bytes != first.bytes)
    abort();
  BytesIB again(input);
  KvBinaryServer(&again, (unsigned char)0);
  BytesIB executed(input);
  KvBinaryServer(&executed, (unsigned char)1);
  return 0;
}
