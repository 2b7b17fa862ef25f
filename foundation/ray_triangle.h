// Watertight ray-triangle test.  The corners are carried into a frame where
// the ray runs along the third axis and each edge's side test is computed
// from its two corners alone, so the edge two triangles share gives the
// same value with opposite signs in each: a ray on a shared edge (or
// vertex) meets at least one of the triangles, whatever the rounding.
// Every flat piece of a surface (triangles, mesh triangles, facets) meets
// rays through this one test.
#pragma once

#include "foundation/vector.h"

#include <cmath>

// Meets the line origin + t * direction with the triangle p0 p1 p2 (either
// side).  On a hit, t is the distance in units of the direction's length
// and (u, v) are the barycentric weights of p1 and p2.  A ray in the
// triangle's plane, a degenerate triangle or a zero direction misses.
// Inline: the mesh walk calls it for every candidate triangle.
inline bool KvRayTriangle(const KvVector3 &origin, const KvVector3 &direction, const KvVector3 &p0,
                          const KvVector3 &p1, const KvVector3 &p2, double &t, double &u,
                          double &v) {
  // The axis where the direction is largest becomes z; x and y follow it,
  // swapped when z points backwards so the winding is kept.
  int kz = 0;
  for (int k = 1; k < 3; k++)
    if (std::fabs(direction[k]) > std::fabs(direction[kz]))
      kz = k;
  if (!(direction[kz] != 0.0))
    return false;
  int kx = (kz + 1) % 3, ky = (kx + 1) % 3;
  if (direction[kz] < 0.0) {
    int swap = kx;
    kx = ky;
    ky = swap;
  }
  double sx = direction[kx] / direction[kz];
  double sy = direction[ky] / direction[kz];
  double sz = 1.0 / direction[kz];
  // Corners relative to the origin, sheared so the ray becomes the z axis.
  // Each depends on its corner alone.
  KvVector3 a = p0 - origin, b = p1 - origin, c = p2 - origin;
  double ax = a[kx] - sx * a[kz], ay = a[ky] - sy * a[kz];
  double bx = b[kx] - sx * b[kz], by = b[ky] - sy * b[kz];
  double cx = c[kx] - sx * c[kz], cy = c[ky] - sy * c[kz];
  // Edge side values: each from the edge's two corners only, so a shared
  // edge gives exactly the negated value in the neighbouring triangle.
  double e0 = cx * by - cy * bx;  // edge p1 p2, weight of p0
  double e1 = ax * cy - ay * cx;  // edge p2 p0, weight of p1
  double e2 = bx * ay - by * ax;  // edge p0 p1, weight of p2
  if ((e0 < 0.0 || e1 < 0.0 || e2 < 0.0) && (e0 > 0.0 || e1 > 0.0 || e2 > 0.0))
    return false;
  double det = e0 + e1 + e2;
  if (!(det != 0.0) || !std::isfinite(det))
    return false;
  double along = e0 * (sz * a[kz]) + e1 * (sz * b[kz]) + e2 * (sz * c[kz]);
  double inverse = 1.0 / det;
  t = along * inverse;
  u = e1 * inverse;
  v = e2 * inverse;
  return std::isfinite(t);
}
