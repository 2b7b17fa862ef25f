// "patch": corner normals and the flat-patch record prepared by Init, the
// two ray paths (the watertight triangle test for flat patches, the
// bilinear solve for curved ones), bounds, overlap tests,
// parametrisation, projection and the factory.
#include "objects/meshes/patch.h"

#include <cmath>
#include <cstring>

#include "camera/camera.h"
#include "foundation/parameter_name.h"
#include "foundation/ray_bilinear.h"
#include "foundation/ray_box.h"
#include "foundation/ray_triangle.h"
#include "objects/meshes/triangle.h"
#include "objects/object_args.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/registry.h"

namespace {

void Store(float *out, const KvVector3 &v) {
  out[0] = static_cast<float>(v.x);
  out[1] = static_cast<float>(v.y);
  out[2] = static_cast<float>(v.z);
}

KvVector3 Load(const float *in) { return {in[0], in[1], in[2]}; }

double Blend(const float c[4], double u, double v) {
  return (1.0 - v) * ((1.0 - u) * c[0] + u * c[1]) + v * ((1.0 - u) * c[2] + u * c[3]);
}

KvVector3 Bilinear(const KvVector3 c[4], double u, double v) {
  return (c[0] * (1.0 - u) + c[1] * u) * (1.0 - v) + (c[2] * (1.0 - u) + c[3] * u) * v;
}

bool InBox(const KvVector3 &p, const KvVector3 &min, const KvVector3 &max, double margin) {
  for (int k = 0; k < 3; k++)
    if (p[k] < min[k] - margin || p[k] > max[k] + margin)
      return false;
  return true;
}

}  // namespace

KvPatch::KvPatch(KvScene *scene) : KvObject(scene) {}

void KvPatch::SetPoints(const KvVector3 &p0, const KvVector3 &p1, const KvVector3 &p2,
                        const KvVector3 &p3) {
  const KvVector3 *given[4] = {&p0, &p1, &p2, &p3};
  for (int i = 0; i < 4; i++)
    P[i] = KvMapPoint(GetLCS(), *given[i]);
  Init();
}

void KvPatch::SetNormals(const KvVector3 &n0, const KvVector3 &n1, const KvVector3 &n2,
                         const KvVector3 &n3) {
  KvNormalMatrix m(GetLCS());
  const KvVector3 *given[4] = {&n0, &n1, &n2, &n3};
  for (int i = 0; i < 4; i++)
    N[i] = m.Apply(*given[i]).Normalize();
}

void KvPatch::SetTexture(double s0, double t0, double s1, double t1, double s2, double t2,
                         double s3, double t3) {
  SettU(s0, s1, s2, s3);
  SettV(t0, t1, t2, t3);
}

void KvPatch::SettU(double s0, double s1, double s2, double s3) {
  const double in[4] = {s0, s1, s2, s3};
  for (int i = 0; i < 4; i++)
    s[i] = static_cast<float>(in[i]);
}

void KvPatch::SettV(double t0, double t1, double t2, double t3) {
  const double in[4] = {t0, t1, t2, t3};
  for (int i = 0; i < 4; i++)
    t[i] = static_cast<float>(in[i]);
}

void KvPatch::Init() {
  // Unset corner normals follow dP/du x dP/dv at their corner.
  const int edges[4][2] = {{1, 2}, {3, 0}, {0, 3}, {2, 1}};
  for (int i = 0; i < 4; i++) {
    if (N[i].SqLength() == 0.0)
      Cross(P[edges[i][0]] - P[i], P[edges[i][1]] - P[i], N[i]);
    N[i].Normalize();
  }
  KvVector3 n;
  Cross(P[1] - P[0], P[2] - P[1], n);
  n.Normalize();
  double d = -Dot(n, P[0]);
  planar.reset();
  if (std::fabs(Dot(n, P[3]) + d) >= 1e-12)
    return;
  planar.reset(new float[16]);
  Store(planar.get(), n);
  planar[3] = static_cast<float>(d);
  // Triangle rows by the shared inverse rule: a small patch keeps true
  // parameters, a degenerate one rows of zero.
  KvVector3 a1, a2, b1, b2;
  KvTriangleFrame(P[1] - P[0], P[2] - P[0], n, a1, a2);
  KvTriangleFrame(P[3] - P[2], P[1] - P[2], n, b1, b2);
  Store(planar.get() + 4, a1);
  Store(planar.get() + 7, a2);
  Store(planar.get() + 10, b1);
  Store(planar.get() + 13, b2);
}

void KvPatch::Xform(const KvTransform &transform) {
  if (!viewMove.First(scene))
    return;
  KvNormalMatrix m(&transform);
  for (int i = 0; i < 4; i++) {
    P[i] = transform.Point(P[i]);
    N[i] = m.Apply(N[i]);
  }
  Init();
}

