// Watertight ray-triangle test.  The corners are carried into a frame where
// the ray runs along the third axis and each edge's side test is computed
// from its two corners alone, so the edge two triangles share gives the
// same value with opposite signs in each: a ray on a shared edge (or
// vertex) meets at least one of the triangles, whatever the rounding, and
// the crossing form meets exactly one of those on either side.
// Every flat piece of a surface (triangles, mesh triangles, facets) meets
// rays through this one test.
//
// The test comes in two parts: KvRayShear holds what depends on the ray's
// direction alone (the axis order and two divisions), and the
// per-triangle part uses it.  A caller that meets one ray with many
// triangles (a mesh) makes the shear once; the one-call form makes it for
// each triangle.  Both give the same bits.
#pragma once

#include "foundation/vector.h"

#include <emmintrin.h>

#include <cmath>
#include <cstring>

// Component k (0 x, 1 y, 2 z) of v, read from the vector itself: an index
// into a copy on the stack would be read back before the copy's wide store
// is done, which stalls.
inline double KvRayComponent(const KvVector3 &v, int k) {
  static_assert(sizeof(KvVector3) == 3 * sizeof(double), "x, y, z side by side");
  double c;
  std::memcpy(&c, reinterpret_cast<const char *>(&v) + k * sizeof(double), sizeof c);
  return c;
}
inline double KvRayComponent(const float *v, int k) { return v[k]; }

// The direction-only part of the test.
struct KvRayShear {
  // The axis where the direction is largest becomes z; x and y follow it,
  // swapped when z points backwards so the winding is kept.
  int kx = 1, ky = 2, kz = 0;
  // False for a zero direction (or one whose largest component is NaN):
  // then every triangle misses.
  bool meets = false;
  // The shear of x and y by z, and the direction's z component (the test
  // divides by it only for the few triangles the line meets).
  double sx = 0.0, sy = 0.0, dz = 1.0;

  void Set(const KvVector3 &direction) {
    int z = 0;
    if (std::fabs(direction.y) > std::fabs(direction.x))
      z = 1;
    if (std::fabs(direction.z) > std::fabs(KvRayComponent(direction, z)))
      z = 2;
    const double largest = KvRayComponent(direction, z);
    meets = largest != 0.0;
    if (!meets)
      return;
    // The axes after z in turn, (z + 1) % 3 and (z + 2) % 3, read from two
    // bits per z of the constants 1 2 0 and 2 0 1.
    int x = (0x09 >> (2 * z)) & 3, y = (0x12 >> (2 * z)) & 3;
    if (largest < 0.0) {
      int swap = x;
      x = y;
      y = swap;
    }
    Take(direction, x, y, z, largest);
  }

  // Set() with the axes picked without jumps, for a caller whose rays point
  // every way (each pick is then a coin toss).  The same values: |d| of
  // the axis picked so far is the larger of |x| and |y| as maxsd gives it
  // (|y| when |y| > |x|, else |x|, as Set() compares), and a direction that
  // meets nothing leaves the rest as Set() leaves it.
  void SetAnyWay(const KvVector3 &direction) {
    const double ax = std::fabs(direction.x), ay = std::fabs(direction.y),
                 az = std::fabs(direction.z);
    const int zy = ay > ax;
    const double m = _mm_cvtsd_f64(_mm_max_sd(_mm_set_sd(ay), _mm_set_sd(ax)));
    const int beyond = az > m;
    const int z = zy + beyond * (2 - zy);
    const double largest = KvRayComponent(direction, z);
    meets = largest != 0.0;
    if (!meets)
      return;
    int x = (0x09 >> (2 * z)) & 3, y = (0x12 >> (2 * z)) & 3;
    const int swap = (x ^ y) & -(int)(largest < 0.0);
    x ^= swap;
    y ^= swap;
    Take(direction, x, y, z, largest);
  }

 private:
  // The axes picked and the shear by the largest component (axis z).
  void Take(const KvVector3 &direction, int x, int y, int z, double largest) {
    kx = x;
    ky = y;
    kz = z;
    sx = KvRayComponent(direction, x) / largest;
    sy = KvRayComponent(direction, y) / largest;
    dz = largest;
  }
};

