// The scheme the analytic primitives (sphere, cone, cylinder, disc, torus)
// share: the parameter region and the four-corner texture mapping kept in
// single precision, the object-space ray, the hit record, bounds from an
// object-space box, the conservative overlap tests, the projection as a
// grid of parameter patches, and the reading of "region" and "texture".
#pragma once

#include <xmmintrin.h>

#include <cfloat>
#include <cmath>

#include "foundation/transform.h"
#include "foundation/vector.h"
#include "objects/geometry.h"
#include "scene/node.h"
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
    // region == (0, 0, 1, 1) lane by lane (-0 is 0, NaN is not), in one test.
    const __m128 eq = _mm_cmpeq_ps(_mm_loadu_ps(region), _mm_setr_ps(0.0f, 0.0f, 1.0f, 1.0f));
    return _mm_movemask_ps(eq) == 15;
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

// The short forms of KvObjectSpaceRay, KvMapPoint and KvCarryNormal for an
// object whose transforms only scale along the axes and move (the scene's
// translations, uniform and per-axis scales) or are absent.  The full forms
// add the products of the zero entries, which are zeros when the other
// factor is finite: for finite inputs the short forms give the same bits
// except, at most, the sign of a zero component.  Exact() and Hit() tell
// when not even that can differ (every sum they shorten has a nonzero
// term, every input is finite).
struct KvDiagonalSpace {
  const KvTransform *forward = nullptr;
  const KvTransform *inverse = nullptr;
  // Rays: the inverse is absent or diagonal.  Hits: the transform and its
  // inverse are both absent or both diagonal.
  bool rays = false;
  bool hits = false;
  // The inverse's diagonal and translation, the transform's likewise.
  double is[3] = {1.0, 1.0, 1.0}, it[3] = {0.0, 0.0, 0.0};
  double fs[3] = {1.0, 1.0, 1.0}, ft[3] = {0.0, 0.0, 0.0};

  // True when t's 3x3 part has only zeros off the diagonal and finite
  // nonzero values on it, and a finite translation; s and tr then take the
  // diagonal and translation.
  static bool Diagonal(const KvTransform *t, double s[3], double tr[3]) {
    const double *m = t->m;
    if (m[1] != 0.0 || m[2] != 0.0 || m[4] != 0.0 || m[6] != 0.0 || m[8] != 0.0 || m[9] != 0.0)
      return false;
    for (int i = 0; i < 3; ++i) {
      s[i] = m[5 * i];
      tr[i] = m[4 * i + 3];
      if (!(std::fabs(s[i]) <= DBL_MAX) || s[i] == 0.0 || !(std::fabs(tr[i]) <= DBL_MAX))
        return false;
    }
    return true;
  }
  // A product of six values is finite and nonzero only when each is.
  static bool AllFiniteNonzero(double a, double b, double c, double d, double e, double f) {
    double q = (a * b) * (c * d) * (e * f);
    return q != 0.0 && std::fabs(q) <= DBL_MAX;
  }

  void Take(const KvTransform *lcs, const KvTransform *ilcs) {
    forward = lcs;
    inverse = ilcs;
    for (int i = 0; i < 3; ++i) {
      is[i] = fs[i] = 1.0;
      it[i] = ft[i] = 0.0;
    }
    rays = !ilcs || Diagonal(ilcs, is, it);
    bool fromDiagonal = lcs && Diagonal(lcs, fs, ft);
    hits = rays && (ilcs ? fromDiagonal : !lcs);
  }
  bool Current(const KvObject &object) const {
    return object.GetILCS() == inverse && object.GetLCS() == forward;
  }
  // The object-space ray of KvObjectSpaceRay in short; needs rays.  For a
  // finite ray a quadratic's discriminant and roots from it are the full
  // form's, or differ in a zero's sign; for a ray with an infinite or NaN
  // component they come out NaN, so no test on them rejects.  Either way
  // what it rejects the full form rejects.
  void Ray(const KvRay &ray, KvVector3 &o, KvVector3 &d) const {
    const KvVector3 &p = ray.origin, &v = ray.direction;
    if (!inverse) {
      o = p;
      d = v;
      return;
    }
    o = KvVector3(is[0] * p.x + it[0], is[1] * p.y + it[1], is[2] * p.z + it[2]);
    d = KvVector3(is[0] * v.x, is[1] * v.y, is[2] * v.z);
  }
  // True when the o and d that Ray gave are the full form's bits: with
  // every component finite and nonzero, each input is finite and each
  // shortened sum has a nonzero term.
  bool Exact(const KvVector3 &o, const KvVector3 &d) const {
    return !inverse || AllFiniteNonzero(o.x, o.y, o.z, d.x, d.y, d.z);
  }
  // KvMapPoint and KvCarryNormal of an object-space point p for a hit
  // record whose normal is p itself (a sphere's); needs hits.  False (point
  // and normal unset) when the short forms might differ.
  bool Hit(const KvVector3 &p, KvVector3 &point, KvVector3 &normal) const {
    if (!inverse) {
      // The identity normal matrix: p itself when no component is zero.
      if (!AllFiniteNonzero(p.x, p.y, p.z, 1.0, 1.0, 1.0))
        return false;
      point = p;
      normal = p;
      return true;
    }
    double fx = fs[0] * p.x, fy = fs[1] * p.y, fz = fs[2] * p.z;
    double nx = is[0] * p.x, ny = is[1] * p.y, nz = is[2] * p.z;
    if (!AllFiniteNonzero(fx, fy, fz, nx, ny, nz))
      return false;
    point = KvVector3(fx + ft[0], fy + ft[1], fz + ft[2]);
    normal = KvVector3(nx, ny, nz);
    return true;
  }
};

