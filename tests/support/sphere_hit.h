// Ray and sphere meeting, and the hit it makes, for the analytic test
// spheres of the tests and benchmarks.
#pragma once

#include <cmath>

#include "foundation/vector.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"

// Distance in [tmin, tmax] at which `ray` meets the sphere of radius r
// around c: the near side, or the far side when the near one lies before
// tmin.  With unitDirection the direction is taken to be of unit length.
inline bool HitSphere(const KvRay &ray, const KvVector3 &c, double r, double tmin, double tmax,
                      double &t, bool unitDirection = false) {
  KvVector3 oc = ray.origin - c;
  double a = unitDirection ? 1.0 : Dot(ray.direction, ray.direction);
  double b = Dot(oc, ray.direction);
  double disc = b * b - a * (Dot(oc, oc) - r * r);
  if (disc < 0)
    return false;
  double s = std::sqrt(disc);
  t = (-b - s) / a;
  if (t < tmin)
    t = (-b + s) / a;
  return !(t < tmin || t > tmax);
}

// The hit of `object` at distance t on the sphere of radius r around c.
inline void FillSphereNode(KvObject *object, const KvRay &ray, KvNode &node, double t,
                           const KvVector3 &c, double r) {
  node.object = object;
  node.material = object->material;
  node.distance = t;
  node.origin = ray.origin;
  node.point = ray.origin + ray.direction * t;
  node.geometricPoint = node.point;
  node.normal = (node.point - c) * (1 / r);
  node.geometricNormal = node.normal;
}
