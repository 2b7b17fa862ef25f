// "sphere": ray, bounds, containment and parametrisation of the sphere, and
// its factory.
#include "objects/primitives/sphere.h"

#include <emmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "foundation/parameter_name.h"
#include "objects/object_args.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/registry.h"

namespace {
const double kTwoPi = 6.283185307179586;

// Unit vector (and outward normal) at (u, v).
KvVector3 UnitAt(double u, double v) {
  double z = 2.0 * KvFoldV(v) - 1.0;
  double h = std::sqrt(1.0 - z * z);
  double phi = kTwoPi * u;
  return {h * std::cos(phi), h * std::sin(phi), z};
}

// u of a point of the unit sphere off the poles, from its x clamped to
// [-1, 1], its distance h from the z axis and its y: the turn round the axis.
inline double SphereU(double xc, double h, double y) {
  double cs = xc / h, u;
  if (cs >= 1.0)
    u = 0.0;
  else if (cs <= -1.0)
    u = 0.5;
  else
    u = std::atan2(std::sqrt(1.0 - cs * cs), cs) / kTwoPi;
  if (y < 0.0)
    u = 1.0 - u;
  return u;
}

// u and v of a point of the whole sphere from its x and z clamped to
// [-1, 1] and its y.
inline void WholeUV(double xc, double zc, double y, double &u, double &v) {
  v = (zc + 1.0) * 0.5;
  double h = std::sqrt(1.0 - zc * zc);
  u = h < 1e-8 ? 0.0 : SphereU(xc, h, y);
}

// An origin more than 1024 radii from the centre (c = |o|^2 - r^2 above
// 2^20 r^2) takes DistantSphereRoots.  Nearer, the plain form's rounding
// of the discriminant, a few units of 1e-16 of b^2 ~ a |o|^2, is below
// 1e-9 of a r^2, and its roots round by at most about 1000 times the
// distant form's: the common rays keep its shorter arithmetic.
const double kDistant = 1048576.0;

// The roots of |o + t d|^2 = r^2, near first, for a line from far away
// compared with r (c > kDistant r^2, a = |d|^2 >= 1e-8, b = d.o,
// c = |o|^2 - r^2, r2 = r^2): false when the line misses.  There b^2 and
// a c agree in all but their last bits, and b^2 - a c would keep little
// but their rounding (at |o| = 1e7 and r = 1 it is 1e-2 against a r^2).
// It equals a (r^2 - |l|^2), l = o - (b / a) d the point of the line
// nearest the centre, whose rounding is a few units of 1e-16 of |o| |l|.
// The root beside b, q = -(b + sign(b) sqrt(disc)), has no cancellation;
// the roots are q / a and c / q (their product is c / a), each within a
// few units of 1e-16 of |o| / |d| of the exact ones.  b^2 >= a c > 0 when
// the line meets the sphere, so q is not 0 there.
[[gnu::noinline, gnu::cold]] bool DistantSphereRoots(const KvVector3 &o, const KvVector3 &d,
                                                      double r2, double a, double b, double c,
                                                      double &tn, double &tf) {
  const KvVector3 l = o - d * (b / a);
  const double disc = a * (r2 - Dot(l, l));
  if (!(disc >= 0.0))
    return false;
  const double sq = std::sqrt(disc);
  const double q = b < 0.0 ? sq - b : -(b + sq);
  const double t0 = q / a, t1 = c / q;
  tn = t0 < t1 ? t0 : t1;
  tf = t0 < t1 ? t1 : t0;
  return true;
}

// SphereRoots for an equation whose squares leave the doubles: with
// o' = s o, r' = s r and d' = q d for powers of two s and q that bring the
// largest of |o| and r, and |d|, to about 1, the roots t' of
// |o' + t' d'|^2 = r'^2 are t s / q; they are found there and scaled back.
// The scalings are exact but for a radius or components far below the
// largest, which underflow where they no longer count beside it.  False
// when the line misses or a value is not finite.
[[gnu::noinline, gnu::cold]] bool FarSphereRoots(const KvVector3 &o, const KvVector3 &d,
                                                  double r, double &tn, double &tf) {
  const double size = std::fmax(KvLargestMagnitude(o), std::fabs(r));
  const double length = KvLargestMagnitude(d);
  if (!std::isfinite(size) || !(length > 0.0 && std::isfinite(length)))
    return false;
  int es = 0, eq = 0;
  std::frexp(size, &es);
  std::frexp(length, &eq);
  const double s = std::ldexp(1.0, -es), q = std::ldexp(1.0, -eq);
  const KvVector3 os = o * s, ds = d * q;
  const double rs = r * s, r2 = rs * rs;
  const double a = Dot(ds, ds), b = Dot(ds, os), c = Dot(os, os) - r2;
  // A radius far below the origin's distance: the distant form, its roots
  // scaled back by the power of two.
  if (c > kDistant * r2) {
    if (!DistantSphereRoots(os, ds, r2, a, b, c, tn, tf))
      return false;
    tn = std::ldexp(tn, es - eq);
    tf = std::ldexp(tf, es - eq);
    return true;
  }
  const double disc = b * b - a * c;
  if (!(disc >= 0.0))
    return false;
  const double sq = std::sqrt(disc), back = std::ldexp(1.0 / a, es - eq);
  tn = (-b - sq) * back;
  tf = (-b + sq) * back;
  return true;
}

// SphereRoots for the rays its common arithmetic does not serve, from the
// values it found (a = |d|^2): squares beyond the doubles, and a direction
// shorter than 1e-4 (a below 1e-8, a sphere scaled up by more than 1e4, or
// none at all), take the scaled form, which brings |d| to about 1 by a
// power of two so that no square underflows, and misses for a direction of
// 0; an origin far from the sphere takes the distant form.
[[gnu::noinline, gnu::cold]] bool UncommonSphereRoots(const KvVector3 &o, const KvVector3 &d,
                                                       double r, double a, double b, double c,
                                                       double disc, double &tn, double &tf) {
  if (!(std::fabs(disc) <= DBL_MAX) || !(a >= 1e-8))
    return FarSphereRoots(o, d, r, tn, tf);
  return DistantSphereRoots(o, d, r * r, a, b, c, tn, tf);
}

// The roots of |o + t d|^2 = r^2, near first; false when the line misses.
//
// Three shortcuts elsewhere tell a miss without asking the sphere, from
// bounds on the rounding of this arithmetic (a = |d|^2 of 1e-8 or more, the
// sign of the discriminant b^2 - a c, the roots' order and their
// quotients): the whole set's balls (KvCSEADS::MakeWholeBalls and
// WholeBallHolds in accel/whole_set_impl.h), its clearances for rays from a
// point light (KvCSEADS::MakeWholeClears and WholeClearOf, ibid.), and the
// camera's miss cull (KvPinholeCamera::MakeMissCull in
// camera/pinhole_cull.cpp).  A change to the arithmetic here must be checked
// against their reasoning; the tests that compare them with the plain path
// run with the shortcuts on and off (foundation/shortcuts.h).  The distant
// form keeps within their bounds: it is taken only for an origin at least
// 1024 radii from the centre (never for the rays a whole set's ball holds,
// which start inside it; the miss cull, which allows up to 1e4 radii,
// meets it from 1024 on), and its discriminant a (r^2 - |l|^2), |l| <= |o|,
// and its roots round by less than the plain form's, for which those
// bounds were worked out.
inline bool SphereRoots(const KvVector3 &o, const KvVector3 &d, double r, double &tn, double &tf) {
  const double a = Dot(d, d);
  double b = Dot(d, o);
  const double r2 = r * r;
  double c = Dot(o, o) - r2;
  double disc = b * b - a * c;
  // A square beyond the doubles (an origin or a radius of about 1e154 or
  // more) leaves the discriminant infinite or NaN, whose roots would be
  // NaN and pass every test below as a hit, and an origin far from the
  // sphere leaves it mostly rounding, and a direction below 1e-4 (a sphere
  // scaled up past 1e4) is better brought to about 1: such rays take
  // UncommonSphereRoots (one jump on the three tests).
  if (__builtin_expect(!(std::fabs(disc) <= DBL_MAX) | (c > kDistant * r2) | !(a >= 1e-8), 0))
    return UncommonSphereRoots(o, d, r, a, b, c, disc, tn, tf);
  if (disc < 0.0)
    return false;
  // ia is positive and sq is not negative: rounding keeps -b - sq <= -b + sq,
  // and the products with ia keep that order (or both are NaN), so the
  // near root comes first as it is.
  // The square root as the instruction gives it: disc is not negative here
  // (or NaN), so std::sqrt would give the same bits, after a test for the
  // library's error path.
  double sq = _mm_cvtsd_f64(_mm_sqrt_sd(_mm_setzero_pd(), _mm_set_sd(disc))), ia = 1.0 / a;
  tn = (-b - sq) * ia;
  tf = (-b + sq) * ia;
  return true;
}
}  // namespace

