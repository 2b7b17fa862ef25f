// Object base: registration with the scene and the defaults that make an
// object without a given ability harmless (never hit, never inside anything,
// an empty box, passing every overlap test).
#include "scene/object.h"

#include "scene/internal_object.h"
#include "scene/scene.h"

KvObject::KvObject(KvScene *scene_)
    : scene(scene_), lcs(0), ilcs(0), material(0), photons(0), singleSided(0) {
  if (scene)
    scene->CreateObject(this);
}

KvObject::~KvObject() { delete photons; }

void KvObject::Init() {}
unsigned char KvObject::IsSurface() const { return 0; }
unsigned char KvObject::IsSolid() const { return 0; }
void KvObject::Xform(const KvTransform &) {}
unsigned char KvObject::Intersect(const KvRay &, KvNode &, double, double) { return 0; }
unsigned char KvObject::Intersect(const KvRay &, KvNodeStack &) { return 0; }
unsigned char KvObject::IntersectBox(KvVector3, KvVector3) { return 1; }
unsigned char KvObject::IntersectSphere(KvVector3, double) { return 1; }

void KvObject::BoundingBox(KvVector3 &lower, KvVector3 &upper) {
  lower = KvVector3(1e6, 1e6, 1e6);
  upper = KvVector3(-1e6, -1e6, -1e6);
}

void KvObject::BoundingSphere(KvVector3 &center, double &radius) {
  center = KvVector3(0.0, 0.0, 0.0);
  radius = 1e10;
}

unsigned char KvObject::IsContaining(const KvVector3 &) const { return 0; }

void KvObject::BoundingBox(double &u0, double &v0, double &u1, double &v1) {
  u0 = 0.0;
  v0 = 0.0;
  u1 = 1.0;
  v1 = 1.0;
}

unsigned char KvObject::IsContaining(double, double) const { return 0; }
void KvObject::Parametrize(double, double, KvNode &) const {}
void KvObject::PParametrize(double, double, KvVector3 &) const {}
void KvObject::NParametrize(double, double, KvVector3 &) const {}
void KvObject::ResolveUV(KvNode &) const {}

bool KvObject::ParametricNormalIsFinite(const KvNode &) const { return false; }

unsigned KvObject::FirstHitFields() const { return 0; }
void KvObject::dUParametrize(double, double, KvVector3 &) const {}
void KvObject::dVParametrize(double, double, KvVector3 &) const {}

void KvObject::tUVParametrize(double u, double v, double &s, double &t) const {
  s = u;
  t = v;
}

void KvObject::GParametrize(double, double, char *, double &) const {}
void KvObject::GParametrize(double, double, char *, KvVector3 &) const {}

void KvObject::Tessellation(long &nu, long &nv) const {
  nu = 1;
  nv = 1;
}

void KvObject::Project(KvCamera &, KvObject *) const {}

KvObjectFactory::~KvObjectFactory() {}
