// The materials that enclose a point: a ray from outside the scene's bounds
// to the point, continued from hit to hit, collects every non-empty material
// whose surface it crosses.
#include <cmath>

#include "accel/cseads.h"
#include "materials/material.h"
#include "scene/internal_scene.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/scene.h"

void KvScene::GetOuterMaterialStack(const KvVector3 &point, KvMaterialStack &stack) {
  Initialize();
  stack.SetSize(0);
  // A point not at a finite place is enclosed by nothing; the walk towards
  // it would never arrive.
  if (!state->accelerator || !std::isfinite(point.x) || !std::isfinite(point.y) ||
      !std::isfinite(point.z))
    return;
  KvRay ray(KvVector3(state->accelerator->boxMin.x - 1.0, point.y, point.z),
            point - KvVector3(state->accelerator->boxMin.x - 1.0, point.y, point.z));
  if (ray.direction.SqLength() == 0.0)
    return;
  KvNode node;
  // A surface that keeps answering a little further on (or with a point that
  // is not a number) must not hold the walk forever.
  const long kMaxCrossings = 10000;
  for (long crossings = 0; crossings < kMaxCrossings && Trace(ray, node, 1e-6, 1e10); crossings++) {
    // Stops unless the hit lies strictly before the point; NaN stops too.
    if (!((point - ray.origin).SqLength() > (node.point - ray.origin).SqLength()))
      break;
    if (node.material && !node.material->IsEmpty())
      stack.Add(node.material);
    ray.lastHit = node.primitive;
    ray.origin = node.point;
  }
}
