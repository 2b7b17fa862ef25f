// KvASCIISceneProxy: a scene proxy that builds nothing and writes every call
// as a text scene message on a stream that stays the caller's: Begin when it
// is made, End when it is destroyed.  Each kind's elements are numbered 0, 1,
// 2 ... in creation order.
#pragma once

#include "foundation/stream.h"
#include "remote/scene_messages.h"
#include "scene/scene_proxy.h"

class KvASCIISceneProxy : public KvSceneProxy {
 public:
  explicit KvASCIISceneProxy(KvOAStream *stream);
  ~KvASCIISceneProxy() override;

  long NewCamera(char *type, const KvArgList &args) override;
  long NewImager(char *type, const KvArgList &args) override;
  long NewInterface(char *type, const KvArgList &args) override;
  long NewInterior(char *type, const KvArgList &args) override;
  long NewLight(char *type, const KvArgList &args) override;
  long NewMaterial(char *type, const KvArgList &args) override;
  long NewObject(char *type, const KvArgList &args) override;
  long NewPattern(char *type, const KvArgList &args) override;
  long NewTexture(char *fileName) override;
  long NewTrimmer(char *type, const KvArgList &args) override;
  void ImagerBegin(long imager) override;
  void ImagerEnd() override;
  void InteriorBegin(long interior) override;
  void InteriorEnd() override;
  void LightOn(long light) override;
  void LightOff(long light) override;
  void LightBegin() override;
  void LightEnd() override;
  void MaterialBegin(long material) override;
  void MaterialEnd() override;
  void AddObject(long object) override;
  void TransformBegin(KvTransform transform) override;
  void TransformEnd() override;
  void Radiosity() override;
  void Render(long camera, long width, long height, double x0, double y0, double x1,
              double y1) override;

 private:
  long Create(long code, const char *type, const KvArgList *args);
  void WriteHandle(long code, long handle);
  void WriteBare(long code);

  KvOAStream *stream;
  // Elements created so far, per kind in the kind order.
  long counters[KV_KIND_COUNT];
};
