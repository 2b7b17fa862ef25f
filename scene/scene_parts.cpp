// The scene's parts whose classes belong to other subsystems: the texture
// server and the ray accelerator.
#include "image/texture.h"
#include "scene/internal_scene.h"

KvTextureServer *KvInternalScene::NewTextureServer(long cacheKiB) {
    return new KvTextureServer(cacheKiB);
}

void KvInternalScene::ReleaseTextureServer(KvTextureServer *&server) {
    delete server;
    server = 0;
}

// The accelerator is created by the scene's preparation, which arrives with
// the accelerator's own code; until then the scene never holds one.
void KvInternalScene::ReleaseAccelerator(KvCSEADS *&accelerator) { accelerator = 0; }
