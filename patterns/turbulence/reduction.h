// Steps of the reduction to t shared by the angular, directional,
// linear and radial patterns: the arc cosine of a cosine, the unit wrap and
// the tiling's clamp or wrap.
#ifndef VADODURIV_PATTERNS_TURBULENCE_REDUCTION_H
#define VADODURIV_PATTERNS_TURBULENCE_REDUCTION_H

// The angle in [0, pi] whose cosine is c, as atan2(sqrt(1 - c^2), c).  c
// is first clamped to [-1, 1]: rounding in a dot product of unit vectors
// can put it a hair outside, where the square root has no value.
double KvTurbulenceArcCos(double c);

// The unit wrap: a t in [0, 1] passes, any other t becomes its fraction,
// plus 1 when negative (1.5 -> 0.5, 3 -> 0, -0.25 -> 0.75, -1 -> 0, while 1
// stays 1).  Defined for every magnitude; a non-finite t (a scale of 0)
// gives 0.
double KvTurbulenceWrap(double t);

// Tiling 0 clamps t to [0, 1]; any other tiling wraps it.  A non-finite t
// gives 0 either way.
double KvTurbulenceTile(double t, long tiling);

#endif
