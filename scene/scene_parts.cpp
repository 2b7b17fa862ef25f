// The scene's parts whose classes belong to other subsystems: the texture
// server and the ray accelerator.  Until the accelerator is in the tree the
// scene never holds one.
#include "image/texture.h"
#include "scene/internal_scene.h"

KvTextureServer *KvInternalScene::NewTextureServer(long cacheKiB) {
    return new KvTextureServer(cacheKiB);
}

void KvInternalScene::ReleaseTextureServer(KvTextureServer *&server) {
    delete server;
    server = 0;
}

void KvInternalScene::ReleaseAccelerator(KvCSEADS *&accelerator) { accelerator = 0; }
