// The shared part of the spline surfaces: settings and control points, the
// region and trimmer test, finite-difference normals and derivatives, the
// texture corners, projection, and the queries handed to the engine.
#include "objects/parametric/spline_surface.h"

#include <cmath>
#include <limits>
#include <new>

#include "camera/camera.h"
#include "foundation/error.h"
#include "objects/parametric/trimmer.h"
#include "scene/node.h"

namespace {

// The first finite-difference step; it is doubled while the difference is
// shorter than 1e-8 (squared length below 1e-16), or 1e-8 of the points'
// box diagonal when that is below 1.
const double kStep = 1e-6;
const double kShortest = 1e-16;

bool OutsideUnit(double x) { return x > 1.0 || x < 0.0; }

// The most points one surface may hold: their bytes must be countable.
const int64_t kMostPoints = int64_t(std::numeric_limits<long>::max() / sizeof(KvVector4) / 2);

// A homogeneous point (x w, y w, z w) of weight w carried by t: the
// translation goes with the weight.
KvVector3 CarryWeighted(const KvTransform *t, const KvVector3 &p, double w) {
  if (!t || w == 1.0)
    return KvMapPoint(t, p);
  return t->Direction(p) + t->Point(KvVector3()) * w;
}

}  // namespace

KvSplineSurface::KvSplineSurface(KvScene *scene) : KvObject(scene) {}

KvSplineSurface::~KvSplineSurface() {
  delete[] points;
  // With a scene the engines are the scene's objects and it deletes them.
  delete owned[0];
  delete owned[1];
}

void KvSplineSurface::SetSize(long nu, long nv) {
  sizeU = nu;
  sizeV = nv;
  PointsChanged();
}

void KvSplineSurface::SetTolerance(double fine, double coarse, double slack) {
  t0 = fine;
  t1 = coarse;
  t2 = slack;
}

void KvSplineSurface::SetSubdivision(long minimum, long maximum) {
  minDepth = minimum;
  maxDepth = maximum;
}

void KvSplineSurface::SetRegion(double u0, double v0, double u1, double v1) {
  region[0] = static_cast<float>(u0);
  region[1] = static_cast<float>(v0);
  region[2] = static_cast<float>(u1);
  region[3] = static_cast<float>(v1);
}

void KvSplineSurface::SetTexture(double s00, double t00, double s10, double t10, double s01,
                                 double t01, double s11, double t11) {
  const double s[4] = {s00, s10, s01, s11}, t[4] = {t00, t10, t01, t11};
  for (int k = 0; k < 4; k++) {
    texS[k] = static_cast<float>(s[k]);
    texT[k] = static_cast<float>(t[k]);
  }
}

void KvSplineSurface::GetTexture(float s[4], float t[4]) const {
  for (int k = 0; k < 4; k++) {
    s[k] = texS[k];
    t[k] = texT[k];
  }
}

int64_t KvSplineSurface::PointCount(long nu, long nv) {
  if (nu <= 0 || nv <= 0)
    return -1;
  if (int64_t(nu) > kMostPoints / int64_t(nv))
    return -1;
  return int64_t(nu) * int64_t(nv);
}

bool KvSplineSurface::AllocatePoints() {
  rational = 0;
  delete[] points;
  points = nullptr;
  pointCount = 0;
  int64_t count = PointCount(sizeU, sizeV);
  if (count < 0)
    return false;
  points = new (std::nothrow) KvVector4[static_cast<size_t>(count)];
  if (!points) {
    KvReportError("out of memory", "KvSplineSurface::SetPoints()", 1);
    return false;
  }
  pointCount = count;
  return true;
}

void KvSplineSurface::AnchorPoints() {
  anchor = KvVector3();
  shortest = kShortest;
  if (pointCount <= 0)
    return;
  // The box of the points themselves (homogeneous ones divided by their
  // weights).
  KvVector3 lo, hi;
  bool first = true;
  for (int64_t k = 0; k < pointCount; k++) {
    KvVector3 x;
    for (int i = 0; i < 3; i++)
      x[i] = points[k].w == 1.0 ? points[k][i] : points[k][i] / points[k].w;
    KvGrowBox(x, x, lo, hi, first);
  }
  // A surface smaller than 1 takes differences as fine in its own units.
  const double diagonal = (hi - lo).Length();
  if (diagonal > 0.0 && diagonal < 1.0)
    shortest = kShortest * diagonal * diagonal;
  anchor = KvFarAnchor(lo, hi);
  if (anchor == KvVector3())
    return;
  // Homogeneous points: the anchor goes with the weight, so that the
  // rational sum gives the point less the anchor.
  for (int64_t k = 0; k < pointCount; k++)
    for (int i = 0; i < 3; i++)
      points[k][i] -= anchor[i] * points[k].w;
}

