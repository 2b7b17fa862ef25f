// Light base: registration with the scene and the do-nothing defaults.
#include "lights/light.h"

#include "scene/scene.h"

KvLight::KvLight(KvScene *scene_) : scene(scene_), lcs(0), ilcs(0) {
  if (scene)
    scene->CreateLight(this);
}

KvLight::~KvLight() {}
void KvLight::GetPosition(double *, KvVector3 &) const {}
void KvLight::GetDirection(double *, const KvVector3 &, KvVector3 &) const {}
void KvLight::Xform(const KvTransform &) {}
void KvLight::Init() {}
void KvLight::Mesh(KvInstanceArray<KvLightElement> &, KvLightIntegrator *, long) {}
void KvLight::Emit(double *, KvLightIntegrator *, KvVector3 &, long, unsigned char) {}
void KvLight::Emit(double *, const KvVector3 &, KvVector3 &, long, unsigned char, long) {}
void KvLight::Spawn() {}
void KvLight::GetProperty(char *, double &) {}
void KvLight::GetProperty(char *, KvVector3 &) {}
unsigned char KvLight::IntersectBox(KvVector3, KvVector3) { return 1; }
unsigned char KvLight::IntersectSphere(KvVector3, double) { return 1; }

KvLightFactory::~KvLightFactory() {}

long KvLightComparator::Compare(KvLight *a, KvLight *b) {
  if (a == b)
    return 0;
  return a < b ? -1 : 1;
}
