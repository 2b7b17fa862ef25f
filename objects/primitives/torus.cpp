// "torus": the thick-cylinder prefilter, the quartic, the region test by
// the point's two angles, bounds, containment, parametrisation and the
// factory.
#include "objects/primitives/torus.h"

#include <cmath>
#include <cstring>

#include "foundation/parameter_name.h"
#include "objects/object_args.h"
#include "objects/primitives/poly.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/registry.h"

namespace {
const double kTwoPi = 6.283185307179586;

// An angle as a fraction of a turn reduced into [0, 1]; 1 stays 1.
double Turns(double angle) {
  double t = angle / kTwoPi;
  if (t < 0.0 || t > 1.0) {
    t = t - std::trunc(t);
    if (t < 0.0)
      t += 1.0;
  }
  return t;
}

// asin of a ratio clamped to [-1, 1], so that rounding on the tube's top or
// on the y axis keeps the angle defined.
double ArcSine(double x) {
  if (x > 1.0)
    x = 1.0;
  else if (x < -1.0)
    x = -1.0;
  return std::atan2(x, std::sqrt(1.0 - x * x));
}

bool Ahead(double s) { return s > 1e-8 && s < 1e10; }
}  // namespace

bool Test_Thick_Cylinder(const KvVector3 &o, const KvVector3 &d, double z0, double z1, double q0,
                         double q1) {
  if (std::fabs(d.z) >= 1e-6) {
    const double planes[2] = {z1, z0};
    for (double plane : planes) {
      double s = (plane - o.z) / d.z;
      if (Ahead(s)) {
        double x = o.x + s * d.x, y = o.y + s * d.y, q = x * x + y * y;
        if (q >= q0 && q <= q1)
          return true;
      }
    }
  } else if (o.z < z0 || o.z > z1) {
    return false;
  }
  double a = d.x * d.x + d.y * d.y;
  if (a <= 1e-8)
    return false;
  double b = o.x * d.x + o.y * d.y;
  const double walls[2] = {q1, q0};
  for (double wall : walls) {
    double e = o.x * o.x + o.y * o.y - wall, disc = b * b - a * e;
    if (disc < 0.0) {
      if (wall == q1)
        continue;
      return false;
    }
    double sq = std::sqrt(disc);
    const double ss[2] = {(-b + sq) / a, (-b - sq) / a};
    for (double s : ss) {
      double z = o.z + s * d.z;
      if (Ahead(s) && z >= z0 && z <= z1)
        return true;
    }
  }
  return false;
}

KvTorus::KvTorus(KvScene *scene) : KvObject(scene) {}

void KvTorus::SetTexture(double s0, double t0, double s1, double t1, double s2, double t2,
                         double s3, double t3) {
  const double st[8] = {s0, t0, s1, t1, s2, t2, s3, t3};
  surface.SetTexture(st);
}

namespace {
// KvPolySolve on the torus's quartic in the distance t along a unit
// direction, over [a, b], with its tolerance of 1e-8 (on the root and on
// the quartic's value) taken in units of the torus's size when that is
// below 1: there the quartic is solved in t / unit, unit the power of two
// nearest R + r (exact scalings), so that a small torus is found as
// precisely as a large one (down to 1e-60, where the scaled powers would
// underflow).
long SolveTorusQuartic(const double c[5], double R, double r, double roots[4], double a,
                       double b) {
  const double size = std::fabs(R) + r;
  if (!(size < std::sqrt(0.5) && size > 1e-60))
    return KvPolySolve(c, 4, roots, a, b, 1e-8);
  int exponent = 0;
  std::frexp(size * std::sqrt(0.5), &exponent);
  const double unit = std::ldexp(1.0, exponent);
  double scaled[5], power = 1.0;
  for (int i = 0; i < 5; i++, power *= unit)
    scaled[i] = c[i] * power;
  // The leading coefficient brought back to 1, as the quartic has it.
  const double lead = 1.0 / scaled[4];
  for (double &k : scaled)
    k *= lead;
  const long n = KvPolySolve(scaled, 4, roots, a / unit, b / unit, 1e-8);
  for (long k = 0; k < n; k++)
    roots[k] *= unit;
  return n;
}
}  // namespace

