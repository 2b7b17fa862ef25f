// The network scene proxy against a scripted loopback peer: the exact bytes
// it sends, the replies it returns, and how it ends when the peer fails.
#include <gtest/gtest.h>

#include <thread>

#include "net_helpers.h"
#include "remote/binary_scene_proxy.h"
#include "remote/net_scene_proxy.h"
#include "tests/remote/memory_streams.h"

namespace {

KvTransform Moved() {
  KvTransform t;
  t.Translation(KvVector3(1, 2, 3));
  return t;
}

// A peer that accepts one connection, sends the given replies at once, then
// collects everything the proxy sends until it closes.
struct ScriptedPeer {
  LoopbackListener listener;
  std::vector<uint8_t> received;
  std::thread thread;

  explicit ScriptedPeer(std::vector<int32_t> replies) {
    KvNetSceneProxyPort = short(listener.port);
    thread = std::thread([this, replies] {
      int fd = listener.Accept(60000);
      if (fd < 0)
        return;
      std::vector<uint8_t> out;
      for (int32_t r : replies)
        PutInt32(out, r);
      if (!out.empty())
        (void)!write(fd, out.data(), out.size());
      // Until the proxy closes; the bound only guards against a hang.
      received = ReadAll(fd, 60000);
      close(fd);
    });
  }
  std::vector<uint8_t> Finish() {
    thread.join();
    return received;
  }
};

}  // namespace

TEST(NetSceneProxy, BeginAndEndAlone) {
  ScriptedPeer peer({});
  ASSERT_GT(peer.listener.port, 0);
  { KvNetSceneProxy proxy; }
  EXPECT_EQ(peer.Finish(), (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0}));
}

TEST(NetSceneProxy, SendsBinaryMessagesAndReturnsTheServersHandles) {
  ScriptedPeer peer({7, -3, 42, 0x12345678});
  {
    KvNetSceneProxy proxy;
    EXPECT_EQ(proxy.NewMaterial((char *)"standard", NetArgs({"kd", 0.5})), 7);
    EXPECT_EQ(proxy.NewMaterial((char *)"standard", KvArgList()), -3);
    EXPECT_EQ(proxy.NewTexture((char *)"wood.tga"), 42);
    proxy.MaterialBegin(-3);
    proxy.MaterialEnd();
    proxy.TransformBegin(Moved());
    proxy.TransformEnd();
    EXPECT_EQ(proxy.NewObject((char *)"sphere", NetArgs({"radius", 2.0})), 0x12345678);
    proxy.AddObject(0x12345678);
    proxy.Radiosity();
    proxy.Render(5, 320, 240, 0, 0, 1, 1);
  }
  // Byte for byte what the binary proxy writes for the same calls.
  BytesOB expected;
  {
    KvBinarySceneProxy binary(&expected);
    binary.NewMaterial((char *)"standard", NetArgs({"kd", 0.5}));
    binary.NewMaterial((char *)"standard", KvArgList());
    binary.NewTexture((char *)"wood.tga");
    binary.MaterialBegin(-3);
    binary.MaterialEnd();
    binary.TransformBegin(Moved());
    binary.TransformEnd();
    binary.NewObject((char *)"sphere", NetArgs({"radius", 2.0}));
    binary.AddObject(0x12345678);
    binary.Radiosity();
    binary.Render(5, 320, 240, 0, 0, 1, 1);
  }
  EXPECT_EQ(peer.Finish(), expected.bytes);
}

TEST(NetSceneProxyDeathTest, EndsWhenThePeerFails) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The peer reads the whole creation (Begin, then code, name and count:
  // 24 bytes) and closes without replying.  Closing any earlier could fail
  // one of the proxy's writes instead.
  EXPECT_EXIT(
      {
        LoopbackListener listener;
        KvNetSceneProxyPort = short(listener.port);
        std::thread closer([&] {
          int fd = listener.Accept(60000);
          ReadAll(fd, 60000, 24);
          close(fd);
        });
        KvNetSceneProxy proxy;
        proxy.NewMaterial((char *)"standard", KvArgList());
      },
      testing::ExitedWithCode(1), "KvNetSceneProxy\nreading error");
  // Writing to a closed connection is a reported error, not SIGPIPE.
  EXPECT_EXIT(
      {
        LoopbackListener listener;
        KvNetSceneProxyPort = short(listener.port);
        KvNetSceneProxy proxy;
        close(listener.Accept());
        for (int i = 0; i < 1000000; ++i)
          proxy.LightBegin();
        std::exit(2);
      },
      testing::ExitedWithCode(1), "KvNetSceneProxy\nwriting error");
  // Nobody listens (the port is held, not listened on): the connection
  // report, then the Begin write fails.
  LoopbackListener refusing(false);
  ASSERT_GT(refusing.port, 0);
  EXPECT_EXIT(
      {
        KvNetSceneProxyPort = short(refusing.port);
        KvNetSceneProxy proxy;
      },
      testing::ExitedWithCode(1),
      "ERROR: nw_tcpopen: can't connect to server\nSYSTEM ERROR: .*KvNetSceneProxy\nwriting error");
  // A port above 32767 arrives as a negative port without a service.
  EXPECT_EXIT(
      {
        KvNetSceneProxyPort = short(40000);
        KvNetSceneProxy proxy;
      },
      testing::ExitedWithCode(1),
      "nw_tcpopen: must specify either service or port(.|\n)*writing error");
}

// Each message leaves in one write with no delay, so a peer that reads as
// soon as bytes arrive gets a creation whole in one read (in pieces before:
// the later small writes then waited for the acknowledgement of the first).
TEST(NetSceneProxy, SendsEachMessageInOneWriteAtOnce) {
  LoopbackListener listener;
  ASSERT_GT(listener.port, 0);
  KvNetSceneProxyPort = short(listener.port);
  BytesOB expected;
  {
    KvBinarySceneProxy binary(&expected);
    binary.NewObject((char *)"sphere", NetArgs({"radius", 2.0, "center", KvVector3(1, 2, 3)}));
  }
  // Begin, the creation, End.
  size_t creation = expected.bytes.size() - 8;
  std::vector<size_t> firstReads;
  std::thread peer([&] {
    int fd = listener.Accept(60000);
    if (fd < 0)
      return;
    for (size_t want : {size_t(4), creation}) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 60000) <= 0)
        break;
      uint8_t b[4096];
      ssize_t n = read(fd, b, want);
      firstReads.push_back(n > 0 ? size_t(n) : 0);
      // The rest of a message cut in pieces.
      if (n > 0 && size_t(n) < want)
        ReadAll(fd, 60000, want - size_t(n));
      if (want == creation) {
        std::vector<uint8_t> reply;
        PutInt32(reply, 9);
        (void)!write(fd, reply.data(), reply.size());
      }
    }
    ReadAll(fd, 60000);
    close(fd);
  });
  {
    KvNetSceneProxy proxy;
    EXPECT_EQ(
        proxy.NewObject((char *)"sphere", NetArgs({"radius", 2.0, "center", KvVector3(1, 2, 3)})),
        9);
  }
  peer.join();
  EXPECT_EQ(firstReads, (std::vector<size_t>{4, creation}));
}
