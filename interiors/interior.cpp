// Interior base: registration with the scene and the pass-through defaults.
#include "interiors/interior.h"

#include "scene/scene.h"

KvInterior::KvInterior(KvScene *scene_) : scene(scene_), lcs(0), ilcs(0), lightSet(0) {
  if (scene)
    scene->CreateInterior(this);
}

KvInterior::~KvInterior() {}
void KvInterior::Init() {}
void KvInterior::Spawn(const KvNode &) {}

KvVector3 &KvInterior::React(KvVector3, KvVector3, KvVector3 in, KvVector3 &out, long) {
  out = in;
  return out;
}

KvVector3 &KvInterior::Volume(KvVector3, KvVector3, KvVector3 in, KvVector3 &out, long) {
  out = in;
  return out;
}

KvVector3 &KvInterior::Shadow(KvVector3, KvVector3, KvVector3 in, KvVector3 &out, long) {
  out = in;
  return out;
}

void KvInterior::GetProperty(char *, KvVector3, double &) {}
void KvInterior::GetProperty(char *, KvVector3, KvVector3 &) {}
void KvInterior::GetProperty(char *, double &) {}
void KvInterior::GetProperty(char *, KvVector3 &) {}

KvInteriorFactory::~KvInteriorFactory() {}