KvSphere::KvSphere(KvScene *scene) : KvObject(scene) {}

void KvSphere::SetRadius(double r) {
  radius = r;
  // A sphere of radius 0 is a point: its hits map to the finite (u, v) of
  // the unit sphere's origin rather than to 0 * infinity.
  iradius = r != 0.0 ? 1.0 / r : 0.0;
}

void KvSphere::SetTexture(double s0, double t0, double s1, double t1, double s2, double t2,
                          double s3, double t3) {
  const double st[8] = {s0, t0, s1, t1, s2, t2, s3, t3};
  surface.SetTexture(st);
}

bool KvSphere::RegionTest(const KvVector3 &p, double &u, double &v) const {
  KvVector3 q = p * iradius;
  double xc = q.x < -1.0 ? -1.0 : (q.x > 1.0 ? 1.0 : q.x);
  double zc = q.z < -1.0 ? -1.0 : (q.z > 1.0 ? 1.0 : q.z);
  v = (zc + 1.0) * 0.5;
  if (v < surface.vmin() || v > surface.vmax())
    return false;
  double h = std::sqrt(1.0 - zc * zc);
  if (h < 1e-8) {
    u = 0.0;
    return true;
  }
  u = SphereU(xc, h, q.y);
  return !(u < surface.umin() || u > surface.umax());
}