bool KvPatch::IParametrize(const KvVector3 &p, double &u, double &v) const {
  if (!planar)
    return false;
  const float *r = planar.get();
  KvVector3 w = p - P[0];
  u = Dot(Load(r + 4), w);
  v = Dot(Load(r + 7), w);
  if (u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0 && u + v <= 1.0)
    return true;
  w = p - P[2];
  double alpha = Dot(Load(r + 10), w), beta = Dot(Load(r + 13), w);
  u = alpha;
  v = beta;
  if (alpha >= 0.0 && alpha <= 1.0 && beta >= 0.0 && beta <= 1.0 && alpha + beta <= 1.0) {
    u = alpha + beta;
    v = 1.0 - beta;
    return true;
  }
  return false;
}

int KvPatch::Crossings(const KvRay &ray, Crossing out[2], bool counting) const {
  const KvVector3 &o = ray.origin, &dir = ray.direction;
  if (!planar) {
    KvBilinearCrossing found[2];
    int n = KvRayBilinear(o, dir, P[0], P[1], P[2], P[3], found);
    double dd = Dot(dir, dir);
    for (int i = 0; i < n; i++) {
      out[i].u = found[i].u;
      out[i].v = found[i].v;
      out[i].t = found[i].s / dd;
      PParametrize(found[i].u, found[i].v, out[i].point);
    }
    return n;
  }
  if (std::fabs(Dot(Load(planar.get()), dir)) < 1e-8)
    return 0;
  // The two triangles meet along P1 P2; the shared-edge rule hits at least
  // one of them there, and along the patch's own edges at least one of two
  // patches that share them (exactly one when counting).
  KvRayShear shear;
  shear.Set(dir);
  auto meet = [&](const KvVector3 &p0, const KvVector3 &p1, const KvVector3 &p2, double &t,
                  double &u, double &v) {
    return counting ? KvRayTriangleCrossing(shear, o, p0, p1, p2, t, u, v)
                    : KvRayTriangle(shear, o, p0, p1, p2, t, u, v);
  };
  Crossing &c = out[0];
  double a, b;
  if (meet(P[0], P[1], P[2], c.t, a, b)) {
    c.u = a;
    c.v = b;
  } else if (meet(P[2], P[3], P[1], c.t, a, b)) {
    c.u = a + b;
    c.v = 1.0 - b;
  } else {
    return 0;
  }
  c.point = o + dir * c.t;
  return 1;
}

void KvPatch::FillHit(const KvRay &ray, const Crossing &c, KvNode &node) const {
  KvObject *self = const_cast<KvPatch *>(this);
  node.distance = c.t;
  node.origin = ray.origin;
  node.point = node.geometricPoint = c.point;
  NParametrize(c.u, c.v, node.normal);
  // A flat patch names itself so that rays leaving it skip it; a curved one
  // may be met again.
  node.geometricNormal = planar ? Load(planar.get()) : node.normal;
  node.primitive = planar ? self : nullptr;
  node.u = c.u;
  node.v = c.v;
  node.object = self;
  node.material = GetMaterial();
}

unsigned char KvPatch::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  Crossing found[2];
  int count = Crossings(ray, found, false);
  for (int i = 0; i < count; i++)
    if (found[i].t >= tmin && found[i].t <= tmax) {
      FillHit(ray, found[i], node);
      return 1;
    }
  return 0;
}

unsigned char KvPatch::Intersect(const KvRay &ray, KvNodeStack &nodes) {
  Crossing found[2];
  int count = Crossings(ray, found, true);
  for (int i = 0; i < count; i++) {
    nodes.SetSize(nodes.count + 1);
    KvNode &node = nodes[nodes.count - 1];
    node = KvNode();
    FillHit(ray, found[i], node);
  }
  return static_cast<unsigned char>(count);
}

