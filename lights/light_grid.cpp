// One-cell light grid over the bounds of the added objects.
#include "lights/light_grid.h"

#include "lights/light.h"
#include "scene/object.h"
#include "scene/scene.h"

KvLightGrid::KvLightGrid(KvScene *scene)
    : lower_(1e10, 1e10, 1e10), upper_(-1e10, -1e10, -1e10), lights_(100), set_(nullptr) {
  for (long i = 0; i < scene->GetSceneObjectCount(); ++i) {
    KvVector3 lo, hi;
    scene->GetSceneObject(i)->BoundingBox(lo, hi);
    for (int a = 0; a < 3; ++a) {
      if (lo[a] < lower_[a]) lower_[a] = lo[a];
      if (hi[a] > upper_[a]) upper_[a] = hi[a];
    }
  }
  long count = scene->GetLightCount();
  set_ = new KvTHashTable<long>(KvLongHash, count > 0 ? count : 1);
  for (long i = 0; i < count; ++i) {
    KvLight *light = scene->GetLight(i);
    if (!light->IntersectBox(lower_, upper_)) continue;
    lights_.Add(light);
    set_->AddSymbol((long)light, i);
  }
}

KvLightGrid::~KvLightGrid() { delete set_; }

void KvLightGrid::Get(const KvVector3 &p, KvPointerArray<KvLight *> **lights,
                      KvTHashTable<long> **set) {
  bool inside = p.x >= lower_.x && p.x <= upper_.x && p.y >= lower_.y && p.y <= upper_.y &&
                p.z >= lower_.z && p.z <= upper_.z;
  *lights = inside ? &lights_ : nullptr;
  *set = inside ? set_ : nullptr;
}