void KvSphere::Init() {
  KvObject::Init();
  objectSpace.Take(GetILCS());
  ball.Take(GetILCS());
  space.Take(GetLCS(), GetILCS());
  boundedNormals.inverse = GetILCS();
  boundedNormals.forward = GetLCS();
  boundedNormals.answer = NormalsBounded();
  boundedNormals.taken = true;
}

bool KvSphere::Roots(const KvRay &ray, KvVector3 &o, KvVector3 &d, double &tn, double &tf) const {
  bool quick = space.rays && space.inverse == GetILCS();
  if (quick)
    space.Ray(ray, o, d);
  if (!quick || !space.Exact(o, d))
    objectSpace.Ray(*this, ray, o, d);
  return SphereRoots(o, d, radius, tn, tf);
}

unsigned char KvSphere::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  if (space.rays && space.inverse == GetILCS()) {
    // A moved or axis-scaled sphere takes the ray into its space with three
    // products and adds, about what the world ball's test costs: no ball
    // then.  The short form decides as the full form does whether a root
    // lies in the interval (see KvDiagonalSpace::Ray), and most candidates
    // end here; the rest keep its roots where it is exact.
    // The rejection keeps everything in registers; a candidate goes on to
    // QuickHit, which takes the ray into the sphere's space again.
    KvVector3 o, d;
    double tn, tf;
    space.Ray(ray, o, d);
    if (!SphereRoots(o, d, radius, tn, tf))
      return 0;
    // The tests on the roots all wait for the square root: one jump on
    // their joint answer rather than one on each.
    if ((tn > tmax) | (tf < tmin) | (!(tn >= tmin) & (tf > tmax)))
      return 0;
    return QuickHit(ray, node, tmin, tmax, tn, tf);
  }
  return FullHit(ray, node, tmin, tmax);
}

unsigned char KvSphere::QuickHit(const KvRay &ray, KvNode &node, double tmin, double tmax,
                                 double tn, double tf) const {
  // The same products and sums as in Intersect: the same o and d.
  KvVector3 o, d;
  space.Ray(ray, o, d);
  if (space.Exact(o, d) || SameAsFullForm(ray, o, d))
    return Accept(ray, node, tmin, tmax, o, d, tn, tf);
  return FullHit(ray, node, tmin, tmax);
}

bool KvSphere::SameAsFullForm(const KvRay &ray, const KvVector3 &o, const KvVector3 &d) const {
  // A zero component of the short form (a ray from a point on one of the
  // sphere's planes of symmetry, as a camera in line with its centre) may
  // differ from the full form's in its sign alone: the full form itself
  // then tells.  Equal bits give equal roots, and FullHit would reach
  // Accept with them (its world-space ball only rejects misses).
  KvVector3 fo, fd;
  objectSpace.Ray(*this, ray, fo, fd);
  return std::memcmp(&fo, &o, sizeof fo) == 0 && std::memcmp(&fd, &d, sizeof fd) == 0;
}