bool KvTorus::ObjectRay(const KvRay &ray, KvVector3 &o, KvVector3 &d, double &length) const {
  KvObjectSpaceRay(*this, ray, o, d);
  length = d.Length();
  if (!(length > 0.0) || !std::isfinite(length))
    return false;
  d = d * (1.0 / length);
  return true;
}

void KvTorus::Quartic(const KvVector3 &o, const KvVector3 &d, double c[5]) const {
  double a = Dot(o, d), k = o.SqLength() - R * R - r * r, R2 = R * R;
  c[4] = 1.0;
  c[3] = 4.0 * a;
  c[2] = 2.0 * k + 4.0 * a * a + 4.0 * R2 * d.z * d.z;
  c[1] = 4.0 * a * k + 8.0 * R2 * o.z * d.z;
  c[0] = k * k + 4.0 * R2 * (o.z * o.z - r * r);
}

unsigned char KvTorus::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  if (tmin > tmax || !Valid())
    return 0;
  KvVector3 o, d;
  double length;
  if (!ObjectRay(ray, o, d, length))
    return 0;
  if (!Test_Thick_Cylinder(o, d, -r, r, (R - r) * (R - r), (R + r) * (R + r)))
    return 0;
  double c[5], roots[4];
  Quartic(o, d, c);
  long n = SolveTorusQuartic(c, R, r, roots, tmin * length, tmax * length);
  for (long k = 0; k < n; k++) {
    KvVector3 p = o + d * roots[k];
    if (!IParametrizeNT(p, node.u, node.v))
      continue;
    node.point = KvMapPoint(GetLCS(), p);
    NParametrize(node.u, node.v, node.normal);
    node.geometricPoint = node.point;
    node.geometricNormal = node.normal;
    node.distance = roots[k] / length;
    node.origin = ray.origin;
    node.object = this;
    node.material = GetMaterial();
    node.primitive = nullptr;
    return 1;
  }
  return 0;
}

// Every crossing of the whole line, near to far, those of the region only,
// so that a whole torus can be a solid operand.
unsigned char KvTorus::Intersect(const KvRay &ray, KvNodeStack &nodes) {
  if (!Valid())
    return 0;
  KvVector3 o, d;
  double length;
  if (!ObjectRay(ray, o, d, length))
    return 0;
  double c[5], roots[4];
  Quartic(o, d, c);
  // Every root lies within the distance of the origin from the torus's
  // centre plus its outer radius; the margin keeps a root at that bound
  // inside the searched interval.
  double reach = (o.Length() + std::fabs(R) + r) * 1.001 + 1e-6;
  long n = SolveTorusQuartic(c, R, r, roots, -reach, reach);
  unsigned char added = 0;
  for (long k = 0; k < n; k++) {
    KvVector3 p = o + d * roots[k];
    double u, v;
    if (!IParametrizeNT(p, u, v))
      continue;
    nodes.SetSize(nodes.count + 1);
    KvNode &node = nodes[nodes.count - 1];
    node = KvNode();
    node.u = u;
    node.v = v;
    node.point = KvMapPoint(GetLCS(), p);
    NParametrize(u, v, node.normal);
    node.geometricPoint = node.point;
    node.geometricNormal = node.normal;
    node.distance = roots[k] / length;
    node.origin = ray.origin;
    node.object = this;
    node.material = GetMaterial();
    added++;
  }
  return added;
}

unsigned char KvTorus::IntersectBox(KvVector3 lower, KvVector3 upper) {
  KvVector3 lo, hi;
  BoundingBox(lo, hi);
  for (int a = 0; a < 3; a++) {
    double top = hi[a] < upper[a] ? hi[a] : upper[a];
    double bottom = lo[a] > lower[a] ? lo[a] : lower[a];
    if (top < bottom)
      return 0;
  }
  return 1;
}

void KvTorus::BoundingBox(KvVector3 &lower, KvVector3 &upper) {
  if (!Valid()) {
    KvObject::BoundingBox(lower, upper);
    return;
  }
  // |R| keeps the box round the tube for a negative major radius too.
  double e = std::fabs(R) + r;
  KvTransformedBox(GetLCS(), KvVector3(-e, -e, -r), KvVector3(e, e, r), lower, upper);
}

