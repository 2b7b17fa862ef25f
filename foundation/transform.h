// Affine 4x4 transforms (row by row, translation in the fourth column) and
// their builders; KvNTransform also carries the matrix that carries normals.
#pragma once

#include "foundation/matrix.h"
#include "foundation/vector.h"

class KvTransform {
 public:
  double m[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

  double &operator()(int i, int j) { return m[4 * i + j]; }
  double operator()(int i, int j) const { return m[4 * i + j]; }

  // Builders: each overwrites the whole transform and returns it.
  KvTransform &Zero();
  KvTransform &Identity();
  KvTransform &Scaling(const KvVector3 &s);
  KvTransform &Translation(const KvVector3 &t);
  KvTransform &AlignmentToZ(const KvVector3 &v);
  KvTransform &AlignmentTo(const KvVector3 &a, const KvVector3 &b);
  KvTransform &RotationAroundX(double angle);
  KvTransform &RotationAroundY(double angle);
  KvTransform &RotationAroundZ(double angle);
  KvTransform &RotationAroundAxis(const KvVector3 &p, const KvVector3 &d, double angle);
  KvTransform &ReflectionOnXY();
  KvTransform &WorldToCamera(const KvVector3 &eye, const KvVector3 &dir, const KvVector3 &up);
  KvTransform &Perspective(double a, double b, double n, double f);

  // Carries a point (no division by the fourth row) or a direction (upper 3x3).
  KvVector3 Point(const KvVector3 &p) const {
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
            m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
  }
  KvVector3 Direction(const KvVector3 &d) const {
    return {m[0] * d.x + m[1] * d.y + m[2] * d.z, m[4] * d.x + m[5] * d.y + m[6] * d.z,
            m[8] * d.x + m[9] * d.y + m[10] * d.z};
  }
  // The transpose of the upper 3x3 applied to d (carries normals through an inverse).
  KvVector3 TransposedDirection(const KvVector3 &d) const {
    return {m[0] * d.x + m[4] * d.y + m[8] * d.z, m[1] * d.x + m[5] * d.y + m[9] * d.z,
            m[2] * d.x + m[6] * d.y + m[10] * d.z};
  }

  // Full 4x4 product: (*this) * b, b acting first on a point.
  KvTransform operator*(const KvTransform &b) const;
  KvTransform Transposed() const;
  KvMatrix3 Upper3x3() const;
  bool operator==(const KvTransform &b) const;
  bool operator!=(const KvTransform &b) const { return !(*this == b); }
};

class KvNTransform {
 public:
  double m[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  double n[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};

  // Builders: overwrite both matrices and return the object.
  KvNTransform &Zero();
  KvNTransform &Identity();
  KvNTransform &Scaling(const KvVector3 &s);
  KvNTransform &Translation(const KvVector3 &t);
  KvNTransform &AlignmentToZ(const KvVector3 &v);
  KvNTransform &AlignmentTo(const KvVector3 &a, const KvVector3 &b);
  KvNTransform &RotationAroundX(double angle);
  KvNTransform &RotationAroundY(double angle);
  KvNTransform &RotationAroundZ(double angle);
  KvNTransform &RotationAroundAxis(const KvVector3 &p, const KvVector3 &d, double angle);
  KvNTransform &ReflectionOnXY();
  KvNTransform &WorldToCamera(const KvVector3 &eye, const KvVector3 &dir, const KvVector3 &up);
  KvNTransform &Perspective(double a, double b, double nearPlane, double farPlane);

  KvTransform GetTransform() const;
  KvMatrix3 GetNormalMatrix() const;
  // Carries a normal: N * v.
  KvVector3 Normal(const KvVector3 &v) const {
    return {n[0] * v.x + n[1] * v.y + n[2] * v.z, n[3] * v.x + n[4] * v.y + n[5] * v.z,
            n[6] * v.x + n[7] * v.y + n[8] * v.z};
  }

 private:
  void Set(const KvTransform &t, const KvMatrix3 &nm);
};

// Inversion shared by the scene's transform stack, the camera and the module.
// The adjugate (transposed cofactors) of t goes to adj; the determinant is
// returned.
double KvTransformAdjugate(const KvTransform &t, KvTransform &adj);
// True when a determinant of t leaves it without a usable inverse: zero, not
// finite, or negligible relative to the size of t's own rows.
bool KvTransformIsSingular(const KvTransform &t, double det);
// The same rule for the n x n matrix whose row i starts at m + stride * i.
bool KvRowsAreSingular(const double *m, int stride, int n, double det);
// Writes the inverse of t into out and returns true; a t that is singular,
// or whose inverse has an entry that is not finite, gives the zero matrix
// and false.  A determinant that overflows or underflows while t's inverse
// is representable (a scaling by 1e300) is no reason to refuse.
bool KvInvertTransform(const KvTransform &t, KvTransform &out);
