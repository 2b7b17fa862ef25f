// KvNetIOStream and KvNetSceneProxy: the binary scene messages over a TCP
// connection, with one 32-bit handle read back after every creation.
#include "remote/net_scene_proxy.h"

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "foundation/error.h"
#include "remote/binary_scene_proxy.h"
#include "remote/scene_messages.h"
#include "remote/tcp.h"

#ifndef VADODURIV_SCENE_HOST
#define VADODURIV_SCENE_HOST "127.0.0.1"
#endif

short KvNetSceneProxyPort = 6678;
const char *const KvNetSceneProxyHost = VADODURIV_SCENE_HOST;
KvMutex KvNetLock;

namespace {

// Bytes read ahead of the values; bytes of a message gathered before they
// are sent anyway.
constexpr size_t kInputBuffer = 65536;
constexpr size_t kOutputPiece = size_t(1) << 20;

}  // namespace

KvNetIOStream::KvNetIOStream(int fd_, const char *location_)
    : fd(fd_), location(location_), in(kInputBuffer) {}

KvNetIOStream::~KvNetIOStream() {
  Flush();
  KvNetLock.Lock();
  if (fd >= 0)
    nw_close_socket(fd);
  KvNetLock.UnLock();
}

void KvNetIOStream::Read(int n, void *buffer) {
  if (n <= 0)
    return;
  Flush();
  char *to = static_cast<char *>(buffer);
  size_t want = size_t(n);
  size_t have = inEnd - inStart;
  size_t take = have < want ? have : want;
  std::memcpy(to, in.data() + inStart, take);
  inStart += take;
  to += take;
  want -= take;
  bool ok = true;
  KvNetLock.Lock();
  if (want >= in.size() && !pace) {
    // A large value goes straight to its place.
    errno = 0;
    ok = nw_readn(fd, to, want) == want;
    peerClosed = !ok && errno == 0;
  } else {
    while (ok && want > 0) {
      if (pace)
        pace->AwaitInput(fd);
      bool direct = want >= in.size();
      ssize_t got = direct ? read(fd, to, want) : read(fd, in.data(), in.size());
      if (got < 0 && (errno == EINTR || (pace && errno == EAGAIN)))
        continue;
      ok = got > 0;
      if (!ok) {
        peerClosed = got == 0;
        break;
      }
      if (pace)
        pace->Received(size_t(got));
      if (direct) {
        to += got;
        want -= size_t(got);
        continue;
      }
      inStart = 0;
      inEnd = size_t(got);
      take = inEnd < want ? inEnd : want;
      std::memcpy(to, in.data(), take);
      inStart = take;
      to += take;
      want -= take;
    }
  }
  KvNetLock.UnLock();
  if (!ok)
    KvStreamFault(location,
                  peerClosed ? "reading error: the peer closed the connection" : "reading error");
}

void KvNetIOStream::Feed(const char *bytes, size_t n) {
  if (n == 0)
    return;
  // The unread bytes move to the front; the buffer grows when they and the
  // new ones do not fit.
  size_t have = inEnd - inStart;
  std::memmove(in.data(), in.data() + inStart, have);
  inStart = 0;
  inEnd = have;
  if (in.size() - inEnd < n)
    in.resize(inEnd + n);
  std::memcpy(in.data() + inEnd, bytes, n);
  inEnd += n;
}

void KvNetIOStream::Write(int n, const void *buffer) {
  if (n <= 0)
    return;
  const char *from = static_cast<const char *>(buffer);
  out.insert(out.end(), from, from + n);
  // A huge message goes out in pieces rather than wait whole in memory.
  if (out.size() >= kOutputPiece)
    Flush();
}

void KvNetIOStream::Flush() {
  if (out.empty())
    return;
  KvNetLock.Lock();
  size_t put = nw_writen(fd, out.data(), out.size());
  KvNetLock.UnLock();
  bool ok = put == out.size();
  out.clear();
  if (!ok)
    KvStreamFault(location, "writing error");
}

