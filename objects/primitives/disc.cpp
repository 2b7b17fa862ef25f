// "disc": ray, bounds and parametrisation of the disc or annulus, and its
// factory.
#include "objects/primitives/disc.h"

#include <cmath>
#include <cstring>

#include "foundation/parameter_name.h"
#include "objects/object_args.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/registry.h"

namespace {
const double kTwoPi = 6.283185307179586;
// Half the thickness of the slab that bounds the flat disc.
const double kSlab = 0.001;
}  // namespace

KvDisc::KvDisc(KvScene *scene) : KvObject(scene) {}

void KvDisc::Check() { sound = std::isfinite(radius) && radius != 0.0 && std::isfinite(hole); }

void KvDisc::SetRadius(double r) {
  radius = r;
  iradius = 1.0 / r;
  Check();
}

void KvDisc::SetHole(double h) {
  hole = h;
  Check();
}

void KvDisc::SetTexture(double s0, double t0, double s1, double t1, double s2, double t2, double s3,
                        double t3) {
  const double st[8] = {s0, t0, s1, t1, s2, t2, s3, t3};
  surface.SetTexture(st);
}

bool KvDisc::RegionTest(const KvVector3 &p, double &u, double &v) const {
  double qx = p.x * iradius, qy = p.y * iradius;
  v = std::sqrt(qx * qx + qy * qy);
  if (v > 1.0 || v < VMin())
    return false;
  // The centre has no angle: it takes u = 0.
  u = v > 0.0 ? KvTurnFraction(qx / v, qy) : 0.0;
  return !(u < surface.umin() || u > surface.umax());
}

unsigned char KvDisc::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  if (!sound)
    return 0;
  KvVector3 o, d;
  KvObjectSpaceRay(*this, ray, o, d);
  // A ray parallel to the plane, or lying in it, never hits.
  if (std::fabs(d.z) < 1e-8)
    return 0;
  double t = -o.z / d.z;
  node.distance = t;
  if (t < tmin || t > tmax)
    return 0;
  KvVector3 p = o + d * t;
  double u = 0.0, v = 0.0;
  if (!RegionTest(p, u, v))
    return 0;
  KvFillPrimitiveHit(*this, ray, node, p, KvVector3(0.0, 0.0, 1.0), t, u, v);
  node.primitive = this;
  return 1;
}

unsigned char KvDisc::Intersect(const KvRay &ray, KvNodeStack &nodes) {
  if (!sound)
    return 0;
  KvVector3 o, d;
  KvObjectSpaceRay(*this, ray, o, d);
  if (std::fabs(d.z) < 1e-8)
    return 0;
  double t = -o.z / d.z;
  KvVector3 p = o + d * t;
  double u = 0.0, v = 0.0;
  if (!RegionTest(p, u, v))
    return 0;
  KvAppendPrimitiveHit(*this, ray, nodes, p, KvVector3(0.0, 0.0, 1.0), t, u, v);
  nodes[nodes.count - 1].primitive = this;
  return 1;
}

unsigned char KvDisc::IntersectBox(KvVector3 lower, KvVector3 upper) {
  return KvPrimitiveIntersectBox(*this, lower, upper);
}

unsigned char KvDisc::IntersectSphere(KvVector3 center, double r) {
  return KvPrimitiveIntersectSphere(*this, center, r);
}

void KvDisc::BoundingBox(KvVector3 &lower, KvVector3 &upper) {
  if (!sound) {
    KvObject::BoundingBox(lower, upper);
    return;
  }
  KvTransformedBox(GetLCS(), KvVector3(-radius, -radius, -kSlab), KvVector3(radius, radius, kSlab),
                   lower, upper);
}

void KvDisc::BoundingSphere(KvVector3 &center, double &r) {
  // Only the square in the disc's plane, not the slab.
  const KvVector3 corners[4] = {
      KvMapPoint(GetLCS(), KvVector3(-radius, -radius, 0.0)),
      KvMapPoint(GetLCS(), KvVector3(radius, -radius, 0.0)),
      KvMapPoint(GetLCS(), KvVector3(radius, radius, 0.0)),
      KvMapPoint(GetLCS(), KvVector3(-radius, radius, 0.0)),
  };
  KvPointsSphere(corners, 4, center, r);
}

void KvDisc::BoundingBox(double &u0, double &v0, double &u1, double &v1) {
  u0 = surface.umin();
  v0 = VMin();
  u1 = surface.umax();
  v1 = 1.0;
}

unsigned char KvDisc::IsContaining(double u, double v) const {
  return surface.umin() <= u && u <= surface.umax() && VMin() <= v && v <= 1.0;
}

void KvDisc::Parametrize(double u, double v, KvNode &node) const {
  node.u = u;
  node.v = v;
  NParametrize(u, v, node.normal);
  node.geometricNormal = node.normal;
  PParametrize(u, v, node.point);
  node.geometricPoint = node.point;
}

void KvDisc::PParametrize(double u, double v, KvVector3 &point) const {
  double a = kTwoPi * u, r = radius * v;
  point = KvMapPoint(GetLCS(), KvVector3(r * std::cos(a), r * std::sin(a), 0.0));
}

void KvDisc::NParametrize(double, double, KvVector3 &normal) const {
  normal = KvCarryNormal(GetLCS(), GetILCS(), KvVector3(0.0, 0.0, 1.0));
}

void KvDisc::dUParametrize(double u, double v, KvVector3 &du) const {
  double a = kTwoPi * u, s = kTwoPi * radius * v;
  du = KvVector3(s * std::sin(a), -s * std::cos(a), 0.0);
}

void KvDisc::dVParametrize(double u, double, KvVector3 &dv) const {
  double a = kTwoPi * u;
  dv = KvVector3(radius * std::cos(a), radius * std::sin(a), 0.0);
}

void KvDisc::tUVParametrize(double u, double v, double &s, double &t) const {
  surface.Map(u, v, s, t);
}

void KvDisc::Tessellation(long &nu, long &nv) const {
  nu = 4;
  nv = 1;
}

void KvDisc::Project(KvCamera &camera, KvObject *owner) const {
  if (!sound)
    return;
  // A hole not smaller than the radius leaves no rows to send.
  KvPrimitiveProject(*this, surface.umin(), VMin(), surface.umax(), 1.0, camera, owner);
}

KvObject *KvDiscFactory::Create(const KvArgList &list) {
  KvObjectArgs args(scene, list, "KvDiscFactory::Create()");
  if (args.Refused())
    return nullptr;
  KvDisc *disc = new KvDisc(scene);
  args.Walk([&](const char *name, long i) -> long {
    if (KvParameterIs(name, "radius")) {
      double r = disc->radius;
      i = args.ReadSize(i, "radius", r);
      disc->SetRadius(r);
      return i;
    } else if (KvParameterIs(name, "hole")) {
      double h = disc->hole;
      i = args.ReadFloat(i, "hole", h);
      disc->SetHole(h);
      return i;
    } else if (KvParameterIs(name, "region")) {
      return KvReadAngleRegion(args, i, disc->surface);
    } else if (KvParameterIs(name, "texture")) {
      return KvReadPrimitiveTexture(args, i, disc->surface);
    }
    return -1;
  });
  return disc;
}

KV_FACTORY_MAKER(KvDiscFactory, KvObjectFactory)