// A world-space ball that holds an object-space ball of radius r about the
// origin, for rejecting rays whose line certainly passes clear of it before
// the ray is taken into object space.  Take() finds the ball from the same
// inverse transform as KvObjectSpaceCopy: the centre is where the inverse
// sends to the origin, and the radius is r times a bound on the largest
// stretch of the inverse's 3x3 part's inverse.  The test
// rejects only with a wide relative margin (far above the rounding of this
// test and of the object-space one), and never for transforms whose 3x3
// part is singular, badly conditioned or not finite, nor for rays with huge,
// infinite or NaN components: whatever it rejects, the object-space test
// rejects too, so no hit and no result changes.
struct KvWorldBall {
  const KvTransform *from = nullptr;
  bool valid = false;
  double cx = 0.0, cy = 0.0, cz = 0.0;
  // Squared stretch of the object's space into the world's, with the margin.
  double stretch2 = 0.0;
  // The largest stretch (margin included) and the least stretch (margin
  // taken off), and the centre's distance from the world's origin.
  double outerScale = 0.0;
  double leastScale = 0.0;
  double centre = 0.0;
  // The margin's share that grows with the centre's distance from the origin.
  double far2 = 0.0;
  static constexpr double kMargin = 1e-6;

  // Bound on the largest eigenvalue of the Gram matrix of a 3x3 matrix (rows
  // first): its largest absolute row sum.
  static double LargestStretch2(const double m[9]) {
    double largest = 0.0;
    for (int i = 0; i < 3; ++i) {
      double row = 0.0;
      for (int j = 0; j < 3; ++j)
        row += std::fabs(m[i] * m[j] + m[3 + i] * m[3 + j] + m[6 + i] * m[6 + j]);
      largest = row > largest ? row : largest;
    }
    return largest;
  }