unsigned char KvSphere::FullHit(const KvRay &ray, KvNode &node, double tmin, double tmax) const {
  // Most candidates of a walk are clear misses: reject them in world space,
  // with the lines that meet the sphere only beyond the interval (a sphere
  // round the whole scene, met again in every cell, or by every shadow ray).
  if (ball.valid && ball.from == GetILCS()) {
    const KvWorldBall::View view(ball, ray);
    if (ball.Misses(view, radius) || ball.Beyond(view, radius, tmin, tmax))
      return 0;
  }
  KvVector3 o, d;
  double tn, tf;
  objectSpace.Ray(*this, ray, o, d);
  if (!SphereRoots(o, d, radius, tn, tf) || tn > tmax || tf < tmin)
    return 0;
  return Accept(ray, node, tmin, tmax, o, d, tn, tf);
}

unsigned char KvSphere::Accept(const KvRay &ray, KvNode &node, double tmin, double tmax,
                               const KvVector3 &o, const KvVector3 &d, double tn, double tf) const {
  double u = 0.0, v = 0.0, t;
  unsigned char pending = 0;
  if (surface.IsWhole()) {
    // The whole surface holds every (u, v), NaN ones too: the near root
    // in the interval, else the far one.
    if (tn >= tmin)
      t = tn;
    else if (tf > tmax)
      return 0;
    else
      t = tf;
    KvVector3 q = (o + d * t) * iradius;
    double xc = q.x < -1.0 ? -1.0 : (q.x > 1.0 ? 1.0 : q.x);
    double zc = q.z < -1.0 ? -1.0 : (q.z > 1.0 ? 1.0 : q.z);
    if (KvDeferUV::on) {
      // Left to ResolveUV: the clamped x and z, and the side of y.
      u = xc;
      v = zc;
      pending = q.y < 0.0 ? 2 : 1;
    } else {
      WholeUV(xc, zc, q.y, u, v);
    }
  } else if (tn >= tmin && RegionTest(o + d * tn, u, v)) {
    t = tn;
  } else {
    if (tf > tmax || !RegionTest(o + d * tf, u, v))
      return 0;
    t = tf;
  }
  KvVector3 p = o + d * t, point, normal;
  if (space.hits && space.Current(*this) && space.Hit(p, point, normal))
    KvFillWorldHit(*this, ray, node, point, normal, t, u, v);
  else
    KvFillPrimitiveHit(*this, ray, node, p, p, t, u, v);
  node.uvPending = pending;
  return 1;
}

void KvSphere::ResolveUV(KvNode &node) const {
  // The arithmetic Accept does without deferring, on the values it kept;
  // the side of y is all SphereU reads of it.
  double u, v;
  WholeUV(node.u, node.v, node.uvPending == 2 ? -1.0 : 0.0, u, v);
  node.u = u;
  node.v = v;
}

bool KvSphere::ParametricNormalIsFinite(const KvNode &node) const {
  // Surface parameters in [0, 1]: a pending record's clamped x and z in
  // [-1, 1] resolve to such (WholeUV).  UnitAt(u, v) then has components
  // in [-1, 1] (KvFoldV leaves v as it is, 1 - z * z lies in [0, 1]), and
  // KvCarryNormal takes them through the inverse's transpose, whose
  // entries bounded by 1e300 keep each sum of three products finite, or
  // through the identity (no transform at all).
  const double lo = node.uvPending ? -1.0 : 0.0;
  if (!(node.u >= lo && node.u <= 1.0 && node.v >= lo && node.v <= 1.0))
    return false;
  // The rest depends on the transforms alone: Init() answered it for the
  // transforms it found.
  if (boundedNormals.taken && boundedNormals.inverse == GetILCS() &&
      boundedNormals.forward == GetLCS())
    return boundedNormals.answer;
  return NormalsBounded();
}

bool KvSphere::NormalsBounded() const {
  const KvTransform *inverse = GetILCS();
  if (inverse) {
    const double *m = inverse->m;
    if (m[0] != 0.0 || m[1] != 0.0 || m[2] != 0.0 || m[4] != 0.0 || m[5] != 0.0 || m[6] != 0.0 ||
        m[8] != 0.0 || m[9] != 0.0 || m[10] != 0.0) {
      for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        if (!(std::fabs(m[i]) <= 1e300))
          return false;
      return true;
    }
  }
  return !GetLCS();
}

unsigned char KvSphere::Intersect(const KvRay &ray, KvNodeStack &nodes) {
  if (ball.valid && ball.from == GetILCS() && ball.Misses(ray, radius))
    return 0;
  KvVector3 o, d;
  double roots[2];
  if (!Roots(ray, o, d, roots[0], roots[1]))
    return 0;
  unsigned char added = 0;
  for (double t : roots) {
    double u, v;
    KvVector3 p = o + d * t;
    if (RegionTest(p, u, v)) {
      KvAppendPrimitiveHit(*this, ray, nodes, p, p, t, u, v);
      added++;
    }
  }
  return added;
}

