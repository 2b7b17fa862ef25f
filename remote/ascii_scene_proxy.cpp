// KvASCIISceneProxy: one keyword per message, its arguments as words and
// numbers, a blank line after each message.  Names are written as string
// values are (one plain word as it is, any other quoted), reals in the
// fewest digits that read back as the same double.  Whatever the reader
// would not take (remote/scene_messages.h's limits) is refused before
// anything of the message is written.
#include "remote/ascii_scene_proxy.h"

#include <string>

#include "foundation/error.h"
#include "foundation/value_forms.h"

namespace {

std::string Location(long code) {
  return std::string("KvASCIISceneProxy::") + KvSceneMessageName(code) + "()";
}

}  // namespace

KvASCIISceneProxy::KvASCIISceneProxy(KvOAStream *stream_) : stream(stream_) {
  if (!stream)
    KvStreamFault("KvASCIISceneProxy", "no stream");
  for (long &c : counters)
    c = 0;
  stream->Write("Begin\n\n");
}

KvASCIISceneProxy::~KvASCIISceneProxy() { stream->Write("End\n\n"); }

long KvASCIISceneProxy::Create(long code, const char *type, const KvArgList *args) {
  KvCheckStreamMessage(type, args, Location(code).c_str());

  stream->Write(KvSceneMessageName(code));
  stream->Write('\n');
  KvWriteTextWord(*stream, type);
  stream->Write('\n');
  if (args) {
    stream->Write(args->GetSize());
    stream->Write('\n');
    for (long i = 0; i < args->GetSize(); ++i) {
      *stream << args->Get(i);
      stream->Write('\n');
    }
  }
  stream->Write('\n');
  return counters[KvSceneMessageKind(code)]++;
}

void KvASCIISceneProxy::WriteHandle(long code, long handle) {
  stream->Write(KvSceneMessageName(code));
  stream->Write(' ');
  stream->Write(handle);
  stream->Write("\n\n");
}

void KvASCIISceneProxy::WriteBare(long code) {
  stream->Write(KvSceneMessageName(code));
  stream->Write("\n\n");
}

long KvASCIISceneProxy::NewCamera(char *t, const KvArgList &a) {
  return Create(KV_MSG_NEW_CAMERA, t, &a);
}
long KvASCIISceneProxy::NewImager(char *t, const KvArgList &a) {
  return Create(KV_MSG_NEW_IMAGER, t, &a);
}
long KvASCIISceneProxy::NewInterface(char *t, const KvArgList &a) {
  return Create(KV_MSG_NEW_INTERFACE, t, &a);
}
long KvASCIISceneProxy::NewInterior(char *t, const KvArgList &a) {
  return Create(KV_MSG_NEW_INTERIOR, t, &a);
}
long KvASCIISceneProxy::NewLight(char *t, const KvArgList &a) {
  return Create(KV_MSG_NEW_LIGHT, t, &a);
}
long KvASCIISceneProxy::NewMaterial(char *t, const KvArgList &a) {
  return Create(KV_MSG_NEW_MATERIAL, t, &a);
}
long KvASCIISceneProxy::NewObject(char *t, const KvArgList &a) {
  return Create(KV_MSG_NEW_OBJECT, t, &a);
}
long KvASCIISceneProxy::NewPattern(char *t, const KvArgList &a) {
  return Create(KV_MSG_NEW_PATTERN, t, &a);
}
long KvASCIISceneProxy::NewTexture(char *name) { return Create(KV_MSG_NEW_TEXTURE, name, nullptr); }
long KvASCIISceneProxy::NewTrimmer(char *t, const KvArgList &a) {
  return Create(KV_MSG_NEW_TRIMMER, t, &a);
}

void KvASCIISceneProxy::ImagerBegin(long h) { WriteHandle(KV_MSG_IMAGER_BEGIN, h); }
void KvASCIISceneProxy::ImagerEnd() { WriteBare(KV_MSG_IMAGER_END); }
void KvASCIISceneProxy::InteriorBegin(long h) { WriteHandle(KV_MSG_INTERIOR_BEGIN, h); }
void KvASCIISceneProxy::InteriorEnd() { WriteBare(KV_MSG_INTERIOR_END); }
void KvASCIISceneProxy::LightOn(long h) { WriteHandle(KV_MSG_LIGHT_ON, h); }
void KvASCIISceneProxy::LightOff(long h) { WriteHandle(KV_MSG_LIGHT_OFF, h); }
void KvASCIISceneProxy::LightBegin() { WriteBare(KV_MSG_LIGHT_BEGIN); }
void KvASCIISceneProxy::LightEnd() { WriteBare(KV_MSG_LIGHT_END); }
void KvASCIISceneProxy::MaterialBegin(long h) { WriteHandle(KV_MSG_MATERIAL_BEGIN, h); }
void KvASCIISceneProxy::MaterialEnd() { WriteBare(KV_MSG_MATERIAL_END); }
void KvASCIISceneProxy::AddObject(long h) { WriteHandle(KV_MSG_ADD_OBJECT, h); }

void KvASCIISceneProxy::TransformBegin(KvTransform transform) {
  stream->Write("TransformBegin ");
  *stream << transform;
  stream->Write("\n\n");
}

void KvASCIISceneProxy::TransformEnd() { WriteBare(KV_MSG_TRANSFORM_END); }
void KvASCIISceneProxy::Radiosity() { WriteBare(KV_MSG_RADIOSITY); }

void KvASCIISceneProxy::Render(long camera, long width, long height, double x0, double y0,
                               double x1, double y1) {
  stream->Write("Render ");
  stream->Write(camera);
  for (long v : {width, height}) {
    stream->Write(' ');
    stream->Write(v);
  }
  for (double v : {x0, y0, x1, y1}) {
    stream->Write(' ');
    KvWriteTextReal(*stream, v);
  }
  stream->Write("\n\n");
}