void KvSplineSurface::SetPoints(const KvVector3 *given) {
  if (AllocatePoints()) {
    for (int64_t k = 0; k < pointCount; k++) {
      KvVector3 p = KvMapPoint(GetLCS(), given[k]);
      points[k] = KvVector4(p.x, p.y, p.z, 1.0);
    }
    AnchorPoints();
  }
  PointsChanged();
}

void KvSplineSurface::SetPoints(const KvVector4 *given) {
  if (AllocatePoints()) {
    for (int64_t k = 0; k < pointCount; k++) {
      KvVector3 p = CarryWeighted(GetLCS(), KvVector3(given[k].x, given[k].y, given[k].z),
                                  given[k].w);
      points[k] = KvVector4(p.x, p.y, p.z, given[k].w);
      if (given[k].w != 1.0)
        rational = 1;
    }
    AnchorPoints();
  }
  PointsChanged();
}

void KvSplineSurface::Xform(const KvTransform &transform) {
  // A surface reached by a composite as well as by the scene moves once
  // per move of the view.
  if (!viewMove.First(scene))
    return;
  const bool anchored = !(anchor == KvVector3());
  for (int64_t k = 0; k < pointCount; k++) {
    KvVector3 p(points[k].x, points[k].y, points[k].z);
    if (anchored)
      p = p + anchor * points[k].w;
    p = CarryWeighted(&transform, p, points[k].w);
    points[k].x = p.x;
    points[k].y = p.y;
    points[k].z = p.z;
  }
  AnchorPoints();
  Init();
}

unsigned char KvSplineSurface::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  return active ? active->Intersect(ray, node, tmin, tmax) : 0;
}

unsigned char KvSplineSurface::Intersect(const KvRay &ray, KvNodeStack &nodes) {
  return active ? active->Intersect(ray, nodes) : 0;
}

unsigned char KvSplineSurface::IntersectBox(KvVector3 lower, KvVector3 upper) {
  return active ? active->IntersectBox(lower, upper) : 0;
}

unsigned char KvSplineSurface::IntersectSphere(KvVector3 center, double radius) {
  return active ? active->IntersectSphere(center, radius) : 0;
}

void KvSplineSurface::BoundingBox(KvVector3 &lower, KvVector3 &upper) {
  if (active) {
    active->BoundingBox(lower, upper);
    return;
  }
  lower = KvVector3(1e6, 1e6, 1e6);
  upper = KvVector3(-1e6, -1e6, -1e6);
}

void KvSplineSurface::BoundingSphere(KvVector3 &center, double &radius) {
  if (active) {
    active->BoundingSphere(center, radius);
    return;
  }
  // The sphere of the empty box, as an engine without a tessellation gives.
  KvVector3 lower, upper;
  BoundingBox(lower, upper);
  center = (lower + upper) * 0.5;
  radius = (center - lower).Length();
}

void KvSplineSurface::BoundingBox(double &u0, double &v0, double &u1, double &v1) {
  u0 = region[0];
  v0 = region[1];
  u1 = region[2];
  v1 = region[3];
}

unsigned char KvSplineSurface::IsContaining(double u, double v) const {
  if (!(region[0] <= u && u <= region[2] && region[1] <= v && v <= region[3]))
    return 0;
  if (trimmer && !trimmer->IsContaining(u, v))
    return 0;
  return 1;
}

KvVector3 KvSplineSurface::Local(double u, double v) const {
  KvVector3 p;
  if (!LocalPoint(u, v, p))
    p = KvVector3() - anchor;
  return p;
}

void KvSplineSurface::PParametrize(double u, double v, KvVector3 &point) const {
  KvVector3 p;
  if (!LocalPoint(u, v, p)) {
    point = KvVector3(0, 0, 0);
    return;
  }
  point = KvVector3(anchor.x == 0.0 ? p.x : anchor.x + p.x, anchor.y == 0.0 ? p.y : anchor.y + p.y,
                    anchor.z == 0.0 ? p.z : anchor.z + p.z);
}

void KvSplineSurface::Parametrize(double u, double v, KvNode &node) const {
  PParametrize(u, v, node.point);
  node.geometricPoint = node.point;
  NParametrize(u, v, node.normal);
  node.geometricNormal = node.normal;
  node.u = u;
  node.v = v;
}

