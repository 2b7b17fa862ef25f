// Coordinate rules shared by the mapping patterns: the unit wrap, the
// spherical mapping and the stored inverse of a 3 x 3 frame matrix.
#ifndef VADODURIV_PATTERNS_FRAMEWORK_MAPPING_H
#define VADODURIV_PATTERNS_FRAMEWORK_MAPPING_H

#include "foundation/matrix.h"
#include "foundation/vector.h"

// Values in [0, 1] stay; any other x becomes its fraction, plus 1 when
// negative (2.5 -> 0.5, -0.25 -> 0.75, 2 -> 0).  Magnitudes past 2^52 have
// no fraction and give 0; NaN and infinities give NaN.
double KvUnitWrap(double x);

// Spherical coordinates of p with first axis a, polar axis b and sign axis c
// (0 x, 1 y, 2 z) over the angle spans uSpan and vSpan.  On the polar axis
// the first coordinate is NaN.
void KvSphericalMap(const KvVector3 &p, int a, int b, int c, double uSpan, double vSpan, double &s,
                    double &t);

// Angle of (x, y) from the first axis toward the second, in [0, 2 pi]; NaN
// at the origin.
double KvAngleAround(double x, double y);

// Inverse of a by its adjugate; a matrix with |determinant| below 1e-6
// keeps the unscaled adjugate.
KvMatrix3 KvInvertFrame(const KvMatrix3 &a);

#endif
