// Imager base: registration with the scene and the do-nothing stage calls.
#include "image/imager.h"

#include "scene/scene.h"

KvImagerData::~KvImagerData() {}
void KvImagerData::GetValue(char *, long &) {}
void KvImagerData::GetValue(char *, double &) {}
void KvImagerData::GetValue(char *, KvVector3 &) {}
void KvImagerData::GetValue(char *, long, long, long &) {}
void KvImagerData::GetValue(char *, long, long, double &) {}
void KvImagerData::GetValue(char *, long, long, KvVector3 &) {}

KvImager::KvImager(KvScene *scene_) : scene(scene_), lightSet(0) {
    if (scene)
        scene->CreateImager(this);
}

KvImager::~KvImager() {}
void KvImager::ImageBegin(long, long, KvImagerData *) {}
void KvImager::SubPixel(long, long, double, double, const KvNode &, KvVector3 &,
                        double &, double &) {}
void KvImager::Block(KvTexture *, long, long, long, long) {}
void KvImager::ImageEnd(KvTexture *, KvImagerData *) {}

KvImagerFactory::~KvImagerFactory() {}