KvNetSceneProxy::KvNetSceneProxy() {
  int fd;
  {
    // The connection is made through the process's one address record.
    KvProcessLock hold;
    KvNetLock.Lock();
    // A failed connection has been reported; its -1 fails the first write.
    fd = nw_tcpopen(KvNetSceneProxyHost, nullptr, KvNetSceneProxyPort);
    // Each message is one write and the next waits for the reply: sending
    // at once avoids waiting for the peer's delayed acknowledgement.
    if (fd >= 0) {
      int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    KvNetLock.UnLock();
  }
  stream = new KvNetIOStream(fd);
  writer = new KvBinarySceneProxy(stream);
  Send();
}

KvNetSceneProxy::~KvNetSceneProxy() {
  delete writer;
  delete stream;
}

void KvNetSceneProxy::Send() { stream->Flush(); }

long KvNetSceneProxy::Reply() { return KvReadInt32(*stream); }

long KvNetSceneProxy::NewCamera(char *t, const KvArgList &a) {
  writer->NewCamera(t, a);
  return Reply();
}
long KvNetSceneProxy::NewImager(char *t, const KvArgList &a) {
  writer->NewImager(t, a);
  return Reply();
}
long KvNetSceneProxy::NewInterface(char *t, const KvArgList &a) {
  writer->NewInterface(t, a);
  return Reply();
}
long KvNetSceneProxy::NewInterior(char *t, const KvArgList &a) {
  writer->NewInterior(t, a);
  return Reply();
}
long KvNetSceneProxy::NewLight(char *t, const KvArgList &a) {
  writer->NewLight(t, a);
  return Reply();
}
long KvNetSceneProxy::NewMaterial(char *t, const KvArgList &a) {
  writer->NewMaterial(t, a);
  return Reply();
}
long KvNetSceneProxy::NewObject(char *t, const KvArgList &a) {
  writer->NewObject(t, a);
  return Reply();
}
long KvNetSceneProxy::NewPattern(char *t, const KvArgList &a) {
  writer->NewPattern(t, a);
  return Reply();
}
long KvNetSceneProxy::NewTexture(char *name) {
  writer->NewTexture(name);
  return Reply();
}
long KvNetSceneProxy::NewTrimmer(char *t, const KvArgList &a) {
  writer->NewTrimmer(t, a);
  return Reply();
}

void KvNetSceneProxy::ImagerBegin(long h) {
  writer->ImagerBegin(h);
  Send();
}
void KvNetSceneProxy::ImagerEnd() {
  writer->ImagerEnd();
  Send();
}
void KvNetSceneProxy::InteriorBegin(long h) {
  writer->InteriorBegin(h);
  Send();
}
void KvNetSceneProxy::InteriorEnd() {
  writer->InteriorEnd();
  Send();
}
void KvNetSceneProxy::LightOn(long h) {
  writer->LightOn(h);
  Send();
}
void KvNetSceneProxy::LightOff(long h) {
  writer->LightOff(h);
  Send();
}
void KvNetSceneProxy::LightBegin() {
  writer->LightBegin();
  Send();
}
void KvNetSceneProxy::LightEnd() {
  writer->LightEnd();
  Send();
}
void KvNetSceneProxy::MaterialBegin(long h) {
  writer->MaterialBegin(h);
  Send();
}
void KvNetSceneProxy::MaterialEnd() {
  writer->MaterialEnd();
  Send();
}
void KvNetSceneProxy::AddObject(long h) {
  writer->AddObject(h);
  Send();
}
void KvNetSceneProxy::TransformBegin(KvTransform t) {
  writer->TransformBegin(t);
  Send();
}
void KvNetSceneProxy::TransformEnd() {
  writer->TransformEnd();
  Send();
}
void KvNetSceneProxy::Radiosity() {
  writer->Radiosity();
  Send();
}
void KvNetSceneProxy::Render(long camera, long width, long height, double x0, double y0, double x1,
                             double y1) {
  writer->Render(camera, width, height, x0, y0, x1, y1);
  Send();
}