unsigned char KvTorus::IsContaining(const KvVector3 &point) const {
  if (!Valid())
    return 0;
  KvVector3 q = KvMapPoint(GetILCS(), point);
  double d = std::sqrt(q.x * q.x + q.y * q.y) - R;
  double e = q.z * q.z + d * d;
  double inner = r - 1e-6, outer = r + 1e-6;
  if (e < inner * inner)
    return 1;
  if (e > outer * outer)
    return 0;
  return 2;
}

void KvTorus::BoundingBox(double &u0, double &v0, double &u1, double &v1) {
  u0 = surface.region[0];
  v0 = surface.region[1];
  u1 = surface.region[2];
  v1 = surface.region[3];
}

unsigned char KvTorus::IParametrize(const KvVector3 &point, double &u, double &v) const {
  return IParametrizeNT(KvMapPoint(GetILCS(), point), u, v);
}

unsigned char KvTorus::IParametrizeNT(const KvVector3 &p, double &u, double &v) const {
  KvVector3 w(p.x, p.y, 0.0);
  double len = w.Length();
  if (len != 0.0)
    w = w * (1.0 / len);
  double h = Dot(p, w);
  double zr = p.z / r;
  double theta = h >= R ? ArcSine(zr) : M_PI - ArcSine(zr);
  v = theta;
  double yr = p.y / (R + r * std::cos(theta));
  double phi = p.x >= 0.0 ? ArcSine(yr) : M_PI - ArcSine(yr);
  u = Turns(phi);
  if (u < surface.region[0] || u > surface.region[2])
    return 0;
  v = Turns(theta);
  if (v < surface.region[1] || v > surface.region[3])
    return 0;
  return 1;
}

void KvTorus::Parametrize(double u, double v, KvNode &node) const {
  node.u = u;
  node.v = v;
  PParametrize(u, v, node.point);
  node.geometricPoint = node.point;
  NParametrize(u, v, node.normal);
  node.geometricNormal = node.normal;
}

void KvTorus::PParametrize(double u, double v, KvVector3 &point) const {
  double phi = kTwoPi * u, theta = kTwoPi * KvFoldV(v), rho = R + r * std::cos(theta);
  point = KvMapPoint(GetLCS(),
                     KvVector3(rho * std::cos(phi), rho * std::sin(phi), r * std::sin(theta)));
}

void KvTorus::NParametrize(double u, double v, KvVector3 &normal) const {
  double phi = kTwoPi * u, theta = kTwoPi * KvFoldV(v), ct = std::cos(theta);
  KvVector3 n(r * ct * std::cos(phi), r * ct * std::sin(phi), r * std::sin(theta));
  normal = KvCarryNormal(GetLCS(), GetILCS(), n);
}

void KvTorus::Project(KvCamera &camera, KvObject *owner) const {
  if (!Valid())
    return;
  KvPrimitiveProject(*this, surface.umin(), surface.vmin(), surface.umax(), surface.vmax(), camera,
                     owner);
}

KvObject *KvTorusFactory::Create(const KvArgList &list) {
  KvObjectArgs args(scene, list, "KvTorusFactory::Create()");
  if (args.Refused())
    return nullptr;
  KvTorus *torus = new KvTorus(scene);
  args.Walk([&](const char *name, long i) -> long {
    if (KvParameterIs(name, "radii")) {
      // Always the two entries after the name.
      if (!args.AllOfKind(i + 1, 2, KV_ARG_FLOAT)) {
        args.ReportType("radii");
      } else {
        double major = args.Get(i + 1).GetFloat(), minor = args.Get(i + 2).GetFloat();
        // A tube of no thickness has no surface and would divide by zero.
        if (!(minor > 0.0))
          args.ReportValue("radii");
        else
          torus->SetRadii(major, minor);
      }
      return i + 3;
    } else if (KvParameterIs(name, "region")) {
      return KvReadPrimitiveRegion(args, i, torus->surface);
    } else if (KvParameterIs(name, "texture")) {
      return KvReadPrimitiveTexture(args, i, torus->surface);
    }
    return -1;
  });
  return torus;
}

KV_FACTORY_MAKER(KvTorusFactory, KvObjectFactory)