unsigned char KvSphere::IntersectBox(KvVector3 lower, KvVector3 upper) {
  return KvPrimitiveIntersectBox(*this, lower, upper);
}

unsigned char KvSphere::IntersectSphere(KvVector3 center, double r) {
  return KvPrimitiveIntersectSphere(*this, center, r);
}

void KvSphere::BoundingBox(KvVector3 &lower, KvVector3 &upper) {
  KvTransformedBox(GetLCS(), KvVector3(-radius, -radius, -radius),
                   KvVector3(radius, radius, radius), lower, upper);
}

void KvSphere::BoundingSphere(KvVector3 &center, double &r) {
  KvTransformedBoxSphere(GetLCS(), KvVector3(-radius, -radius, -radius),
                         KvVector3(radius, radius, radius), center, r);
}

unsigned char KvSphere::IsContaining(const KvVector3 &point) const {
  double d2 = KvMapPoint(GetILCS(), point).SqLength();
  double inner = radius - 1e-6, outer = radius + 1e-6;
  if (d2 < inner * inner)
    return 1;
  if (d2 > outer * outer)
    return 0;
  return 2;
}

void KvSphere::BoundingBox(double &u0, double &v0, double &u1, double &v1) {
  u0 = surface.umin();
  v0 = surface.vmin();
  u1 = surface.umax();
  v1 = surface.vmax();
}

unsigned char KvSphere::IsContaining(double u, double v) const { return surface.Contains(u, v); }

void KvSphere::Parametrize(double u, double v, KvNode &node) const {
  node.uvPending = 0;
  node.u = u;
  node.v = v;
  KvVector3 n = UnitAt(u, v);
  node.normal = KvCarryNormal(GetLCS(), GetILCS(), n);
  node.geometricNormal = node.normal;
  node.point = KvMapPoint(GetLCS(), n * radius);
  node.geometricPoint = node.point;
}

void KvSphere::PParametrize(double u, double v, KvVector3 &point) const {
  point = KvMapPoint(GetLCS(), UnitAt(u, v) * radius);
}

void KvSphere::NParametrize(double u, double v, KvVector3 &normal) const {
  normal = KvCarryNormal(GetLCS(), GetILCS(), UnitAt(u, v));
}

void KvSphere::dUParametrize(double u, double, KvVector3 &du) const {
  du = KvVector3(std::sin(kTwoPi * u), -std::cos(kTwoPi * u), 0.0);
}

void KvSphere::dVParametrize(double u, double v, KvVector3 &dv) const {
  double z = 2.0 * KvFoldV(v) - 1.0;
  double w = z * z;
  if (1.0 - z * z < 1e-8)
    w = 0.99999999;
  double h = std::sqrt(1.0 - w);
  dv = KvVector3(-2.0 * z * std::cos(kTwoPi * u) / h, -2.0 * z * std::sin(kTwoPi * u) / h, 2.0);
}

void KvSphere::tUVParametrize(double u, double v, double &s, double &t) const {
  surface.Map(u, v, s, t);
}

void KvSphere::Tessellation(long &nu, long &nv) const {
  nu = 4;
  nv = 2;
}

void KvSphere::Project(KvCamera &camera, KvObject *owner) const {
  KvPrimitiveProject(*this, surface.umin(), surface.vmin(), surface.umax(), surface.vmax(), camera,
                     owner);
}

KvObject *KvSphereFactory::Create(const KvArgList &list) {
  KvObjectArgs args(scene, list, "KvSphereFactory::Create()");
  if (args.Refused())
    return nullptr;
  KvSphere *sphere = new KvSphere(scene);
  args.Walk([&](const char *name, long i) -> long {
    if (KvParameterIs(name, "radius")) {
      double r = sphere->radius;
      i = args.ReadSize(i, "radius", r);
      sphere->SetRadius(r);
      return i;
    } else if (KvParameterIs(name, "region")) {
      return KvReadPrimitiveRegion(args, i, sphere->surface);
    } else if (KvParameterIs(name, "texture")) {
      return KvReadPrimitiveTexture(args, i, sphere->surface);
    }
    return -1;
  });
  return sphere;
}

KV_FACTORY_MAKER(KvSphereFactory, KvObjectFactory)
