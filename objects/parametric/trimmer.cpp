// Trimmer base: registration with the scene; the base keeps every point.
#include "objects/parametric/trimmer.h"

#include "scene/scene.h"

KvTrimmer::KvTrimmer(KvScene *scene_) : scene(scene_) {
  if (scene)
    scene->CreateTrimmer(this);
}

KvTrimmer::~KvTrimmer() {}
void KvTrimmer::Init() {}
unsigned char KvTrimmer::HasBoundingBox() const { return 0; }

void KvTrimmer::BoundingBox(double &u0, double &v0, double &u1, double &v1) const {
  u0 = 0.0;
  v0 = 0.0;
  u1 = 1.0;
  v1 = 1.0;
}

long KvTrimmer::IsContaining(double, double) const { return 1; }

KvTrimmerFactory::~KvTrimmerFactory() {}
