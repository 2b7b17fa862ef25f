// The scene's parts whose classes belong to other subsystems: the texture
// server and the ray accelerator.  Until those subsystems are in the tree
// the scene runs without a texture server and never holds an accelerator.
#include "scene/internal_scene.h"

KvTextureServer *KvInternalScene::NewTextureServer(long) { return 0; }

void KvInternalScene::ReleaseTextureServer(KvTextureServer *&server) { server = 0; }

void KvInternalScene::ReleaseAccelerator(KvCSEADS *&accelerator) { accelerator = 0; }
