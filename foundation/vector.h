// Vector value types: two, three and four doubles, zero when default-built.
#pragma once

#include <cmath>

struct KvVector2 {
  double x = 0.0, y = 0.0;

  KvVector2() = default;
  KvVector2(double x_, double y_) : x(x_), y(y_) {}

  double SqLength() const { return x * x + y * y; }
  double Length() const { return std::sqrt(x * x + y * y); }
  // Scales to unit length; a zero vector stays as it is.
  KvVector2 &Normalize() {
    double sq = SqLength();
    if (sq != 0.0) {
      double inv = 1.0 / std::sqrt(sq);
      x *= inv;
      y *= inv;
    }
    return *this;
  }

  double &operator[](int i) { return i == 0 ? x : y; }
  double operator[](int i) const { return i == 0 ? x : y; }
  KvVector2 operator+(const KvVector2 &b) const { return {x + b.x, y + b.y}; }
  KvVector2 operator-(const KvVector2 &b) const { return {x - b.x, y - b.y}; }
  KvVector2 operator-() const { return {-x, -y}; }
  KvVector2 operator*(double s) const { return {x * s, y * s}; }
  KvVector2 &operator+=(const KvVector2 &b) {
    x += b.x;
    y += b.y;
    return *this;
  }
  KvVector2 &operator-=(const KvVector2 &b) {
    x -= b.x;
    y -= b.y;
    return *this;
  }
  KvVector2 &operator*=(double s) {
    x *= s;
    y *= s;
    return *this;
  }
  bool operator==(const KvVector2 &b) const { return x == b.x && y == b.y; }
  bool operator!=(const KvVector2 &b) const { return !(*this == b); }
};

struct KvVector3 {
  double x = 0.0, y = 0.0, z = 0.0;

  KvVector3() = default;
  KvVector3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

  double Length() const { return std::sqrt(x * x + y * y + z * z); }
  double SqLength() const { return x * x + y * y + z * z; }
  // Scales to unit length; a zero vector stays as it is.
  KvVector3 &Normalize() { return NormalizeBy(Length()); }
  // Normalize() with the length already at hand.
  KvVector3 &NormalizeBy(double len) {
    if (len != 0.0) {
      double inv = 1.0 / len;
      x *= inv;
      y *= inv;
      z *= inv;
    }
    return *this;
  }

  double &operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
  KvVector3 operator+(const KvVector3 &b) const { return {x + b.x, y + b.y, z + b.z}; }
  KvVector3 operator-(const KvVector3 &b) const { return {x - b.x, y - b.y, z - b.z}; }
  KvVector3 operator-() const { return {-x, -y, -z}; }
  KvVector3 operator*(double s) const { return {x * s, y * s, z * s}; }
  KvVector3 &operator+=(const KvVector3 &b) {
    x += b.x;
    y += b.y;
    z += b.z;
    return *this;
  }
  KvVector3 &operator-=(const KvVector3 &b) {
    x -= b.x;
    y -= b.y;
    z -= b.z;
    return *this;
  }
  KvVector3 &operator*=(double s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  bool operator==(const KvVector3 &b) const { return x == b.x && y == b.y && z == b.z; }
  bool operator!=(const KvVector3 &b) const { return !(*this == b); }
};

struct KvVector4 {
  double x = 0.0, y = 0.0, z = 0.0, w = 0.0;

  KvVector4() = default;
  KvVector4(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}

  double SqLength() const { return x * x + y * y + z * z + w * w; }
  double Length() const { return std::sqrt(x * x + y * y + z * z + w * w); }
  // Scales to unit length; a zero vector stays as it is.
  KvVector4 &Normalize() {
    double sq = SqLength();
    if (sq != 0.0) {
      double inv = 1.0 / std::sqrt(sq);
      x *= inv;
      y *= inv;
      z *= inv;
      w *= inv;
    }
    return *this;
  }

  double &operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
  KvVector4 operator+(const KvVector4 &b) const { return {x + b.x, y + b.y, z + b.z, w + b.w}; }
  KvVector4 operator-(const KvVector4 &b) const { return {x - b.x, y - b.y, z - b.z, w - b.w}; }
  KvVector4 operator*(double s) const { return {x * s, y * s, z * s, w * s}; }
  bool operator==(const KvVector4 &b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
  bool operator!=(const KvVector4 &b) const { return !(*this == b); }
};

inline KvVector2 operator*(double s, const KvVector2 &v) { return v * s; }
inline KvVector3 operator*(double s, const KvVector3 &v) { return v * s; }
inline KvVector4 operator*(double s, const KvVector4 &v) { return v * s; }

inline double Dot(const KvVector2 &a, const KvVector2 &b) { return a.x * b.x + a.y * b.y; }
inline double Dot(const KvVector3 &a, const KvVector3 &b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline double Dot(const KvVector4 &a, const KvVector4 &b) {
  return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

// The largest magnitude among the components of v.
inline double KvLargestMagnitude(const KvVector3 &v) {
  return std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z)));
}

// Writes world - anchor into a single-precision place (a store that keeps
// its places relative to an anchor, so that their grain follows the
// store's size rather than its distance from the origin).
inline void KvPlaceRelative(float place[3], const KvVector3 &world, const KvVector3 &anchor) {
  place[0] = (float)(world.x - anchor.x);
  place[1] = (float)(world.y - anchor.y);
  place[2] = (float)(world.z - anchor.z);
}

// The world point of a place KvPlaceRelative wrote: anchor + place, and the
// place as it is (signed zeros kept) along an axis where the anchor is 0.
inline KvVector3 KvPlaceWorld(const float place[3], const KvVector3 &anchor) {
  return KvVector3(anchor.x == 0.0 ? place[0] : anchor.x + place[0],
                   anchor.y == 0.0 ? place[1] : anchor.y + place[1],
                   anchor.z == 0.0 ? place[2] : anchor.z + place[2]);
}

// Writes a x b into out and returns it.
KvVector3 &Cross(const KvVector3 &a, const KvVector3 &b, KvVector3 &out);
