// KvSceneProxy: the scene-building interface (25 operations) through which
// every client builds and renders scenes without knowing where they live;
// KvLocalSceneProxy: owns a KvScene in this process and forwards to it.
#ifndef VADODURIV_SCENE_SCENE_PROXY_H
#define VADODURIV_SCENE_SCENE_PROXY_H

#include "foundation/transform.h"

class KvArgList;
class KvScene;

// The 25 operations, declared once for the base and for every proxy:
// PRE is "virtual" in the base, POST is "override" in the proxies.
#define KV_SCENE_PROXY_OPERATIONS(PRE, POST)                                             \
  PRE long NewCamera(char *type, const KvArgList &args) POST;                            \
  PRE long NewImager(char *type, const KvArgList &args) POST;                            \
  PRE long NewInterface(char *type, const KvArgList &args) POST;                         \
  PRE long NewInterior(char *type, const KvArgList &args) POST;                          \
  PRE long NewLight(char *type, const KvArgList &args) POST;                             \
  PRE long NewMaterial(char *type, const KvArgList &args) POST;                          \
  PRE long NewObject(char *type, const KvArgList &args) POST;                            \
  PRE long NewPattern(char *type, const KvArgList &args) POST;                           \
  PRE long NewTexture(char *fileName) POST;                                              \
  PRE long NewTrimmer(char *type, const KvArgList &args) POST;                           \
  PRE void ImagerBegin(long imager) POST;                                                \
  PRE void ImagerEnd() POST;                                                             \
  PRE void InteriorBegin(long interior) POST;                                            \
  PRE void InteriorEnd() POST;                                                           \
  PRE void LightOn(long light) POST;                                                     \
  PRE void LightOff(long light) POST;                                                    \
  PRE void LightBegin() POST;                                                            \
  PRE void LightEnd() POST;                                                              \
  PRE void MaterialBegin(long material) POST;                                            \
  PRE void MaterialEnd() POST;                                                           \
  PRE void AddObject(long object) POST;                                                  \
  PRE void TransformBegin(KvTransform transform) POST;                                   \
  PRE void TransformEnd() POST;                                                          \
  PRE void Radiosity() POST;                                                             \
  PRE void Render(long camera, long width, long height, double x0, double y0, double x1, \
                  double y1) POST;

class KvSceneProxy {
 public:
  KvSceneProxy() {}
  virtual ~KvSceneProxy();

  // The defaults do nothing; the New operations return 0.
  KV_SCENE_PROXY_OPERATIONS(virtual, )

 private:
  KvSceneProxy(const KvSceneProxy &) = delete;
  KvSceneProxy &operator=(const KvSceneProxy &) = delete;
};

// Deletes every camera made in the scene and empties its entries (a second
// call deletes nothing).  A scene leaves its cameras to whoever made them:
// an owner of a whole scene calls this before it deletes the scene.
void KvDeleteCameras(KvScene *scene);

class KvLocalSceneProxy : public KvSceneProxy {
 public:
  // The argument is the texture-cache budget of the new scene, in KiB.
  explicit KvLocalSceneProxy(long textureCacheKiB);
  // Deletes the scene's cameras, then the scene with every other element.
  ~KvLocalSceneProxy() override;

  KV_SCENE_PROXY_OPERATIONS(, override)

  KvScene *GetScene() const { return scene; }

 private:
  KvScene *scene;
};

#endif
