// "cylinder": ray, bounds and parametrisation of the open tube, and its
// factory.
#include "objects/primitives/cylinder.h"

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

KvCylinder::KvCylinder(KvScene *scene) : KvObject(scene) {}

void KvCylinder::Check() {
  sound = std::isfinite(radius) && radius != 0.0 && std::isfinite(height) && height != 0.0;
}

void KvCylinder::SetRadius(double r) {
  radius = r;
  iradius = 1.0 / r;
  Check();
}

void KvCylinder::SetHeight(double h) {
  height = h;
  iheight = 1.0 / h;
  Check();
}

void KvCylinder::SetTexture(double s0, double t0, double s1, double t1, double s2, double t2,
                            double s3, double t3) {
  const double st[8] = {s0, t0, s1, t1, s2, t2, s3, t3};
  surface.SetTexture(st);
}

bool KvCylinder::RegionTest(const KvVector3 &p, double &u, double &v) const {
  double qz = p.z * iheight;
  if (qz < 0.0 || qz > 1.0)
    return false;
  v = qz;
  u = KvTurnFraction(p.x * iradius, p.y * iradius);
  return !(u < surface.umin() || u > surface.umax());
}

bool KvCylinder::Roots(const KvRay &ray, KvVector3 &o, KvVector3 &d, double &tn,
                       double &tf) const {
  KvObjectSpaceRay(*this, ray, o, d);
  double c = o.x * o.x + o.y * o.y - radius * radius;
  double a = d.x * d.x + d.y * d.y;
  // A ray parallel to the axis never meets the wall.
  if (a == 0.0)
    return false;
  double b = 2.0 * (d.x * o.x + d.y * o.y);
  double disc = b * b - 4.0 * a * c;
  if (disc < 0.0)
    return false;
  double k = -0.5 * (b + (b >= 0.0 ? std::sqrt(disc) : -std::sqrt(disc)));
  double t1 = k / a, t2 = c / k;
  tn = t1;
  tf = t2;
  if (t2 < t1) {
    tn = t2;
    tf = t1;
  }
  return true;
}

unsigned char KvCylinder::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) {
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
  KvFillPrimitiveHit(*this, ray, node, p, KvVector3(p.x, p.y, 0.0), t, u, v);
  return 1;
}

unsigned char KvCylinder::Intersect(const KvRay &ray, KvNodeStack &nodes) {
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
      KvAppendPrimitiveHit(*this, ray, nodes, p, KvVector3(p.x, p.y, 0.0), t, u, v);
      added++;
    }
  }
  return added;
}

unsigned char KvCylinder::IntersectBox(KvVector3 lower, KvVector3 upper) {
  return KvPrimitiveIntersectBox(*this, lower, upper);
}

unsigned char KvCylinder::IntersectSphere(KvVector3 center, double r) {
  return KvPrimitiveIntersectSphere(*this, center, r);
}

void KvCylinder::BoundingBox(KvVector3 &lower, KvVector3 &upper) {
  if (!sound) {
    KvObject::BoundingBox(lower, upper);
    return;
  }
  KvTransformedBox(GetLCS(), KvVector3(-radius, -radius, 0.0), KvVector3(radius, radius, height),
                   lower, upper);
}

void KvCylinder::BoundingSphere(KvVector3 &center, double &r) {
  KvTransformedBoxSphere(GetLCS(), KvVector3(-radius, -radius, 0.0),
                         KvVector3(radius, radius, height), center, r);
}

void KvCylinder::BoundingBox(double &u0, double &v0, double &u1, double &v1) {
  u0 = surface.umin();
  v0 = 0.0;
  u1 = surface.umax();
  v1 = 1.0;
}

unsigned char KvCylinder::IsContaining(double u, double v) const { return surface.Contains(u, v); }

void KvCylinder::Parametrize(double u, double v, KvNode &node) const {
  node.u = u;
  node.v = v;
  NParametrize(u, v, node.normal);
  node.geometricNormal = node.normal;
  PParametrize(u, v, node.point);
  node.geometricPoint = node.point;
}

void KvCylinder::PParametrize(double u, double v, KvVector3 &point) const {
  double a = kTwoPi * u;
  point = KvMapPoint(GetLCS(), KvVector3(radius * std::cos(a), radius * std::sin(a), height * v));
}

void KvCylinder::NParametrize(double u, double, KvVector3 &normal) const {
  double a = kTwoPi * u;
  normal = KvCarryNormal(GetLCS(), GetILCS(), KvVector3(std::cos(a), std::sin(a), 0.0));
}

void KvCylinder::dUParametrize(double u, double, KvVector3 &du) const {
  double a = kTwoPi * u, s = kTwoPi * radius;
  du = KvVector3(s * std::sin(a), -s * std::cos(a), 0.0);
}

void KvCylinder::dVParametrize(double, double, KvVector3 &dv) const {
  dv = KvVector3(0.0, 0.0, height);
}

void KvCylinder::tUVParametrize(double u, double v, double &s, double &t) const {
  surface.Map(u, v, s, t);
}

void KvCylinder::Tessellation(long &nu, long &nv) const {
  nu = 4;
  nv = 1;
}

void KvCylinder::Project(KvCamera &camera, KvObject *owner) const {
  if (!sound)
    return;
  KvPrimitiveProject(*this, surface.umin(), 0.0, surface.umax(), 1.0, camera, owner);
}

KvObject *KvCylinderFactory::Create(const KvArgList &list) {
  KvObjectArgs args(scene, list, "KvCylinderFactory::Create()");
  if (args.Refused())
    return nullptr;
  KvCylinder *cylinder = new KvCylinder(scene);
  args.Walk([&](const char *name, long i) -> long {
    if (KvParameterIs(name, "radius")) {
      double r = cylinder->radius;
      i = args.ReadSize(i, "radius", r);
      cylinder->SetRadius(r);
      return i;
    } else if (KvParameterIs(name, "height")) {
      double h = cylinder->height;
      i = args.ReadSize(i, "height", h, true);
      cylinder->SetHeight(h);
      return i;
    } else if (KvParameterIs(name, "region")) {
      return KvReadAngleRegion(args, i, cylinder->surface);
    } else if (KvParameterIs(name, "texture")) {
      return KvReadPrimitiveTexture(args, i, cylinder->surface);
    }
    return -1;
  });
  return cylinder;
}

KV_FACTORY_MAKER(KvCylinderFactory, KvObjectFactory)
