// Object base: registration with the scene and the defaults that make an
// object without a given ability harmless (never hit, never inside anything,
// an empty box, passing every overlap test).
#include "scene/object.h"

#include <cfloat>
#include <cmath>

#include "scene/internal_object.h"
#include "scene/node.h"
#include "scene/scene.h"

KvObject::KvObject(KvScene *scene_)
    : scene(scene_),
      lcs(0),
      ilcs(0),
      material(0),
      photons(0),
      singleSided(0),
      farReach2(HUGE_VALF) {
  if (scene)
    scene->CreateObject(this);
}

KvObject::~KvObject() { delete photons; }

void KvObject::Init() {}
unsigned char KvObject::IsSurface() const { return 0; }
unsigned char KvObject::IsSolid() const { return 0; }
void KvObject::Xform(const KvTransform &) {}
unsigned char KvObject::Intersect(const KvRay &, KvNode &, double, double) { return 0; }
unsigned char KvObject::Intersect(const KvRay &, KvNodeStack &) { return 0; }
unsigned char KvObject::IntersectBox(KvVector3, KvVector3) { return 1; }
unsigned char KvObject::IntersectSphere(KvVector3, double) { return 1; }

void KvObject::BoundingBox(KvVector3 &lower, KvVector3 &upper) {
  lower = KvVector3(1e6, 1e6, 1e6);
  upper = KvVector3(-1e6, -1e6, -1e6);
}

void KvObject::BoundingSphere(KvVector3 &center, double &radius) {
  center = KvVector3(0.0, 0.0, 0.0);
  radius = 1e10;
}

unsigned char KvObject::IsContaining(const KvVector3 &) const { return 0; }

void KvObject::BoundingBox(double &u0, double &v0, double &u1, double &v1) {
  u0 = 0.0;
  v0 = 0.0;
  u1 = 1.0;
  v1 = 1.0;
}

unsigned char KvObject::IsContaining(double, double) const { return 0; }
void KvObject::Parametrize(double, double, KvNode &) const {}
void KvObject::PParametrize(double, double, KvVector3 &) const {}
bool KvObject::PointsAlone() const { return false; }
void KvObject::NParametrize(double, double, KvVector3 &) const {}
void KvObject::ResolveUV(KvNode &) const {}

bool KvObject::ParametricNormalIsFinite(const KvNode &) const { return false; }

unsigned KvObject::FirstHitFields() const { return 0; }
void KvObject::dUParametrize(double, double, KvVector3 &) const {}
void KvObject::dVParametrize(double, double, KvVector3 &) const {}

void KvObject::tUVParametrize(double u, double v, double &s, double &t) const {
  s = u;
  t = v;
}

void KvObject::GParametrize(double, double, char *, double &) const {}
void KvObject::GParametrize(double, double, char *, KvVector3 &) const {}

void KvObject::Tessellation(long &nu, long &nv) const {
  nu = 1;
  nv = 1;
}

void KvObject::Project(KvCamera &, KvObject *) const {}

double KvObject::FarBalls() const { return kKvFarBalls; }

void KvObject::TakeFarBall() {
  KvVector3 c, lo, hi;
  double r;
  BoundingSphere(c, r);
  // The ball round the bounding box where it is the smaller (an object
  // that keeps the base's sphere, or one loosely bounded by it).
  BoundingBox(lo, hi);
  const KvVector3 half = (hi - lo) * 0.5;
  const double boxRadius = half.Length();
  if (lo.x <= hi.x && lo.y <= hi.y && lo.z <= hi.z && std::isfinite(boxRadius) &&
      !(boxRadius >= r)) {
    c = lo + half;
    r = boxRadius;
  }
  const double balls = FarBalls();
  const double reach2 = (balls * r) * (balls * r);
  farReach2 = HUGE_VALF;
  if (!std::isfinite(c.x + c.y + c.z) || !(r > 0.0) || !(reach2 <= FLT_MAX))
    return;
  farCentre[0] = c.x;
  farCentre[1] = c.y;
  farCentre[2] = c.z;
  farRadius = r;
  farReach2 = static_cast<float>(reach2);
}

