// Camera base: registration with the scene.
#include "camera/camera.h"

#include "scene/scene.h"

KvCamera::KvCamera(KvScene *scene_) : scene(scene_), lcs(0), ilcs(0), lightSet(0), imager(0) {
  if (scene)
    scene->CreateCamera(this);
}

KvCamera::~KvCamera() {}

KvCameraFactory::~KvCameraFactory() {}
