// Fuzz target of the TCP scene server's connection routine: the input is
// what a peer sends, served on a socket pair by a scene confined to the
// working directory.  Any fault ends the driver's child with status 1.
#include <cstdint>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "fuzz_cleanup.h"
#include "fuzz_seeds.h"
#include "remote/binary_scene_proxy.h"
#include "remote/net_server.h"
#include "scene_stream_seeds.h"
#include "tests/remote/memory_streams.h"

void FuzzSeeds(std::vector<std::vector<uint8_t>> &seeds) {
  BytesOB scene;
  {
    KvBinarySceneProxy proxy(&scene);
    WriteSeedScene(proxy);
  }
  seeds.push_back(scene.bytes);
  // Only types that exist, so that mutations reach deep into the stream.
  BytesOB imagers;
  {
    KvBinarySceneProxy proxy(&imagers);
    KvArgList file;
    file.Add("file");
    file.Add("out.kvt");
    proxy.NewImager((char *)"saver", file);
    proxy.NewImager((char *)"tga-saver", KvArgList());
    proxy.ImagerBegin(1);
    proxy.NewImager((char *)"saver", KvArgList());
    proxy.ImagerEnd();
    KvTransform t;
    proxy.TransformBegin(t);
    proxy.TransformEnd();
    proxy.LightBegin();
    proxy.LightEnd();
  }
  seeds.push_back(imagers.bytes);
  BytesOB texture;
  {
    KvBinarySceneProxy proxy(&texture);
    proxy.NewTexture((char *)"missing.kvt");
  }
  seeds.push_back(texture.bytes);
}

// For the cut-short test only: a render whose peer is gone, its stream
// ending before End, which the server's watcher thread sees during the
// render and ends the connection from there.  Not a seed: its renders
// would slow libFuzzer down.
void FuzzRefusedInputs(std::vector<std::vector<uint8_t>> &inputs) {
  BytesOB gone;
  {
    KvBinarySceneProxy proxy(&gone);
    KvArgList sky;
    sky.Add("ka");
    sky.Add(KvVector3(0.5, 0.5, 0.5));
    sky.Add("empty");
    proxy.NewMaterial((char *)"diffuse", sky);
    proxy.MaterialBegin(0);
    KvArgList sphere;
    sphere.Add("radius");
    sphere.Add(50.0);
    proxy.NewObject((char *)"sphere", sphere);
    proxy.AddObject(0);
    proxy.MaterialEnd();
    KvArgList file;
    file.Add("file");
    file.Add("gone.kvt");
    proxy.NewImager((char *)"saver", file);
    proxy.ImagerBegin(0);
    proxy.NewCamera((char *)"pinhole", KvArgList());
    proxy.ImagerEnd();
    proxy.Render(0, 64, 64, 0, 0, 1, 1);
  }
  // Without its End, the last 4 bytes.
  gone.bytes.resize(gone.bytes.size() - 4);
  inputs.push_back(gone.bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzRun run;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
    abort();
  // Bigger than any input, so that the whole input waits in the socket.
  int room = 1 << 20;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  size_t sent = 0;
  while (sent < size) {
    ssize_t n = write(fds[0], data + sent, size - sent);
    if (n <= 0)
      abort();
    sent += size_t(n);
  }
  shutdown(fds[0], SHUT_WR);
  // The connection routine closes its own end, also when a fault cuts it
  // short.
  FuzzMade([peer = fds[0]] { close(peer); });
  // When the peer goes during a render, the server's watcher removes the
  // render's partial files and, in a server, ends the child; here the
  // render carries on to its end and its saver may write the file again
  // after the removal.  The seed's output goes with the input.
  FuzzFile("gone.kvt");
  KvNetServerOptions options;
  options.maxImageSize = 64;
  KvNetServeConnection(fds[1], ".", options);
  return 0;
}
