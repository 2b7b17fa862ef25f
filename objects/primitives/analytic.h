// The scheme the analytic primitives (sphere, cone, cylinder, disc, torus)
// share: the parameter region and the four-corner texture mapping kept in
// single precision, the object-space ray, the hit record, bounds from an
// object-space box, the conservative overlap tests, the projection as a
// grid of parameter patches, and the reading of "region" and "texture".
#pragma once

#include <cfloat>
#include <cmath>

#include "foundation/transform.h"
#include "foundation/vector.h"
#include "objects/geometry.h"
#include "scene/object.h"
#include "scene/ray.h"

class KvObject;
class KvObjectArgs;
class KvCamera;
class KvNode;
class KvNodeStack;
class KvRay;

struct KvPrimitiveSurface {
  // umin, vmin, umax, vmax.
  float region[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // Texture coordinates at the corners (0, 0), (1, 0), (0, 1), (1, 1).
  float s[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  float t[4] = {0.0f, 0.0f, 1.0f, 1.0f};

  void SetRegion(double umin, double vmin, double umax, double vmax);
  // Interleaved: s0, t0, s1, t1, s2, t2, s3, t3.
  void SetTexture(const double st[8]);
  bool IsWhole() const {
    return region[0] == 0.0f && region[1] == 0.0f && region[2] == 1.0f && region[3] == 1.0f;
  }
  unsigned char Contains(double u, double v) const {
    return umin() <= u && u <= umax() && vmin() <= v && v <= vmax();
  }
  void Map(double u, double v, double &so, double &to) const;
  double umin() const { return region[0]; }
  double vmin() const { return region[1]; }
  double umax() const { return region[2]; }
  double vmax() const { return region[3]; }
};

// The ray in the object's space: origin by the inverse as a point, direction
// by its 3x3 part, not normalised, so a root is the world ray's parameter.
inline void KvObjectSpaceRay(const KvObject &object, const KvRay &ray, KvVector3 &o, KvVector3 &d) {
  const KvTransform *t = object.GetILCS();
  if (!t) {
    o = ray.origin;
    d = ray.direction;
    return;
  }
  o = t->Point(ray.origin);
  d = t->Direction(ray.direction);
}

// A copy of the rows of an object's inverse transform kept inside the
// object, so the ray test reads the matrix with the object instead of
// following the pointer to the scene's transform.  Used only while the
// object still names the transform it was taken from; the arithmetic is
// that of KvObjectSpaceRay.
struct KvObjectSpaceCopy {
  const KvTransform *from = nullptr;
  double m[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

  void Take(const KvTransform *t) {
    from = t;
    if (t)
      for (int i = 0; i < 12; ++i)
        m[i] = t->m[i];
  }
  void Ray(const KvObject &object, const KvRay &ray, KvVector3 &o, KvVector3 &d) const {
    if (!from || from != object.GetILCS()) {
      KvObjectSpaceRay(object, ray, o, d);
      return;
    }
    const KvVector3 &p = ray.origin, &v = ray.direction;
    o = KvVector3(m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3],
                  m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
                  m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]);
    d = KvVector3(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[4] * v.x + m[5] * v.y + m[6] * v.z,
                  m[8] * v.x + m[9] * v.y + m[10] * v.z);
  }
};

// u of a point round the z axis, as a fraction of a turn from +x towards +y,
// from the cosine of its angle and the sign of its y.
inline double KvTurnFraction(double cs, double y) {
  double u;
  if (cs >= 1.0)
    u = 0.0;
  else if (cs <= -1.0)
    u = 0.5;
  else
    u = std::atan2(std::sqrt(1.0 - cs * cs), cs) / 6.283185307179586;
  return y < 0.0 ? 1.0 - u : u;
}

// v of the sphere and the torus folded into [0, 1]: -0.25, 1.25 and 2.25
// all give 0.75.
inline double KvFoldV(double v) {
  if (v < 0.0)
    v = v - std::trunc(v) + 1.0;
  if (v > 1.0)
    v = std::floor(v) + 1.0 - v;
  return v;
}

// Fills a hit record from an object-space point and normal.
void KvFillPrimitiveHit(const KvObject &object, const KvRay &ray, KvNode &node,
                        const KvVector3 &point, const KvVector3 &normal, double t, double u,
                        double v);
// Appends a fresh record filled the same way.
void KvAppendPrimitiveHit(const KvObject &object, const KvRay &ray, KvNodeStack &nodes,
                          const KvVector3 &point, const KvVector3 &normal, double t, double u,
                          double v);

// Conservative overlap of the object with a world box or sphere, from its own
// bounding box and sphere.
unsigned char KvPrimitiveIntersectBox(KvObject &object, const KvVector3 &min, const KvVector3 &max);
unsigned char KvPrimitiveIntersectSphere(KvObject &object, const KvVector3 &center, double radius);

// Sends the region [u0, u1] x [v0, v1] to the camera as 10 x 5 patches.
void KvPrimitiveProject(const KvObject &surface, double u0, double v0, double u1, double v1,
                        KvCamera &camera, KvObject *owner);

// Reads "region" (four bounds as two 2-D values) or "texture" (four corners)
// after the name at i into the surface; returns the next index.
long KvReadPrimitiveRegion(const KvObjectArgs &args, long i, KvPrimitiveSurface &surface);
// Reads the "region" of a shape cut only round its axis (cylinder, disc):
// umin, umax as one 2-D value or two floats, into region[0] and region[2].
long KvReadAngleRegion(const KvObjectArgs &args, long i, KvPrimitiveSurface &surface);
// Reads the cone's "region": (umin, umax) as a 2-D value and vmax as a float
// in either order, or three floats umin, umax, vmax; vmin stays 0.
long KvReadConeRegion(const KvObjectArgs &args, long i, KvPrimitiveSurface &surface);
long KvReadPrimitiveTexture(const KvObjectArgs &args, long i, KvPrimitiveSurface &surface);
