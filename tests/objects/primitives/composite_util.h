// Helpers of the composite-object tests: spheres placed by a translation,
// "box" objects, and a check that all-hits parity agrees with containment.
#pragma once

#include <cstdint>
#include <string>

#include "objects/primitives/boundary.h"
#include "tests/objects/object_test_util.h"

namespace kvobj {

inline KvTransform Moved(const KvVector3 &by, double scale = 1.0) {
  KvTransform t;
  t.Identity();
  for (int k = 0; k < 3; k++) {
    t.m[5 * k] = scale;
    t.m[4 * k + 3] = by[k];
  }
  return t;
}

// A sphere of the radius about the centre; its handle.
inline long Sphere(KvScene &scene, const KvVector3 &center, double radius) {
  scene.TransformBegin(Moved(center));
  long h = scene.NewObject("sphere", kvtest::List({"radius", radius}));
  scene.TransformEnd();
  return h;
}

inline long Box(KvScene &scene, const KvVector3 &a, const KvVector3 &b) {
  return scene.NewObject("box", kvtest::List({"position", a, b}));
}

// For lines through the object's bounds in random directions, the crossings
// of the all-hits form alternate outside and inside: a point between two
// crossings is inside exactly when an odd number lie before it.  Returns
// the number of disagreements.
inline int ParityDisagreements(KvObject *object, const KvVector3 &lo, const KvVector3 &hi,
                               int lines) {
  uint32_t state = 12345;
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return ((state >> 8) & 0xffff) / 65535.0;
  };
  int bad = 0;
  for (int i = 0; i < lines; i++) {
    KvVector3 through(lo.x + (hi.x - lo.x) * next(), lo.y + (hi.y - lo.y) * next(),
                      lo.z + (hi.z - lo.z) * next());
    KvVector3 d(next() - 0.5, next() - 0.5, next() - 0.5);
    if (d.Length() < 1e-3)
      continue;
    d.Normalize();
    KvNodeStack hits;
    long n = object->Intersect(KvRay(through, d), hits);
    if (n % 2 != 0) {
      bad++;
      continue;
    }
    for (long j = 0; j + 1 < n; j++) {
      double gap = hits[j + 1].distance - hits[j].distance;
      if (gap < 1e-4)
        continue;
      KvVector3 mid = through + d * (0.5 * (hits[j].distance + hits[j + 1].distance));
      unsigned char expected = j % 2 == 0 ? 1 : 0;
      if (object->IsContaining(mid) != expected)
        bad++;
    }
  }
  return bad;
}

}  // namespace kvobj
