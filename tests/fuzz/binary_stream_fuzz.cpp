// Fuzz target of the binary scene-stream server: the input is replayed on a
// binary proxy, whose output must replay to the same bytes again; then it is
// read through without executing, and a stream that replays is executed on a
// scene.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "fuzz_cleanup.h"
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
  BytesOB texture;
  {
    KvBinarySceneProxy proxy(&texture);
    proxy.NewTexture((char *)"missing.kvt");
  }
  seeds.push_back(texture.bytes);
}

// For the cut-short test only: a render whose image file cannot be made,
// refused with the render's image open (not a seed: libFuzzer would grow
// its image size into renders that take minutes); a camera and a value
// whose reading a fault cuts short.
void FuzzRefusedInputs(std::vector<std::vector<uint8_t>> &inputs) {
  BytesOB render;
  {
    KvBinarySceneProxy proxy(&render);
    KvArgList file;
    file.Add("file");
    file.Add("no-such-folder/out.kvt");
    proxy.NewImager((char *)"saver", file);
    proxy.ImagerBegin(0);
    proxy.NewCamera((char *)"pinhole", KvArgList());
    proxy.ImagerEnd();
    proxy.Render(0, 64, 64, 0, 0, 1, 1);
  }
  inputs.push_back(render.bytes);
  // A camera refused for a parameter after it was made.
  BytesOB camera;
  {
    KvBinarySceneProxy proxy(&camera);
    KvArgList args;
    args.Add("radius");
    args.Add(1.0);
    proxy.NewCamera((char *)"pinhole", args);
  }
  inputs.push_back(camera.bytes);
  // A list of two arrays, the stream ending in the middle of the second.
  BytesOB list;
  {
    KvBinarySceneProxy proxy(&list);
    std::vector<double> values(500, 0.5);
    KvArgList arrays;
    arrays.Add(KvArgType(long(values.size()), values.data()));
    arrays.Add(KvArgType(long(values.size()), values.data()));
    KvArgList args;
    args.Add("list");
    args.Add(arrays);
    proxy.NewObject((char *)"sphere", args);
  }
  list.bytes.resize(list.bytes.size() - 4 - 250 * sizeof(double));
  inputs.push_back(list.bytes);
}

namespace {

// What one input makes: its copy, the two replays' outputs, and the proxy
// and stream of the replay under way.
struct Made {
  std::vector<uint8_t> input;
  BytesOB first, second;
  std::optional<KvBinarySceneProxy> proxy;
  std::optional<BytesIB> in;
};

// Replays `stream` on a proxy that writes to `out`.
void Replay(Made &made, const std::vector<uint8_t> &stream, BytesOB &out) {
  made.proxy.emplace(&out);
  made.in.emplace(stream);
  KvBinaryServer(&*made.in, &*made.proxy);
  made.proxy.reset();
  made.in.reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzRun run;
  Made &made = FuzzNew<Made>();
  made.input.assign(data, data + size);
  Replay(made, made.input, made.first);
  // What the proxy wrote is a well-formed stream that reproduces itself.
  Replay(made, made.first.bytes, made.second);
  if (made.second.bytes != made.first.bytes)
    abort();
  made.in.emplace(made.input);
  KvBinaryServer(&*made.in, (unsigned char)0);
  made.in.emplace(made.input);
  KvBinaryServer(&*made.in, (unsigned char)1);
  return 0;
}