// With halfOpen, a line through an edge or a corner of the triangle meets
// it only when the triangle holds the line moved a hair along the frame's x
// axis (or, for an edge along x, its y axis).  Each edge's side value and
// its slope come from the edge's two corners alone, so of two triangles on
// either side of a shared edge exactly one holds such a line, and of a fan
// round a shared corner exactly one: a line crossing a closed surface made
// of triangles is counted once at each crossing.  Without it (the default)
// edges and corners belong to every triangle that has them.
template <bool halfOpen, class Corner>
inline __attribute__((always_inline)) bool KvRayTriangleTest(const KvRayShear &s,
                                                             const KvVector3 &origin,
                                                             const Corner &p0, const Corner &p1,
                                                             const Corner &p2, double &t, double &u,
                                                             double &v) {
  if (!s.meets)
    return false;
  const int kx = s.kx, ky = s.ky, kz = s.kz;
  const double ox = KvRayComponent(origin, kx), oy = KvRayComponent(origin, ky),
               oz = KvRayComponent(origin, kz);
  // Corners relative to the origin, sheared so the ray becomes the z axis.
  // Each depends on its corner alone.
  const double az = KvRayComponent(p0, kz) - oz, bz = KvRayComponent(p1, kz) - oz,
               cz = KvRayComponent(p2, kz) - oz;
  const double ax = (KvRayComponent(p0, kx) - ox) - s.sx * az,
               ay = (KvRayComponent(p0, ky) - oy) - s.sy * az;
  const double bx = (KvRayComponent(p1, kx) - ox) - s.sx * bz,
               by = (KvRayComponent(p1, ky) - oy) - s.sy * bz;
  const double cx = (KvRayComponent(p2, kx) - ox) - s.sx * cz,
               cy = (KvRayComponent(p2, ky) - oy) - s.sy * cz;
  // Edge side values: each from the edge's two corners only, so a shared
  // edge gives exactly the negated value in the neighbouring triangle.
  const double e0 = cx * by - cy * bx;  // edge p1 p2, weight of p0
  const double e1 = ax * cy - ay * cx;  // edge p2 p0, weight of p1
  const double e2 = bx * ay - by * ax;  // edge p0 p1, weight of p2
  // Mixed signs miss.  Taken from the smallest and largest value, in one
  // jump (most candidates of a walk miss here, whatever their signs): when
  // one value is NaN the comparison may go either way, but then det is NaN
  // and the ray misses below all the same.
  const double low12 = e1 < e2 ? e1 : e2, high12 = e1 > e2 ? e1 : e2;
  const double low = e0 < low12 ? e0 : low12, high = e0 > high12 ? e0 : high12;
  if ((low < 0.0) & (high > 0.0))
    return false;
  const double det = e0 + e1 + e2;
  if (!(det != 0.0) || !std::isfinite(det))
    return false;
  if (halfOpen && ((low == 0.0) | (high == 0.0))) {
    // The moved line lies inside an edge whose value is 0 when the edge's
    // slope along x (else along y) has the sign of det.
    auto holds = [det](double gx, double gy) {
      double g = gx != 0.0 ? gx : gy;
      return g != 0.0 && (g > 0.0) == (det > 0.0);
    };
    if ((e0 == 0.0 && !holds(cy - by, bx - cx)) || (e1 == 0.0 && !holds(ay - cy, cx - ax)) ||
        (e2 == 0.0 && !holds(by - ay, ax - bx)))
      return false;
  }
  const double sz = 1.0 / s.dz;
  const double along = e0 * (sz * az) + e1 * (sz * bz) + e2 * (sz * cz);
  const double inverse = 1.0 / det;
  t = along * inverse;
  u = e1 * inverse;
  v = e2 * inverse;
  return std::isfinite(t);
}

// The per-triangle part: meets the line origin + t * direction (whose shear
// s is) with the triangle p0 p1 p2 (either side), each corner a KvVector3 or
// its x, y, z as floats.  On a hit, t is the distance in units of the
// direction's length and (u, v) are the barycentric weights of p1 and p2.
// A ray in the triangle's plane, a degenerate triangle or a zero direction
// misses.  Always inlined: a mesh calls it for every candidate triangle, and
// a call through the library's symbol table costs as much as the test.
template <class Corner>
inline __attribute__((always_inline)) bool KvRayTriangle(const KvRayShear &s,
                                                         const KvVector3 &origin, const Corner &p0,
                                                         const Corner &p1, const Corner &p2,
                                                         double &t, double &u, double &v) {
  return KvRayTriangleTest<false>(s, origin, p0, p1, p2, t, u, v);
}

// The same for counting crossings of a line: edges and corners by the
// half-open rule above.
template <class Corner>
inline __attribute__((always_inline)) bool KvRayTriangleCrossing(const KvRayShear &s,
                                                                 const KvVector3 &origin,
                                                                 const Corner &p0, const Corner &p1,
                                                                 const Corner &p2, double &t,
                                                                 double &u, double &v) {
  return KvRayTriangleTest<true>(s, origin, p0, p1, p2, t, u, v);
}

// The one-call forms, for callers that meet a ray with one triangle.
inline bool KvRayTriangle(const KvVector3 &origin, const KvVector3 &direction, const KvVector3 &p0,
                          const KvVector3 &p1, const KvVector3 &p2, double &t, double &u,
                          double &v) {
  KvRayShear shear;
  shear.Set(direction);
  return KvRayTriangle(shear, origin, p0, p1, p2, t, u, v);
}
inline bool KvRayTriangleCrossing(const KvVector3 &origin, const KvVector3 &direction,
                                  const KvVector3 &p0, const KvVector3 &p1, const KvVector3 &p2,
                                  double &t, double &u, double &v) {
  KvRayShear shear;
  shear.Set(direction);
  return KvRayTriangleCrossing(shear, origin, p0, p1, p2, t, u, v);
}
