// KvBinarySceneProxy: every message is its int32 code and its fields, 32-bit
// little-endian integers and 64-bit doubles, one Write per field.  Whatever
// the reader would not take (remote/scene_messages.h's limits) is refused
// before anything of the message is written.
#include "remote/binary_scene_proxy.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/error.h"
#include "foundation/value_forms.h"

namespace {

std::string Location(long code) {
  return std::string("KvBinarySceneProxy::") + KvSceneMessageName(code) + "()";
}

}  // namespace

KvBinarySceneProxy::KvBinarySceneProxy(KvOBStream *stream_) : stream(stream_) {
  if (!stream)
    KvStreamFault("KvBinarySceneProxy", "no stream");
  for (long &c : counters)
    c = 0;
  KvWriteInt32(*stream, KV_MSG_BEGIN, "KvBinarySceneProxy");
}

KvBinarySceneProxy::~KvBinarySceneProxy() {
  KvWriteInt32(*stream, KV_MSG_END, "KvBinarySceneProxy");
}

long KvBinarySceneProxy::Create(long code, const char *type, const KvArgList *args) {
  std::string location = Location(code);
  if (!type)
    type = "";
  size_t length = std::strlen(type);
  KvCheckStreamMessage(type, args, location.c_str());

  KvWriteInt32(*stream, code, location.c_str());
  KvWriteInt32(*stream, long(length), location.c_str());
  if (length)
    stream->Write(int(length), type);
  if (args) {
    KvWriteInt32(*stream, args->GetSize(), location.c_str());
    for (long i = 0; i < args->GetSize(); ++i)
      *stream << args->Get(i);
  }
  return counters[KvSceneMessageKind(code)]++;
}

void KvBinarySceneProxy::WriteHandle(long code, long handle) {
  std::string location = Location(code);
  KvWriteInt32(*stream, code, location.c_str());
  KvWriteInt32(*stream, handle, location.c_str());
}

void KvBinarySceneProxy::WriteBare(long code) { KvWriteInt32(*stream, code, "KvBinarySceneProxy"); }

long KvBinarySceneProxy::NewCamera(char *t, const KvArgList &a) {
  return Create(KV_MSG_NEW_CAMERA, t, &a);
}
long KvBinarySceneProxy::NewImager(char *t, const KvArgList &a) {
  return Create(KV_MSG_NEW_IMAGER, t, &a);
}
long KvBinarySceneProxy::NewInterface(char *t, const KvArgList &a) {
  return Create(KV_MSG_NEW_INTERFACE, t, &a);
}
long KvBinarySceneProxy::NewInterior(char *t, const KvArgList &a) {
  return Create(KV_MSG_NEW_INTERIOR, t, &a);
}
long KvBinarySceneProxy::NewLight(char *t, const KvArgList &a) {
  return Create(KV_MSG_NEW_LIGHT, t, &a);
}
long KvBinarySceneProxy::NewMaterial(char *t, const KvArgList &a) {
  return Create(KV_MSG_NEW_MATERIAL, t, &a);
}
long KvBinarySceneProxy::NewObject(char *t, const KvArgList &a) {
  return Create(KV_MSG_NEW_OBJECT, t, &a);
}
long KvBinarySceneProxy::NewPattern(char *t, const KvArgList &a) {
  return Create(KV_MSG_NEW_PATTERN, t, &a);
}
long KvBinarySceneProxy::NewTexture(char *name) {
  return Create(KV_MSG_NEW_TEXTURE, name, nullptr);
}
long KvBinarySceneProxy::NewTrimmer(char *t, const KvArgList &a) {
  return Create(KV_MSG_NEW_TRIMMER, t, &a);
}

void KvBinarySceneProxy::ImagerBegin(long h) { WriteHandle(KV_MSG_IMAGER_BEGIN, h); }
void KvBinarySceneProxy::ImagerEnd() { WriteBare(KV_MSG_IMAGER_END); }
void KvBinarySceneProxy::InteriorBegin(long h) { WriteHandle(KV_MSG_INTERIOR_BEGIN, h); }
void KvBinarySceneProxy::InteriorEnd() { WriteBare(KV_MSG_INTERIOR_END); }
void KvBinarySceneProxy::LightOn(long h) { WriteHandle(KV_MSG_LIGHT_ON, h); }
void KvBinarySceneProxy::LightOff(long h) { WriteHandle(KV_MSG_LIGHT_OFF, h); }
void KvBinarySceneProxy::LightBegin() { WriteBare(KV_MSG_LIGHT_BEGIN); }
void KvBinarySceneProxy::LightEnd() { WriteBare(KV_MSG_LIGHT_END); }
void KvBinarySceneProxy::MaterialBegin(long h) { WriteHandle(KV_MSG_MATERIAL_BEGIN, h); }
void KvBinarySceneProxy::MaterialEnd() { WriteBare(KV_MSG_MATERIAL_END); }
void KvBinarySceneProxy::AddObject(long h) { WriteHandle(KV_MSG_ADD_OBJECT, h); }

void KvBinarySceneProxy::TransformBegin(KvTransform transform) {
  KvWriteInt32(*stream, KV_MSG_TRANSFORM_BEGIN, "KvBinarySceneProxy::TransformBegin()");
  *stream << transform;
}

void KvBinarySceneProxy::TransformEnd() { WriteBare(KV_MSG_TRANSFORM_END); }
void KvBinarySceneProxy::Radiosity() { WriteBare(KV_MSG_RADIOSITY); }

void KvBinarySceneProxy::Render(long camera, long width, long height, double x0, double y0,
                                double x1, double y1) {
  const char *location = "KvBinarySceneProxy::Render()";
  // Checked first, so a refused value leaves no partial message.
  for (long v : {camera, width, height})
    if (v < INT32_MIN || v > INT32_MAX)
      KvStreamFault(location, KvFormatMessage("integer %ld does not fit 32 bits", v));
  KvWriteInt32(*stream, KV_MSG_RENDER, location);
  for (long v : {camera, width, height})
    KvWriteInt32(*stream, v, location);
  for (double v : {x0, y0, x1, y1})
    KvWriteDouble(*stream, v);
}
