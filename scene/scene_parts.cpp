// The scene's parts whose classes belong to other subsystems: the texture
// server and the ray accelerator.
#include "accel/cseads.h"
#include "image/texture.h"
#include "scene/internal_scene.h"

KvTextureServer *KvInternalScene::NewTextureServer(long cacheKiB) {
  return new KvTextureServer(cacheKiB);
}

void KvInternalScene::ReleaseTextureServer(KvTextureServer *&server) {
  delete server;
  server = 0;
}

void KvInternalScene::ReleaseAccelerator(KvCSEADS *&accelerator) {
  delete accelerator;
  accelerator = 0;
}
