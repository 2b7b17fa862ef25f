// Scene-building interface defaults and the local proxy, which forwards
// every operation unchanged to the scene it owns.
#include "scene/scene_proxy.h"

#include "camera/camera.h"
#include "foundation/lock.h"
#include "scene/internal_scene.h"
#include "scene/scene.h"

KvSceneProxy::~KvSceneProxy() {}
long KvSceneProxy::NewCamera(char *, const KvArgList &) { return 0; }
long KvSceneProxy::NewImager(char *, const KvArgList &) { return 0; }
long KvSceneProxy::NewInterface(char *, const KvArgList &) { return 0; }
long KvSceneProxy::NewInterior(char *, const KvArgList &) { return 0; }
long KvSceneProxy::NewLight(char *, const KvArgList &) { return 0; }
long KvSceneProxy::NewMaterial(char *, const KvArgList &) { return 0; }
long KvSceneProxy::NewObject(char *, const KvArgList &) { return 0; }
long KvSceneProxy::NewPattern(char *, const KvArgList &) { return 0; }
long KvSceneProxy::NewTexture(char *) { return 0; }
long KvSceneProxy::NewTrimmer(char *, const KvArgList &) { return 0; }
void KvSceneProxy::ImagerBegin(long) {}
void KvSceneProxy::ImagerEnd() {}
void KvSceneProxy::InteriorBegin(long) {}
void KvSceneProxy::InteriorEnd() {}
void KvSceneProxy::LightOn(long) {}
void KvSceneProxy::LightOff(long) {}
void KvSceneProxy::LightBegin() {}
void KvSceneProxy::LightEnd() {}
void KvSceneProxy::MaterialBegin(long) {}
void KvSceneProxy::MaterialEnd() {}
void KvSceneProxy::AddObject(long) {}
void KvSceneProxy::TransformBegin(KvTransform) {}
void KvSceneProxy::TransformEnd() {}
void KvSceneProxy::Radiosity() {}
void KvSceneProxy::Render(long, long, long, double, double, double, double) {}

KvLocalSceneProxy::KvLocalSceneProxy(long textureCacheKiB) : scene(new KvScene(textureCacheKiB)) {}

// The proxy owns its whole scene, and so its cameras, which the scene leaves
// to whoever made them.
KvLocalSceneProxy::~KvLocalSceneProxy() {
  KvProcessLock hold;
  KvDeleteCameras(scene);
  delete scene;
}

// Each creation of an element from a type name and its parameters.
#define KV_LOCAL_NEW(OP) \
  long KvLocalSceneProxy::OP(char *type, const KvArgList &args) { return scene->OP(type, args); }
KV_LOCAL_NEW(NewCamera)
KV_LOCAL_NEW(NewImager)
KV_LOCAL_NEW(NewInterface)
KV_LOCAL_NEW(NewInterior)
KV_LOCAL_NEW(NewLight)
KV_LOCAL_NEW(NewMaterial)
KV_LOCAL_NEW(NewObject)
KV_LOCAL_NEW(NewPattern)
long KvLocalSceneProxy::NewTexture(char *fileName) { return scene->NewTexture(fileName); }
KV_LOCAL_NEW(NewTrimmer)
#undef KV_LOCAL_NEW
void KvLocalSceneProxy::ImagerBegin(long imager) { scene->ImagerBegin(imager); }
void KvLocalSceneProxy::ImagerEnd() { scene->ImagerEnd(); }
void KvLocalSceneProxy::InteriorBegin(long interior) { scene->InteriorBegin(interior); }
void KvLocalSceneProxy::InteriorEnd() { scene->InteriorEnd(); }
void KvLocalSceneProxy::LightOn(long light) { scene->LightOn(light); }
void KvLocalSceneProxy::LightOff(long light) { scene->LightOff(light); }
void KvLocalSceneProxy::LightBegin() { scene->LightBegin(); }
void KvLocalSceneProxy::LightEnd() { scene->LightEnd(); }
void KvLocalSceneProxy::MaterialBegin(long material) { scene->MaterialBegin(material); }
void KvLocalSceneProxy::MaterialEnd() { scene->MaterialEnd(); }
void KvLocalSceneProxy::AddObject(long object) { scene->AddObject(object); }
void KvLocalSceneProxy::TransformBegin(KvTransform transform) { scene->TransformBegin(transform); }
void KvLocalSceneProxy::TransformEnd() { scene->TransformEnd(); }
void KvLocalSceneProxy::Radiosity() { scene->Radiosity(); }
void KvLocalSceneProxy::Render(long camera, long width, long height, double x0, double y0,
                               double x1, double y1) {
  scene->Render(camera, width, height, x0, y0, x1, y1);
}

// Each camera is deleted and its entry emptied, so that a second call (an
// owner that also calls this for a proxy's scene) deletes nothing twice.
void KvDeleteCameras(KvScene *scene) {
  KvProcessLock hold;
  if (!scene)
    return;
  KvInternalScene *state = scene->GetInternal();
  KvPointerArray<KvCamera *> &cameras = state->cameras;
  for (long h = 0; h < cameras.GetSize(); ++h) {
    delete cameras[h];
    cameras[h] = nullptr;
  }
  // One whose making a fault cut short, before it had its handle.
  delete state->cameraBeingMade;
  state->cameraBeingMade = nullptr;
  state->makingCamera = false;
}
