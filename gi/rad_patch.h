// Corner-value patches: trees of rectangles and triangles of a surface's
// (u, v) domain that hold three-component values at their own corners and
// interpolate them at any (u, v); an inner patch hands the lookup to its
// children, which it owns.  KvRadPatch and KvRadTriangle hold two sets of
// values (Bf and Bb) read by one lookup; the hemi kinds hold one set, and the
// hemi rectangles can be pruned.  A new patch is a leaf; a builder allocates
// a child array (four children for a triangle), sets each child's domain and
// values, and sets childCount for a rectangle.
#ifndef VADODURIV_GI_RAD_PATCH_H
#define VADODURIV_GI_RAD_PATCH_H

#include "foundation/vector.h"
#include "gi/hpatch_map.h"

class KvObject;

// Rectangle with two sets of corner values, corners in the order (uMin,
// vMin), (uMax, vMin), (uMin, vMax), (uMax, vMax).
class KvRadPatch {
 public:
  KvRadPatch *children = nullptr;  // array of childCount patches, or null
  long childCount = 0;
  float uMin = 0.0f, uMax = 0.0f, uScale = 0.0f;
  float vMin = 0.0f, vMax = 0.0f, vScale = 0.0f;
  KvVector3 valuesBf[4];
  KvVector3 valuesBb[4];

  KvRadPatch() = default;
  ~KvRadPatch() { delete[] children; }
  KvRadPatch(const KvRadPatch &) = delete;
  KvRadPatch &operator=(const KvRadPatch &) = delete;

  void SetUV(double ua, double va, double ub, double vb);
  void SetBf(const KvVector3 &a, const KvVector3 &b, const KvVector3 &c, const KvVector3 &d);
  void SetBb(const KvVector3 &a, const KvVector3 &b, const KvVector3 &c, const KvVector3 &d);
  // Both values at (u, v), or neither outside the patch.
  void Parametrize(double u, double v, KvVector3 &bf, KvVector3 &bb);
};

// Rectangle with one set of corner values.
class KvRadHemiPatch {
 public:
  KvRadHemiPatch *children = nullptr;
  long childCount = 0;
  float uMin = 0.0f, uMax = 0.0f, uScale = 0.0f;
  float vMin = 0.0f, vMax = 0.0f, vScale = 0.0f;
  KvVector3 values[4];

  KvRadHemiPatch() = default;
  ~KvRadHemiPatch() { delete[] children; }
  KvRadHemiPatch(const KvRadHemiPatch &) = delete;
  KvRadHemiPatch &operator=(const KvRadHemiPatch &) = delete;

  void SetUV(double ua, double va, double ub, double vb);
  void SetB(const KvVector3 &a, const KvVector3 &b, const KvVector3 &c, const KvVector3 &d);
  void Parametrize(double u, double v, KvVector3 &out);
  // Collapses subtrees whose values stay within the tolerance.
  void Prune(double tolerance);
  // The largest squared distance from q of any corner value of the patch
  // and of its subtree.
  double Variance(const KvVector3 &q);
};

// Rectangle with one set of single-precision corner values.
class KvRadHemiPatchF {
 public:
  KvRadHemiPatchF *children = nullptr;
  short childCount = 0;
  float uMin = 0.0f, uMax = 0.0f, uScale = 0.0f;
  float vMin = 0.0f, vMax = 0.0f, vScale = 0.0f;
  float values[4][3] = {};

  KvRadHemiPatchF() = default;
  ~KvRadHemiPatchF() { delete[] children; }
  KvRadHemiPatchF(const KvRadHemiPatchF &) = delete;
  KvRadHemiPatchF &operator=(const KvRadHemiPatchF &) = delete;

  void SetUV(double ua, double va, double ub, double vb);
  void SetB(const KvVector3 &a, const KvVector3 &b, const KvVector3 &c, const KvVector3 &d);
  void Parametrize(double u, double v, KvVector3 &out);
  void Prune(double tolerance);
  // As KvRadHemiPatch::Variance, for a point given as three floats.
  double Variance(const float *q);
};

// Triangle with two sets of corner values at corners 0, 1, 2.
class KvRadTriangle {
 public:
  KvRadTriangle *children = nullptr;     // array of exactly 4, or null
  float uOrigin = 0.0f, vOrigin = 0.0f;  // corner 0
  // Takes (u - uOrigin, v - vOrigin) to the weights of corners 1 and 2.
  float uvInverse[4] = {0, 0, 0, 0};
  KvVector3 valuesBf[3];
  KvVector3 valuesBb[3];

  KvRadTriangle() = default;
  ~KvRadTriangle() { delete[] children; }
  KvRadTriangle(const KvRadTriangle &) = delete;
  KvRadTriangle &operator=(const KvRadTriangle &) = delete;

  void SetUV(double ua, double va, double ub, double vb, double uc, double vc);
  void SetBf(const KvVector3 &a, const KvVector3 &b, const KvVector3 &c);
  void SetBb(const KvVector3 &a, const KvVector3 &b, const KvVector3 &c);
  void Parametrize(double u, double v, KvVector3 &bf, KvVector3 &bb);
};

// Triangle with one set of corner values.
class KvRadHemiTriangle {
 public:
  KvRadHemiTriangle *children = nullptr;  // array of exactly 4, or null
  float uOrigin = 0.0f, vOrigin = 0.0f;
  float uvInverse[4] = {0, 0, 0, 0};
  KvVector3 values[3];

  KvRadHemiTriangle() = default;
  ~KvRadHemiTriangle() { delete[] children; }
  KvRadHemiTriangle(const KvRadHemiTriangle &) = delete;
  KvRadHemiTriangle &operator=(const KvRadHemiTriangle &) = delete;

  void SetUV(double ua, double va, double ub, double vb, double uc, double vc);
  void SetB(const KvVector3 &a, const KvVector3 &b, const KvVector3 &c);
  void Parametrize(double u, double v, KvVector3 &out);
};

// KvIntegrateLength under the name the patch family uses.
inline double IntegrateLength(KvObject *object, double ua, double va, double ub, double vb,
                              double tolerance) {
  return KvIntegrateLength(object, ua, va, ub, vb, tolerance);
}

#endif
