// "cone": ray, bounds and parametrisation of the cone's lateral surface,
// and its factory.
#include "objects/primitives/cone.h"

#include <cmath>
#include <cstring>

#include "foundation/parameter_name.h"
#include "objects/object_args.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/registry.h"

namespace {
const double kTwoPi = 6.283185307179586;
}  // namespace

KvCone::KvCone(KvScene *scene) : KvObject(scene) {}

void KvCone::Check() {
  sound = std::isfinite(radius) && radius != 0.0 && std::isfinite(height) && height != 0.0;
}

void KvCone::SetRadius(double r) {
  radius = r;
  Check();
}

void KvCone::SetHeight(double h) {
  height = h;
  iheight = 1.0 / h;
  Check();
}

void KvCone::SetTexture(double s0, double t0, double s1, double t1, double s2, double t2, double s3,
                        double t3) {
  const double st[8] = {s0, t0, s1, t1, s2, t2, s3, t3};
  surface.SetTexture(st);
}

bool KvCone::RegionTest(const KvVector3 &p, double &u, double &v) const {
  double h = p.z * iheight;
  if (h < 0.0 || h > 1.0)
    return false;
  v = h;
  if (v > surface.vmax())
    return false;
  double rho = radius * (1.0 - v);
  // The apex belongs to every u range.
  if (rho < 1e-8) {
    u = 0.0;
    return true;
  }
  u = KvTurnFraction(p.x / rho, p.y);
  return !(u < surface.umin() || u > surface.umax());
}

bool KvCone::Roots(const KvRay &ray, KvVector3 &o, KvVector3 &d, double &tn,
                   double &tf) const {
  KvObjectSpaceRay(*this, ray, o, d);
  double w = o.z - height;
  double k = radius * iheight, k2 = k * k;
  double across = o.x * o.x + o.y * o.y, along = k2 * w * w;
  // The double cone x^2 + y^2 = k2 (z - H)^2 about the apex.
  double a = d.x * d.x + d.y * d.y - k2 * d.z * d.z;
  double b = 2.0 * (o.x * d.x + o.y * d.y - k2 * w * d.z);
  double c = across - along;
  double disc = b * b - 4.0 * a * c;
  if (disc < 0.0)
    return false;
  // a = 0 or q = 0 makes a root infinite or undefined; its height then
  // fails 0 <= z <= H, so it never becomes a hit.
  double q = -0.5 * (b + (b >= 0.0 ? std::sqrt(disc) : -std::sqrt(disc)));
  double t1 = q / a, t2 = c / q;
  tn = t1 < t2 ? t1 : t2;
  tf = t1 < t2 ? t2 : t1;
  return true;
}

namespace {
// Object-space normal at a point of the lateral surface; the apex, where the
// surface has none, gets the axis.
KvVector3 ConeNormal(const KvVector3 &p, double slope) {
  double rho = std::sqrt(p.x * p.x + p.y * p.y);
  if (rho == 0.0)
    return {0.0, 0.0, 1.0};
  return {p.x / rho, p.y / rho, slope};
}
}  // namespace

unsigned char KvCone::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  if (!sound)
    return 0;
  KvVector3 o, d;
  double tn, tf;
  if (!Roots(ray, o, d, tn, tf))
    return 0;
  if (tn > tmax || tf < tmin)
    return 0;
  double u = 0.0, v = 0.0, t;
  KvVector3 pn = o + d * tn, pf = o + d * tf;
  if (tn >= tmin && pn.z >= 0.0 && pn.z <= height && RegionTest(pn, u, v))
    t = tn;
  else if (tf <= tmax && pf.z >= 0.0 && pf.z <= height && RegionTest(pf, u, v))
    t = tf;
  else
    return 0;
  KvVector3 p = o + d * t;
  KvFillPrimitiveHit(*this, ray, node, p, ConeNormal(p, radius * iheight), t, u, v);
  return 1;
}