  void Take(const KvTransform *t) {
    from = t;
    valid = false;
    double a[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, tr[3] = {0, 0, 0};
    if (t) {
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
          a[3 * i + j] = t->m[4 * i + j];
        tr[i] = t->m[4 * i + 3];
      }
    }
    // The inverse of the 3x3 part by cofactors.
    double c[9] = {a[4] * a[8] - a[5] * a[7], a[2] * a[7] - a[1] * a[8], a[1] * a[5] - a[2] * a[4],
                   a[5] * a[6] - a[3] * a[8], a[0] * a[8] - a[2] * a[6], a[2] * a[3] - a[0] * a[5],
                   a[3] * a[7] - a[4] * a[6], a[1] * a[6] - a[0] * a[7], a[0] * a[4] - a[1] * a[3]};
    double det = a[0] * c[0] + a[1] * c[3] + a[2] * c[6];
    if (!std::isfinite(det) || det == 0.0)
      return;
    double n2 = 0.0, in2 = 0.0;
    for (int i = 0; i < 9; ++i) {
      c[i] /= det;
      n2 += a[i] * a[i];
      in2 += c[i] * c[i];
    }
    // Condition number (Frobenius) at most 100, stretches within 1e-10..1e10
    // so the object-space products stay far from overflow and underflow.
    if (!(n2 >= 1e-20 && n2 <= 1e20 && in2 >= 1e-20 && in2 <= 1e20) || n2 * in2 > 1e4)
      return;
    cx = -(c[0] * tr[0] + c[1] * tr[1] + c[2] * tr[2]);
    cy = -(c[3] * tr[0] + c[4] * tr[1] + c[5] * tr[2]);
    cz = -(c[6] * tr[0] + c[7] * tr[1] + c[8] * tr[2]);
    double centre2 = cx * cx + cy * cy + cz * cz;
    if (!std::isfinite(centre2) || centre2 > 1e200)
      return;
    // The largest stretch squared is the largest eigenvalue of the inverse's
    // Gram matrix, at most its largest absolute row sum (exact for rotations
    // with a uniform scale, where the Frobenius norm would overstate it).
    stretch2 = LargestStretch2(c) * (1.0 + kMargin);
    far2 = kMargin * centre2;
    // The least stretch is the inverse of the largest stretch of the 3x3
    // part itself, bounded the same way.
    outerScale = std::sqrt(stretch2);
    leastScale = std::sqrt((1.0 - kMargin) / LargestStretch2(a));
    centre = std::sqrt(centre2);
    valid = true;
  }
  // The ray seen from the ball: w = centre - origin, a = |d|^2, b = d.w,
  // c = |w|^2; worked out once for both tests of a candidate.
  struct View {
    double a, b, c;
    View(const KvWorldBall &ball, const KvRay &ray) {
      const KvVector3 &p = ray.origin, &d = ray.direction;
      double wx = ball.cx - p.x, wy = ball.cy - p.y, wz = ball.cz - p.z;
      a = d.x * d.x + d.y * d.y + d.z * d.z;
      b = d.x * wx + d.y * wy + d.z * wz;
      c = wx * wx + wy * wy + wz * wz;
    }
  };
  // True only when the ray's line passes clear of the ball of radius r (in
  // object space) by the margin.  The squared distance of the line from the
  // centre, times |d|^2, is |d|^2 |w|^2 - (d.w)^2; the margin is relative to
  // the radius, the centre's distance from the origin and the origin's from
  // the centre.  NaN, infinite, huge and tiny values fail the range check.
  bool Misses(const View &v, double r) const {
    double ac = v.a * v.c;
    return ac > 1e-200 && ac < 1e200 &&
           ac - v.b * v.b > v.a * (r * r * stretch2 + far2 + kMargin * v.c);
  }
  bool Misses(const KvRay &ray, double r) const { return Misses(View(*this, ray), r); }
  // True only when every point of the sphere of radius r (in object space)
  // lies farther from the ray's origin than tmax along the ray, by the
  // margin, for an interval that starts at or after the origin: from outside
  // the surface is at least |w| - R away, from inside at least R' - |w|,
  // with R and R' the largest and least stretched radii.  The margin (a
  // millionth of the distances, and of the sizes in play) is far above the
  // rounding of the object-space roots, also for lines that touch the
  // sphere.  NaN, infinite, huge and tiny values fail the range checks.
  bool Beyond(const View &v, double r, double tmin, double tmax) const {
    if (!(tmin >= 0.0) || !(tmax < 1e100))
      return false;
    if (!(v.a > 1e-200 && v.a < 1e200 && v.c < 1e200))
      return false;
    double w = std::sqrt(v.c), outer = std::fabs(r) * outerScale, least = std::fabs(r) * leastScale;
    double gap = w > outer ? w - outer : (w < least ? least - w : 0.0);
    return gap * (1.0 - kMargin) >
           tmax * std::sqrt(v.a) * (1.0 + kMargin) + kMargin * (w + centre + outer);
  }
  bool Beyond(const KvRay &ray, double r, double tmin, double tmax) const {
    return Beyond(View(*this, ray), r, tmin, tmax);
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

// Fills a hit record from a world-space point and normal.
inline void KvFillWorldHit(const KvObject &object, const KvRay &ray, KvNode &node,
                           const KvVector3 &point, const KvVector3 &normal, double t, double u,
                           double v) {
  node.geometricPoint = point;
  node.point = point;
  node.geometricNormal = normal;
  node.normal = normal;
  node.distance = t;
  node.origin = ray.origin;
  node.object = const_cast<KvObject *>(&object);
  node.material = object.GetMaterial();
  node.primitive = nullptr;
  node.u = u;
  node.v = v;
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
