// The client side of the TCP scene service.  KvNetIOStream is a binary
// input and output stream over one connected socket that it owns; any read
// or write that does not complete ends the process with "reading error" or
// "writing error".  KvNetSceneProxy connects to the scene server when it is
// made, sends every call as the binary scene message, and returns the
// server scene's own handle for every creation.
#pragma once

#include <vector>

#include "foundation/lock.h"
#include "foundation/stream.h"
#include "scene/scene_proxy.h"

class KvBinarySceneProxy;

// TCP port of the scene service; read (as a signed value) by the proxy at
// each connection and (as unsigned 16 bits) by the server when it binds.
extern short KvNetSceneProxyPort;
// Host the proxy connects to, fixed when the library is built.
extern const char *const KvNetSceneProxyHost;
// Brackets the connection set-up and every read, write and close.
extern KvMutex KvNetLock;

// How long a read of a KvNetIOStream may wait for its peer (the scene
// server paces its connections with one).
class KvNetReadPace {
 public:
  virtual ~KvNetReadPace() = default;
  // Returns once the descriptor has input (or its end); a peer that is too
  // slow ends the process instead.
  virtual void AwaitInput(int fd) = 0;
  // Counts bytes that have just arrived.
  virtual void Received(size_t count) = 0;
};

class KvNetIOStream : public KvIBStream, public KvOBStream {
 public:
  // Faults are reported under `location`: the name of the side that owns
  // the stream (the client's by default).
  explicit KvNetIOStream(int fd, const char *location = "KvNetSceneProxy");
  // Sends what is still gathered, then closes the socket.
  ~KvNetIOStream() override;

  // Reads through a buffer, so that small values cost no system call each;
  // sends what is gathered first, since the peer may wait for it.
  void Read(int n, void *buffer) override;
  // Gathers the bytes of a message; Flush sends them.
  void Write(int n, const void *buffer) override;
  // Sends every gathered byte with one write.
  void Flush();

  int GetDescriptor() const { return fd; }
  // Every later read waits through the pace (null: as long as it takes).
  void SetPace(KvNetReadPace *p) { pace = p; }
  // Bytes that have arrived and are not read yet, and where they are.
  size_t Buffered() const { return inEnd - inStart; }
  const char *BufferedBytes() const { return in.data() + inStart; }
  // Adds bytes that were taken from the descriptor elsewhere after those
  // buffered, to be read before anything else arrives.
  void Feed(const char *bytes, size_t n);
  // Whether a read found the connection closed by the peer.
  bool PeerClosed() const { return peerClosed; }

 private:
  KvNetIOStream(const KvNetIOStream &) = delete;
  KvNetIOStream &operator=(const KvNetIOStream &) = delete;

  int fd;
  const char *location;
  bool peerClosed = false;
  std::vector<char> out;
  std::vector<char> in;
  size_t inStart = 0, inEnd = 0;
  KvNetReadPace *pace = nullptr;
};

class KvNetSceneProxy : public KvSceneProxy {
 public:
  KvNetSceneProxy();
  ~KvNetSceneProxy() override;

  KV_SCENE_PROXY_OPERATIONS(, override)

 private:
  KvNetSceneProxy(const KvNetSceneProxy &) = delete;
  KvNetSceneProxy &operator=(const KvNetSceneProxy &) = delete;

  // The server's reply to the creation message just written.
  long Reply();
  // Sends the message just written.
  void Send();

  KvNetIOStream *stream;
  // Writes the messages: the binary stream's own encoding, whose element
  // numbering the network proxy ignores.
  KvBinarySceneProxy *writer;
};