unsigned char KvCone::Intersect(const KvRay &ray, KvNodeStack &nodes) {
  if (!sound)
    return 0;
  KvVector3 o, d;
  double roots[2];
  if (!Roots(ray, o, d, roots[0], roots[1]))
    return 0;
  unsigned char added = 0;
  for (double t : roots) {
    double u, v;
    KvVector3 p = o + d * t;
    if (p.z >= 0.0 && p.z <= height && RegionTest(p, u, v)) {
      KvAppendPrimitiveHit(*this, ray, nodes, p, ConeNormal(p, radius * iheight), t, u, v);
      added++;
    }
  }
  return added;
}

unsigned char KvCone::IntersectBox(KvVector3 lower, KvVector3 upper) {
  return KvPrimitiveIntersectBox(*this, lower, upper);
}

unsigned char KvCone::IntersectSphere(KvVector3 center, double r) {
  return KvPrimitiveIntersectSphere(*this, center, r);
}

void KvCone::BoundingBox(KvVector3 &lower, KvVector3 &upper) {
  KvTransformedBox(GetLCS(), KvVector3(-radius, -radius, 0.0), KvVector3(radius, radius, height),
                   lower, upper);
}

void KvCone::BoundingSphere(KvVector3 &center, double &r) {
  KvTransformedBoxSphere(GetLCS(), KvVector3(-radius, -radius, 0.0),
                         KvVector3(radius, radius, height), center, r);
}

void KvCone::BoundingBox(double &u0, double &v0, double &u1, double &v1) {
  u0 = surface.umin();
  v0 = 0.0;
  u1 = surface.umax();
  v1 = surface.vmax();
}

unsigned char KvCone::IsContaining(double u, double v) const { return surface.Contains(u, v); }

void KvCone::Parametrize(double u, double v, KvNode &node) const {
  node.u = u;
  node.v = v;
  NParametrize(u, v, node.normal);
  node.geometricNormal = node.normal;
  PParametrize(u, v, node.point);
  node.geometricPoint = node.point;
}

void KvCone::PParametrize(double u, double v, KvVector3 &point) const {
  double phi = kTwoPi * u, r = (1.0 - v) * radius;
  point = KvMapPoint(GetLCS(), KvVector3(r * std::cos(phi), r * std::sin(phi), v * height));
}

void KvCone::NParametrize(double u, double, KvVector3 &normal) const {
  double phi = kTwoPi * u;
  normal =
      KvCarryNormal(GetLCS(), GetILCS(), KvVector3(std::cos(phi), std::sin(phi), radius * iheight));
}

void KvCone::dUParametrize(double u, double v, KvVector3 &du) const {
  double phi = kTwoPi * u, s = kTwoPi * radius * (1.0 - v);
  du = KvVector3(s * std::sin(phi), -s * std::cos(phi), 0.0);
}

void KvCone::dVParametrize(double u, double, KvVector3 &dv) const {
  double phi = kTwoPi * u;
  dv = KvVector3(-radius * std::cos(phi), -radius * std::sin(phi), height);
}

void KvCone::tUVParametrize(double u, double v, double &s, double &t) const {
  surface.Map(u, v, s, t);
}

void KvCone::Tessellation(long &nu, long &nv) const {
  nu = 4;
  nv = 1;
}

void KvCone::Project(KvCamera &camera, KvObject *owner) const {
  if (!sound)
    return;
  KvPrimitiveProject(*this, surface.umin(), 0.0, surface.umax(), surface.vmax(), camera, owner);
}

KvObject *KvConeFactory::Create(const KvArgList &list) {
  KvObjectArgs args(scene, list, "KvConeFactory::Create()");
  if (args.Refused())
    return nullptr;
  KvCone *cone = new KvCone(scene);
  args.Walk([&](const char *name, long i) -> long {
    if (KvParameterIs(name, "radius")) {
      double r = cone->radius;
      i = args.ReadSize(i, "radius", r);
      cone->SetRadius(r);
      return i;
    } else if (KvParameterIs(name, "height")) {
      double h = cone->height;
      i = args.ReadSize(i, "height", h, true);
      cone->SetHeight(h);
      return i;
    } else if (KvParameterIs(name, "region")) {
      return KvReadConeRegion(args, i, cone->surface);
    } else if (KvParameterIs(name, "texture")) {
      return KvReadPrimitiveTexture(args, i, cone->surface);
    }
    return -1;
  });
  return cone;
}

KV_FACTORY_MAKER(KvConeFactory, KvObjectFactory)
