// Directional patch light: the window test, the light sample, photons from
// the window, and the factory of "directional-patch".
#include "lights/directional_patch.h"

#include <cmath>
#include <cstring>

#include "foundation/arg_list.h"
#include "lights/directional.h"
#include "lights/light_params.h"
#include "scene/ray.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"

namespace {

// Area of the triangle (a, b, c): half the base times the height.
double TriangleArea(const KvVector3 &a, const KvVector3 &b, const KvVector3 &c) {
  KvVector3 n = b - a;
  n.Normalize();
  KvVector3 w = c - a;
  KvVector3 h = w - n * Dot(n, w);
  return 0.5 * (b - a).Length() * h.Length();
}

double WindowArea(const KvVector3 *p) {
  return TriangleArea(p[0], p[1], p[2]) + TriangleArea(p[1], p[2], p[3]);
}

double Cross2(double as, double at, double bs, double bt) { return as * bt - at * bs; }

}  // namespace

KvDirectionalAreaLight::KvDirectionalAreaLight(KvScene *scene_)
    : KvLight(scene_),
      color(1.0, 1.0, 1.0),
      direction(0.0, 1.0, 0.0),
      shadows(1) {
  if (lcs) {
    direction = lcs->Direction(KvVector3(0.0, 1.0, 0.0));
    direction.Normalize();
  }
}

KvDirectionalAreaLight::~KvDirectionalAreaLight() {}

void KvDirectionalAreaLight::GetDirection(double *, const KvVector3 &, KvVector3 &d) const {
  d = direction;
}

void KvDirectionalAreaLight::Xform(const KvTransform &t) {
  for (KvVector3 &p : corners)
    p = t.Point(p);
  direction = t.Direction(direction);
}

void KvDirectionalAreaLight::SetPosition(const KvVector3 &p0, const KvVector3 &p1,
                                         const KvVector3 &p2, const KvVector3 &p3) {
  const KvVector3 *given[4] = {&p0, &p1, &p2, &p3};
  for (int k = 0; k < 4; ++k)
    corners[k] = lcs ? lcs->Point(*given[k]) : *given[k];
}

void KvDirectionalAreaLight::SetDirection(const KvVector3 &d) {
  direction = lcs ? lcs->Direction(d) : d;
  direction.Normalize();
}

void KvDirectionalAreaLight::Interpolate(double u, double v, KvVector3 &out) const {
  out = (corners[0] * (1.0 - u) + corners[1] * u) * (1.0 - v) +
        (corners[2] * (1.0 - u) + corners[3] * u) * v;
}

bool KvDirectionalAreaLight::Intersect(const KvRay &ray) const {
  double length = ray.direction.Length();
  if (!(length > 0.0) || !std::isfinite(length))
    return false;
  KvVector3 d = ray.direction * (1.0 / length);
  // Two unit axes across the line, built from the world axis least aligned
  // with it, so that no direction leaves them degenerate.
  KvVector3 axis(0.0, 0.0, 0.0);
  double ax = std::fabs(d.x), ay = std::fabs(d.y), az = std::fabs(d.z);
  if (ax <= ay && ax <= az)
    axis.x = 1.0;
  else if (ay <= az)
    axis.y = 1.0;
  else
    axis.z = 1.0;
  KvVector3 a, b;
  Cross(axis, d, a);
  a.Normalize();
  Cross(d, a, b);

  // The window seen along the line: a bilinear patch in (s, t) that must
  // hold the origin.  Tolerances scale with the window's size.
  double size = 0.0;
  double s[4], t[4];
  for (int k = 0; k < 4; ++k) {
    KvVector3 w = corners[k] - ray.origin;
    s[k] = Dot(a, w);
    t[k] = Dot(b, w);
    size = std::fmax(size, (corners[k] - corners[0]).Length());
  }
  if (!(size > 0.0) || !std::isfinite(size))
    return false;
  double tol1 = 1e-8 * size, tol2 = tol1 * size;
  double es = s[1] - s[0], et = t[1] - t[0];
  double fs = s[2] - s[0], ft = t[2] - t[0];
  double gs = s[3] - s[2] - s[1] + s[0], gt = t[3] - t[2] - t[1] + t[0];
  double hs = -s[0], ht = -t[0];
  double k2 = -Cross2(fs, ft, gs, gt);
  double k1 = Cross2(hs, ht, gs, gt) - Cross2(fs, ft, es, et);
  double k0 = Cross2(hs, ht, es, et);
  double v;
  if (std::fabs(k2) >= tol2) {
    double disc = k1 * k1 - 4.0 * k2 * k0;
    if (disc < 0.0)
      return false;
    double q = -0.5 * (k1 + (k1 < 0.0 ? -1.0 : 1.0) * std::sqrt(disc));
    v = q / k2;
    if (v < 0.0 || v > 1.0)
      v = k0 / q;
  } else {
    if (std::fabs(k1) < tol2)
      return false;
    v = -k0 / k1;
  }
  if (!(v >= 0.0 && v <= 1.0))
    return false;
  double u;
  double den = es + v * gs;
  if (std::fabs(den) >= tol1) {
    u = -(s[0] + v * fs) / den;
  } else {
    den = et + v * gt;
    if (std::fabs(den) < tol1)
      return false;
    u = -(t[0] + v * ft) / den;
  }
  return u >= 0.0 && u <= 1.0;
}