unsigned char KvPatch::IntersectBox(KvVector3 lower, KvVector3 upper) {
  double margin = (upper - lower).Length() / 10.0;
  for (const KvVector3 &corner : P)
    if (InBox(corner, lower, upper, margin))
      return 1;
  if (InBox((P[0] + P[1] + P[2] + P[3]) * 0.25, lower, upper, 0.0))
    return 1;
  for (int k = 0; k < 3; k++) {
    bool below = true, above = true;
    for (const KvVector3 &corner : P) {
      below = below && corner[k] < lower[k];
      above = above && corner[k] > upper[k];
    }
    if (below || above)
      return 0;
  }
  // The patch's edges into the box.
  const int edges[4][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}};
  for (const auto &e : edges) {
    KvVector3 along = P[e[1]] - P[e[0]];
    KvRay ray(P[e[0]], KvVector3(along).Normalize());
    KvVector3 entry;
    if (KvIntersectBox(ray, lower, upper, entry, 0.0) >= 0 &&
        (entry - P[e[0]]).SqLength() < along.SqLength())
      return 1;
  }
  // The box's edges through the patch.
  const double xs[5] = {lower.x, upper.x, upper.x, lower.x, lower.x};
  const double ys[5] = {lower.y, lower.y, upper.y, upper.y, lower.y};
  KvVector3 from[12], to[12];
  for (int j = 0; j < 4; j++) {
    from[j] = KvVector3(xs[j], ys[j], lower.z);
    to[j] = KvVector3(xs[j + 1], ys[j + 1], lower.z);
    from[4 + j] = KvVector3(xs[j], ys[j], upper.z);
    to[4 + j] = KvVector3(xs[j + 1], ys[j + 1], upper.z);
    from[8 + j] = KvVector3(xs[j], ys[j], lower.z);
    to[8 + j] = KvVector3(xs[j], ys[j], upper.z);
  }
  for (int j = 0; j < 12; j++) {
    KvVector3 along = to[j] - from[j];
    double length = along.Length();
    KvNode scratch;
    if (Intersect(KvRay(from[j], KvVector3(along).Normalize()), scratch, -0.1 * length,
                  1.1 * length) &&
        InBox(scratch.point, lower, upper, margin))
      return 1;
  }
  return 0;
}

unsigned char KvPatch::IntersectSphere(KvVector3 center, double radius) {
  KvVector3 c;
  double r;
  BoundingSphere(c, r);
  return (c - center).SqLength() > (radius + r) * (radius + r) ? 0 : 1;
}

void KvPatch::BoundingBox(KvVector3 &lower, KvVector3 &upper) {
  KvPointsBox(P, 4, lower, upper);
  for (int k = 0; k < 3; k++)
    if (upper[k] - lower[k] < 2e-8) {
      lower[k] -= 1e-8;
      upper[k] += 1e-8;
    }
}

void KvPatch::BoundingSphere(KvVector3 &center, double &radius) {
  center = (P[0] + P[1] + P[2] + P[3]) * 0.25;
  double r2 = 0.0;
  for (const KvVector3 &corner : P)
    r2 = std::fmax(r2, (corner - center).SqLength());
  radius = std::sqrt(r2);
}

unsigned char KvPatch::IsContaining(double u, double v) const {
  return u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0 ? 1 : 0;
}

void KvPatch::Parametrize(double u, double v, KvNode &node) const {
  PParametrize(u, v, node.point);
  NParametrize(u, v, node.normal);
  node.geometricPoint = node.point;
  node.geometricNormal = node.normal;
  node.u = u;
  node.v = v;
}

void KvPatch::PParametrize(double u, double v, KvVector3 &point) const {
  point = Bilinear(P, u, v);
}

void KvPatch::NParametrize(double u, double v, KvVector3 &normal) const {
  normal = Bilinear(N, u, v);
}

void KvPatch::dUParametrize(double, double v, KvVector3 &du) const {
  du = (P[1] - P[0]) * (1.0 - v) + (P[3] - P[2]) * v;
}

void KvPatch::dVParametrize(double u, double, KvVector3 &dv) const {
  dv = (P[2] - P[0]) * (1.0 - u) + (P[3] - P[1]) * u;
}

void KvPatch::tUVParametrize(double u, double v, double &so, double &to) const {
  so = Blend(s, u, v);
  to = Blend(t, u, v);
}

void KvPatch::Project(KvCamera &camera, KvObject *owner) const {
  const KvVector2 corners[4] = {KvVector2(0, 0), KvVector2(1, 0), KvVector2(1, 1), KvVector2(0, 1)};
  camera.ProjectSurfacePatch(corners, const_cast<KvPatch *>(this), owner);
}

KvObject *KvPatchFactory::Create(const KvArgList &list) {
  KvObjectArgs args(scene, list, "KvPatchFactory::Create()");
  if (args.Refused())
    return nullptr;
  KvPatch *patch = new KvPatch(scene);
  KvVector3 points[4], normals[4];
  double texture[8] = {0, 0, 1, 0, 0, 1, 1, 1};
  args.Walk([&](const char *name, long i) -> long {
    long next;
    if (KvParameterIs(name, "points")) {
      next = args.ReadVector3s(i, 4, name, points);
      if (next != i + 1)
        patch->SetPoints(points[0], points[1], points[2], points[3]);
    } else if (KvParameterIs(name, "normals")) {
      next = args.ReadVector3s(i, 4, name, normals);
      if (next != i + 1)
        patch->SetNormals(normals[0], normals[1], normals[2], normals[3]);
    } else if (KvParameterIs(name, "texture")) {
      next = args.ReadVector2s(i, 4, name, texture);
      if (next != i + 1)
        patch->SetTexture(texture[0], texture[1], texture[2], texture[3], texture[4], texture[5],
                          texture[6], texture[7]);
    } else {
      next = -1;
    }
    return next;
  });
  return patch;
}

KV_FACTORY_MAKER(KvPatchFactory, KvObjectFactory)
