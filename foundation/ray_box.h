// Ray against axis-aligned box tests.  The box is closed (points on a face
// are inside).  Faces: 0 x = min.x, 1 x = max.x, 2 y = min.y, 3 y = max.y,
// 4 z = min.z, 5 z = max.z.  An axis takes part only when the direction's
// component on it exceeds 1e-8 in absolute value.
#pragma once

#include "foundation/vector.h"
#include "scene/ray.h"

// Conservative quick test: 0 when the ray cannot meet the box beyond the
// distance d (measured in units of the direction's length), 1 when it may.
unsigned char KvIntersectBox(const KvRay &ray, const KvVector3 &min, const KvVector3 &max,
                             double d);

// The face at which the ray meets the box (the exit face for an origin
// inside, else the nearest entry beyond d) with the crossing point in out,
// or -1 with out untouched.
long KvIntersectBox(const KvRay &ray, const KvVector3 &min, const KvVector3 &max, KvVector3 &out,
                    double d);
// As above, with the reciprocals of the direction's components in r.
long KvIntersectBox(const KvRay &ray, const KvVector3 &min, const KvVector3 &max,
                    const KvVector3 &r, KvVector3 &out, double d);

// The face through which a ray whose origin lies in the box leaves it,
// skipping the face skip through which it came in; -1 when none.
long KvFastIntersectBox(const KvRay &ray, const KvVector3 &min, const KvVector3 &max, long skip,
                        const KvVector3 &r, KvVector3 &out);