namespace {

// The near start of a ray that starts far from the ball about c of radius
// r: `near` takes it, and its parameter along the ray is returned; 0, with
// `near` as it was, when the start is not a finite point.
double NearStart(const KvRay &ray, const double c[3], double r, KvRay &near) {
  const KvVector3 &o = ray.origin, &d = ray.direction;
  const double dd = Dot(d, d);
  const double t = Dot(KvVector3(c[0], c[1], c[2]) - o, d) / dd;
  const double back = 2.0 * r / std::sqrt(dd);
  const double shift = t - std::copysign(std::fmin(back, std::fabs(t)), t);
  const KvVector3 start = o + d * shift;
  if (!std::isfinite(shift) || !std::isfinite(start.x + start.y + start.z))
    return 0.0;
  near.origin = start;
  return shift;
}

}  // namespace

unsigned char KvObject::IntersectFromFar(const KvRay &ray, KvNode &node, double tmin,
                                         double tmax) {
  KvRay near = ray;
  const double shift = NearStart(ray, farCentre, farRadius, near);
  if (shift == 0.0)
    return Intersect(ray, node, tmin, tmax);
  // Nothing of the object lies between the ray's start and the near one:
  // the interval starts at the near start at the earliest, so that objects
  // that take their bounds for distances ahead of the start see it so.
  if (!Intersect(near, node, std::fmax(tmin - shift, 0.0), tmax - shift))
    return 0;
  // A hit that rounds past the interval's end is past it.
  const double t = node.distance + shift;
  if (t > tmax)
    return 0;
  node.distance = t;
  node.origin = ray.origin;
  return 1;
}

unsigned char KvObject::IntersectFromFar(const KvRay &ray, KvNodeStack &nodes) {
  KvRay near = ray;
  const double shift = NearStart(ray, farCentre, farRadius, near);
  if (shift == 0.0)
    return Intersect(ray, nodes);
  const long before = nodes.count;
  const unsigned char added = Intersect(near, nodes);
  for (long k = before; k < nodes.count; ++k) {
    nodes[k].distance += shift;
    nodes[k].origin = ray.origin;
  }
  return added;
}

KvObjectFactory::~KvObjectFactory() {}

KvVector3 KvFarAnchor(const KvVector3 &lo, const KvVector3 &hi, double finest) {
  const KvVector3 middle = (lo + hi) * 0.5;
  const double radius = ((hi - lo) * 0.5).Length();
  if (!std::isfinite(radius) || !std::isfinite(middle.Length()) ||
      !(middle.Length() > kKvFarBalls * std::fmin(radius, finest)))
    return KvVector3();
  return middle;
}

void KvKeepFarBox(const KvVector3 &exactLo, const KvVector3 &exactHi, KvVector3 &lo,
                  KvVector3 &hi) {
  if (KvFarAnchor(exactLo, exactHi) == KvVector3())
    return;
  lo = exactLo;
  hi = exactHi;
}

double KvFinestObjectRadius(KvScene *scene) {
  double finest = HUGE_VAL;
  for (long i = 0, n = scene ? scene->GetSceneObjectCount() : 0; i < n; i++) {
    KvObject *object = scene->GetSceneObject(i);
    if (!object)
      continue;
    KvVector3 lo, hi;
    object->BoundingBox(lo, hi);
    const double radius = ((hi - lo) * 0.5).Length();
    if (std::isfinite(radius) && radius > 0.0)
      finest = std::fmin(finest, radius);
  }
  return finest;
}

bool KvSceneObjectBounds(KvScene *scene, KvVector3 &lo, KvVector3 &hi,
                         bool (*keep)(KvObject *)) {
  KvVector3 l, h;
  long taken = 0;
  for (long i = 0, n = scene->GetSceneObjectCount(); i < n; i++) {
    KvObject *object = scene->GetSceneObject(i);
    if (!object || (keep && !keep(object)))
      continue;
    KvVector3 a, b;
    object->BoundingBox(a, b);
    if (taken++ == 0) {
      l = a;
      h = b;
      continue;
    }
    l = KvVector3(std::fmin(l.x, a.x), std::fmin(l.y, a.y), std::fmin(l.z, a.z));
    h = KvVector3(std::fmax(h.x, b.x), std::fmax(h.y, b.y), std::fmax(h.z, b.z));
  }
  if (!taken)
    return false;
  lo = l;
  hi = h;
  return true;
}
