// Square matrices of doubles stored row by row, zero when default-built.
#pragma once

#include "foundation/vector.h"

struct KvMatrix2 {
  double m[4] = {0, 0, 0, 0};

  double &operator()(int i, int j) { return m[2 * i + j]; }
  double operator()(int i, int j) const { return m[2 * i + j]; }
  bool operator==(const KvMatrix2 &b) const;
  bool operator!=(const KvMatrix2 &b) const { return !(*this == b); }
};

struct KvMatrix3 {
  double m[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};

  double &operator()(int i, int j) { return m[3 * i + j]; }
  double operator()(int i, int j) const { return m[3 * i + j]; }
  bool operator==(const KvMatrix3 &b) const;
  bool operator!=(const KvMatrix3 &b) const { return !(*this == b); }
  static KvMatrix3 IdentityMatrix();
};

struct KvMatrix4 {
  double m[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

  double &operator()(int i, int j) { return m[4 * i + j]; }
  double operator()(int i, int j) const { return m[4 * i + j]; }
  bool operator==(const KvMatrix4 &b) const;
  bool operator!=(const KvMatrix4 &b) const { return !(*this == b); }
};

// Writes m * v into out and returns it.
KvVector3 &Multiply(const KvMatrix3 &m, const KvVector3 &v, KvVector3 &out);
// Writes the product a * b into out and returns it.
KvMatrix3 &Multiply(const KvMatrix3 &a, const KvMatrix3 &b, KvMatrix3 &out);
