// The rectangle patches of a surface's (u, v) domain, written once for the
// hierarchical patch map and the corner-value patches: the lookup that hands
// a point to the leaves holding it, and the pruning that collapses subtrees
// whose corner values stay within a tolerance.
//
// A rectangle patch has the fields children (an array of childCount patches
// or null), uMin, uMax, uScale, vMin, vMax and vScale.  The corner values are
// read through a function corner(patch, k) giving a KvVector3, corners in the
// order (uMin, vMin), (uMax, vMin), (uMin, vMax), (uMax, vMax).
#ifndef VADODURIV_GI_PATCH_RECT_H
#define VADODURIV_GI_PATCH_RECT_H

#include "foundation/vector.h"

// Sets the ranges (ua to ub, va to vb) and their scales, the scales computed
// in double and every field kept in single precision.  ub != ua, vb != va.
template <class Patch>
void KvRectSetUV(Patch &p, double ua, double va, double ub, double vb) {
  p.uMin = (float)ua;
  p.vMin = (float)va;
  p.uMax = (float)ub;
  p.vMax = (float)vb;
  p.uScale = (float)(1.0 / (ub - ua));
  p.vScale = (float)(1.0 / (vb - va));
}

// Calls leaf(patch, s, t) for every leaf below p (p included) whose closed
// range holds (u, v), children in array order, where s and t are the
// fractions of the leaf's ranges.  A point on a border shared by two patches
// lies in both; a point outside or not a number reaches no leaf.
template <class Patch, class Leaf>
void KvRectLookup(const Patch &p, double u, double v, Leaf &&leaf) {
  if (!(u >= p.uMin && u <= p.uMax && v >= p.vMin && v <= p.vMax))
    return;
  if (p.children) {
    for (long i = 0; i < (long)p.childCount; i++)
      KvRectLookup(p.children[i], u, v, leaf);
    return;
  }
  leaf(p, (u - p.uMin) * p.uScale, (v - p.vMin) * p.vScale);
}

// Bilinear interpolation of four corner values at the fractions (s, t).
inline KvVector3 KvRectBilinear(const KvVector3 c[4], double s, double t) {
  return (c[0] * (1.0 - s) + c[1] * s) * (1.0 - t) + (c[2] * (1.0 - s) + c[3] * s) * t;
}

// The largest squared distance from q of any corner value of p and of its
// subtree.
template <class Patch, class Corner>
double KvRectVariance(const Patch &p, const KvVector3 &q, Corner &&corner) {
  double m = 0.0;
  for (int k = 0; k < 4; k++) {
    double d = (corner(p, k) - q).SqLength();
    if (d > m)
      m = d;
  }
  if (p.children)
    for (long i = 0; i < (long)p.childCount; i++) {
      double d = KvRectVariance(p.children[i], q, corner);
      if (d > m)
        m = d;
    }
  return m;
}

// Bottom-up: prunes every child, then drops p's children when every corner
// value of p and of its remaining subtree lies strictly within tolerance of
// p's corner 0.  A tolerance of 0 removes nothing.
template <class Patch, class Corner>
void KvRectPrune(Patch &p, double tolerance, Corner &&corner) {
  if (!p.children)
    return;
  KvVector3 first = corner(p, 0);
  double m = 0.0;
  for (int k = 1; k < 4; k++) {
    double d = (corner(p, k) - first).SqLength();
    if (d > m)
      m = d;
  }
  for (long i = 0; i < (long)p.childCount; i++) {
    KvRectPrune(p.children[i], tolerance, corner);
    double d = KvRectVariance(p.children[i], first, corner);
    if (d > m)
      m = d;
  }
  if (m < tolerance * tolerance) {
    delete[] p.children;
    p.children = nullptr;
    p.childCount = 0;
  }
}

#endif