void KvDirectionalAreaLight::GetProperty(char *name, double &value) {
  if (std::strcmp(name, "energy") == 0)
    value = color.Length() * WindowArea(corners);
}

void KvDirectionalAreaLight::Emit(double *, const KvVector3 &point, KvVector3 &out, long channel,
                                  unsigned char flag, long tag) {
  if (!Intersect(KvRay(point, -direction))) {
    out = KvVector3(0.0, 0.0, 0.0);
    return;
  }
  if (!flag || !KvAreShadowsOn(scene)) {
    out = color;
    return;
  }
  // The walk starts up the beam just outside the scene, on the caller's own
  // channel: from there every surface on the way is found at its true
  // distance along a unit direction.
  KvVector3 d = direction;
  d.Normalize();
  if (enclosure.Pending() && shadows)
    enclosure.Check(scene, this, "KvDirectionalPatchLight::Emit()",
                    ShadowStart(enclosure.Inside(), d), d, scene->PathDepth(channel));
  Emit(ShadowStart(point, d), color, point, out, channel, tag);
}

KvVector3 KvDirectionalAreaLight::ShadowStart(const KvVector3 &p, const KvVector3 &d) const {
  // A point upstream of the whole scene has nothing in front of it: its walk
  // starts a unit before it.
  return p - d * std::fmax(start.Depth(d, p), 1.0);
}

void KvDirectionalAreaLight::Emit(KvVector3 start, KvVector3 c, KvVector3 point, KvVector3 &out,
                                  long channel, long tag) {
  KvVector3 d = point - start;
  d.Normalize();
  KvParallelShadowStep(scene, shadows, d, start, c, point, out, channel, tag,
                       this->start.Reach(d, point));
}

void KvDirectionalAreaLight::Init() {
  start = KvParallelStartPlane(scene);
  enclosure.Init(scene);
}

void KvDirectionalAreaLight::Spawn() {
  const KvVector3 *p = corners;
  KvVector3 n;
  // The window's normal from the first pair of edges that spans it.
  Cross(p[1] - p[0], p[2] - p[0], n);
  n.Normalize();
  if (n.SqLength() < 0.5) {
    Cross(p[1] - p[0], p[3] - p[0], n);
    n.Normalize();
  }
  if (n.SqLength() < 0.5) {
    Cross(p[2] - p[0], p[3] - p[0], n);
    n.Normalize();
  }
  double area = WindowArea(corners);
  // The window's area seen across the beam.
  KvVector3 power = color * (area * std::fabs(Dot(n, direction)));
  KvParallelPhotons(scene, direction, color.Length() * area, power,
                    [this](double u, double v, KvVector3 &q) { Interpolate(u, v, q); });
}

KvLight *KvDirectionalPatchLightFactory::Create(const KvArgList &args) {
  KvLightParameterWalk walk(scene, args, "KvDirectionalPatchLightFactory::Create()");
  if (walk.Refused())
    return nullptr;
  KvDirectionalAreaLight *light = new KvDirectionalAreaLight(scene);
  while (walk.Next()) {
    if (walk.Is("color")) {
      KvVector3 c;
      if (walk.Color(c))
        light->SetColor(c);
    } else if (walk.Is("position")) {
      KvVector3 p[4];
      if (walk.Vectors(p, 4))
        light->SetPosition(p[0], p[1], p[2], p[3]);
    } else if (walk.Is("direction")) {
      KvVector3 d;
      if (walk.NonZeroVector(d))
        light->SetDirection(d);
    } else if (!KvReadShadowsParameter(walk, light)) {
      walk.Unknown();
    }
  }
  if (!walk.CornersWithinReach(light))
    return nullptr;
  return light;
}

KV_FACTORY_MAKER(KvDirectionalPatchLightFactory, KvLightFactory)
