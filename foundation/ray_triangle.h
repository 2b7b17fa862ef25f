// Watertight ray-triangle test.  The corners are carried into a frame where
// the ray runs along the third axis and each edge's side test is computed
// from its two corners alone, so the edge two triangles share gives the
// same value with opposite signs in each: a ray on a shared edge (or
// vertex) meets at least one of the triangles, whatever the rounding.
// Every flat piece of a surface (triangles, mesh triangles, facets) meets
// rays through this one test.
#pragma once

#include "foundation/vector.h"

// Meets the line origin + t * direction with the triangle p0 p1 p2 (either
// side).  On a hit, t is the distance in units of the direction's length
// and (u, v) are the barycentric weights of p1 and p2.  A ray in the
// triangle's plane, a degenerate triangle or a zero direction misses.
bool KvRayTriangle(const KvVector3 &origin, const KvVector3 &direction, const KvVector3 &p0,
                   const KvVector3 &p1, const KvVector3 &p2, double &t, double &u, double &v);
