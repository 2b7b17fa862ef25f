// KvNetIOStream and KvNetSceneProxy: the binary scene messages over a TCP
// connection, with one 32-bit handle read back after every creation.
#include "remote/net_scene_proxy.h"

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

const char *const kLocation = "KvNetSceneProxy";

}  // namespace

KvNetIOStream::KvNetIOStream(int fd_) : fd(fd_) {}

KvNetIOStream::~KvNetIOStream() {
  KvNetLock.Lock();
  if (fd >= 0)
    nw_close_socket(fd);
  KvNetLock.UnLock();
}

void KvNetIOStream::Read(int n, void *buffer) {
  if (n <= 0)
    return;
  KvNetLock.Lock();
  size_t got = nw_readn(fd, buffer, size_t(n));
  KvNetLock.UnLock();
  if (got != size_t(n))
    KvStreamFault(kLocation, "reading error");
}

void KvNetIOStream::Write(int n, const void *buffer) {
  if (n <= 0)
    return;
  KvNetLock.Lock();
  size_t put = nw_writen(fd, buffer, size_t(n));
  KvNetLock.UnLock();
  if (put != size_t(n))
    KvStreamFault(kLocation, "writing error");
}

KvNetSceneProxy::KvNetSceneProxy() {
  KvNetLock.Lock();
  // A failed connection has been reported; its -1 fails the first write.
  int fd = nw_tcpopen(KvNetSceneProxyHost, nullptr, KvNetSceneProxyPort);
  KvNetLock.UnLock();
  stream = new KvNetIOStream(fd);
  writer = new KvBinarySceneProxy(stream);
}

KvNetSceneProxy::~KvNetSceneProxy() {
  delete writer;
  delete stream;
}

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

void KvNetSceneProxy::ImagerBegin(long h) { writer->ImagerBegin(h); }
void KvNetSceneProxy::ImagerEnd() { writer->ImagerEnd(); }
void KvNetSceneProxy::InteriorBegin(long h) { writer->InteriorBegin(h); }
void KvNetSceneProxy::InteriorEnd() { writer->InteriorEnd(); }
void KvNetSceneProxy::LightOn(long h) { writer->LightOn(h); }
void KvNetSceneProxy::LightOff(long h) { writer->LightOff(h); }
void KvNetSceneProxy::LightBegin() { writer->LightBegin(); }
void KvNetSceneProxy::LightEnd() { writer->LightEnd(); }
void KvNetSceneProxy::MaterialBegin(long h) { writer->MaterialBegin(h); }
void KvNetSceneProxy::MaterialEnd() { writer->MaterialEnd(); }
void KvNetSceneProxy::AddObject(long h) { writer->AddObject(h); }
void KvNetSceneProxy::TransformBegin(KvTransform t) { writer->TransformBegin(t); }
void KvNetSceneProxy::TransformEnd() { writer->TransformEnd(); }
void KvNetSceneProxy::Radiosity() { writer->Radiosity(); }
void KvNetSceneProxy::Render(long camera, long width, long height, double x0, double y0, double x1,
                             double y1) {
  writer->Render(camera, width, height, x0, y0, x1, y1);
}
