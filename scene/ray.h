// KvRay: a ray of the scene, with the accelerator element it leaves from.
#pragma once

#include "foundation/vector.h"

class KvRay {
 public:
  KvVector3 origin;
  // KvScene::Trace normalises it in place; (0, 1, 0) in a new ray.
  KvVector3 direction{0.0, 1.0, 0.0};
  // The accelerator element (a KvObject or a KvMetaObject) the ray leaves
  // from; the accelerator skips it so a continued ray does not hit the same
  // element again at distance 0.  Null for a fresh ray.
  void *lastHit = nullptr;

  KvRay() = default;
  KvRay(const KvVector3 &o, const KvVector3 &d, void *from = nullptr)
      : origin(o), direction(d), lastHit(from) {}
};
