// KvSceneProxy: the scene-building interface (25 operations) through which
// every client builds and renders scenes without knowing where they live;
// KvLocalSceneProxy: owns a KvScene in this process and forwards to it.
#ifndef VADODURIV_SCENE_SCENE_PROXY_H
#define VADODURIV_SCENE_SCENE_PROXY_H

#include "foundation/transform.h"

class KvArgList;
class KvScene;

class KvSceneProxy {
 public:
  KvSceneProxy() {}
  virtual ~KvSceneProxy();

  // The defaults do nothing; the New operations return 0.
  virtual long NewCamera(char *type, const KvArgList &args);
  virtual long NewImager(char *type, const KvArgList &args);
  virtual long NewInterface(char *type, const KvArgList &args);
  virtual long NewInterior(char *type, const KvArgList &args);
  virtual long NewLight(char *type, const KvArgList &args);
  virtual long NewMaterial(char *type, const KvArgList &args);
  virtual long NewObject(char *type, const KvArgList &args);
  virtual long NewPattern(char *type, const KvArgList &args);
  virtual long NewTexture(char *fileName);
  virtual long NewTrimmer(char *type, const KvArgList &args);
  virtual void ImagerBegin(long imager);
  virtual void ImagerEnd();
  virtual void InteriorBegin(long interior);
  virtual void InteriorEnd();
  virtual void LightOn(long light);
  virtual void LightOff(long light);
  virtual void LightBegin();
  virtual void LightEnd();
  virtual void MaterialBegin(long material);
  virtual void MaterialEnd();
  virtual void AddObject(long object);
  virtual void TransformBegin(KvTransform transform);
  virtual void TransformEnd();
  virtual void Radiosity();
  virtual void Render(long camera, long width, long height, double x0, double y0, double x1,
                      double y1);

 private:
  KvSceneProxy(const KvSceneProxy &) = delete;
  KvSceneProxy &operator=(const KvSceneProxy &) = delete;
};

class KvLocalSceneProxy : public KvSceneProxy {
 public:
  // The argument is the texture-cache budget of the new scene, in KiB.
  explicit KvLocalSceneProxy(long textureCacheKiB);
  ~KvLocalSceneProxy() override;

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

  KvScene *GetScene() const { return scene; }

 private:
  KvScene *scene;
};

#endif