KvVector3 KvSplineSurface::UDifference(double u, double v, const KvVector3 &p0, double &h) const {
  KvVector3 p;
  p = Local(u + h, v);
  KvVector3 d = p - p0;
  while (d.SqLength() < shortest) {
    h *= 2.0;
    if (OutsideUnit(u + h))
      break;
    p = Local(u + h, v);
    d = p - p0;
  }
  return d;
}

KvVector3 KvSplineSurface::VDifference(double u, double v, const KvVector3 &p0, double &h) const {
  KvVector3 p;
  p = Local(u, v + h);
  KvVector3 d = p - p0;
  while (d.SqLength() < shortest) {
    h *= 2.0;
    if (OutsideUnit(v + h))
      break;
    p = Local(u, v + h);
    d = p - p0;
  }
  return d;
}

void KvSplineSurface::NParametrize(double u, double v, KvVector3 &n) const {
  // The steps point into the domain; the sign changes at the end make the
  // normal follow dP/du x dP/dv whatever their direction.
  const double hu = u > UTurn() ? -kStep : kStep;
  const double hv = v > VTurn() ? -kStep : kStep;
  KvVector3 p0, p;
  p0 = Local(u, v);
  double h = hu;
  KvVector3 a = UDifference(u, v, p0, h);
  p = Local(u, v + hv);
  KvVector3 b = p - p0;
  Cross(a, b, n);
  h = hv;
  while (n.x == 0.0 && n.y == 0.0 && n.z == 0.0) {
    h *= 2.0;
    if (OutsideUnit(v + h))
      break;
    p = Local(u, v + h);
    b = p - p0;
    Cross(a, b, n);
  }
  if (!(n.SqLength() > 0.0)) {
    // A collapsed edge (a pole): try the diagonal instead.
    p = Local(u + hu, v + hv);
    KvVector3 q = p - p0;
    double gu = hu, gv = hv;
    while (q.SqLength() < shortest) {
      gu *= 2.0;
      gv *= 2.0;
      if (OutsideUnit(u + gu) || OutsideUnit(v + gv))
        break;
      p = Local(u + gu, v + gv);
      q = p - p0;
    }
    Cross(a, q, n);
    if (n.SqLength() <= 0.0)
      Cross(q, b, n);
    if (n.SqLength() <= 0.0)
      return;
  }
  if (hu < 0.0)
    n = n * -1.0;
  if (hv < 0.0)
    n = n * -1.0;
}

void KvSplineSurface::dUParametrize(double u, double v, KvVector3 &du) const {
  double h = u > UTurn() ? -kStep : kStep;
  KvVector3 p0;
  p0 = Local(u, v);
  du = UDifference(u, v, p0, h);
  if (h < 0.0)
    du = du * -1.0;
}

void KvSplineSurface::dVParametrize(double u, double v, KvVector3 &dv) const {
  double h = v > VTurn() ? -kStep : kStep;
  KvVector3 p0;
  p0 = Local(u, v);
  dv = VDifference(u, v, p0, h);
  if (h < 0.0)
    dv = dv * -1.0;
}

void KvSplineSurface::TextureCorners(double u, double v, double &s, double &t) const {
  s = (1.0 - v) * ((1.0 - u) * texS[0] + u * texS[1]) + v * ((1.0 - u) * texS[2] + u * texS[3]);
  t = (1.0 - v) * ((1.0 - u) * texT[0] + u * texT[1]) + v * ((1.0 - u) * texT[2] + u * texT[3]);
}

void KvSplineSurface::Tessellation(long &nu, long &nv) const {
  nu = sizeU;
  nv = sizeV;
}

void KvSplineSurface::Project(KvCamera &camera, KvObject *owner) const {
  if (sizeU <= 0 || sizeV <= 0)
    return;
  const double u0 = region[0], v0 = region[1], u1 = region[2], v1 = region[3];
  const double du = (u1 - u0) / sizeU, dv = (v1 - v0) / sizeV;
  // A step that cannot move the loop on (empty, inverted or not a number,
  // or lost against the region's values) would never end it.
  if (!(du > 0.0) || !(dv > 0.0) || u0 + du == u0 || v0 + dv == v0)
    return;
  KvObject *self = const_cast<KvSplineSurface *>(this);
  for (double u = u0; u < u1; u += du) {
    if (u + du == u)
      break;
    for (double v = v0; v < v1; v += dv) {
      if (v + dv == v)
        break;
      const KvVector2 corners[4] = {KvVector2(u, v), KvVector2(u + du, v),
                                    KvVector2(u + du, v + dv), KvVector2(u, v + dv)};
      camera.ProjectSurfacePatch(corners, self, owner);
    }
  }
}
