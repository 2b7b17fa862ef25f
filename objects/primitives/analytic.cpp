// The scheme shared by the analytic primitives.
#include "objects/primitives/analytic.h"

#include "camera/camera.h"
#include "objects/object_args.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"

void KvPrimitiveSurface::SetRegion(double umin, double vmin, double umax, double vmax) {
  region[0] = static_cast<float>(umin);
  region[1] = static_cast<float>(vmin);
  region[2] = static_cast<float>(umax);
  region[3] = static_cast<float>(vmax);
}

void KvPrimitiveSurface::SetTexture(const double st[8]) {
  for (int i = 0; i < 4; i++) {
    s[i] = static_cast<float>(st[2 * i]);
    t[i] = static_cast<float>(st[2 * i + 1]);
  }
}

void KvPrimitiveSurface::Map(double u, double v, double &so, double &to) const {
  double a = s[0] + u * (s[1] - s[0]), b = s[2] + u * (s[3] - s[2]);
  so = a + v * (b - a);
  a = t[0] + u * (t[1] - t[0]);
  b = t[2] + u * (t[3] - t[2]);
  to = a + v * (b - a);
}

void KvFillPrimitiveHit(const KvObject &object, const KvRay &ray, KvNode &node,
                        const KvVector3 &point, const KvVector3 &normal, double t, double u,
                        double v) {
  KvFillWorldHit(object, ray, node, KvMapPoint(object.GetLCS(), point),
                 KvCarryNormal(object.GetLCS(), object.GetILCS(), normal), t, u, v);
}

void KvAppendPrimitiveHit(const KvObject &object, const KvRay &ray, KvNodeStack &nodes,
                          const KvVector3 &point, const KvVector3 &normal, double t, double u,
                          double v) {
  nodes.SetSize(nodes.count + 1);
  KvNode &node = nodes[nodes.count - 1];
  node = KvNode();
  KvFillPrimitiveHit(object, ray, node, point, normal, t, u, v);
}

unsigned char KvPrimitiveIntersectBox(KvObject &object, const KvVector3 &min,
                                      const KvVector3 &max) {
  KvVector3 lo, hi;
  object.BoundingBox(lo, hi);
  for (int a = 0; a < 3; a++) {
    double top = hi[a] < max[a] ? hi[a] : max[a];
    double bottom = lo[a] > min[a] ? lo[a] : min[a];
    if (top < bottom)
      return 0;
  }
  KvVector3 c;
  double r;
  object.BoundingSphere(c, r);
  return KvBoxDistance2(c, min, max) > r * r ? 0 : 1;
}

unsigned char KvPrimitiveIntersectSphere(KvObject &object, const KvVector3 &center, double radius) {
  KvVector3 lo, hi;
  object.BoundingBox(lo, hi);
  if (KvBoxDistance2(center, lo, hi) > radius * radius)
    return 0;
  KvVector3 c;
  double r;
  object.BoundingSphere(c, r);
  return (c - center).SqLength() > (radius + r) * (radius + r) ? 0 : 1;
}

void KvPrimitiveProject(const KvObject &surface, double u0, double v0, double u1, double v1,
                        KvCamera &camera, KvObject *owner) {
  double du = ((u1 - u0) - 1e-8) / 10.0;
  double dv = ((v1 - v0) - 1e-8) / 5.0;
  // A region narrower than the margin sends nothing.
  if (!(du > 0.0) || !(dv > 0.0))
    return;
  KvObject *self = const_cast<KvObject *>(&surface);
  for (double u = u0; u < u1 - du; u += du)
    for (double v = v0; v < v1 - dv; v += dv) {
      KvVector2 corners[4] = {KvVector2(u, v), KvVector2(u + du, v), KvVector2(u + du, v + dv),
                              KvVector2(u, v + dv)};
      camera.ProjectSurfacePatch(corners, self, owner);
    }
}

long KvReadPrimitiveRegion(const KvObjectArgs &args, long i, KvPrimitiveSurface &surface) {
  double r[4] = {surface.region[0], surface.region[1], surface.region[2], surface.region[3]};
  long next = args.ReadVector2s(i, 2, "region", r);
  if (next != i + 1)
    surface.SetRegion(r[0], r[1], r[2], r[3]);
  return next;
}

long KvReadAngleRegion(const KvObjectArgs &args, long i, KvPrimitiveSurface &surface) {
  long n = args.Size();
  if (i + 1 < n && args.Kind(i + 1) == KV_ARG_VECTOR2) {
    KvVector2 u = args.Get(i + 1).GetVector2();
    surface.SetRegion(u.x, 0.0, u.y, surface.vmax());
    return i + 2;
  }
  if (args.AllOfKind(i + 1, 2, KV_ARG_FLOAT)) {
    surface.SetRegion(args.Get(i + 1).GetFloat(), 0.0, args.Get(i + 2).GetFloat(), surface.vmax());
    return i + 3;
  }
  args.ReportType("region");
  return i + 1;
}

long KvReadConeRegion(const KvObjectArgs &args, long i, KvPrimitiveSurface &surface) {
  long n = args.Size();
  if (i + 2 < n) {
    long first = args.Kind(i + 1), second = args.Kind(i + 2);
    if ((first == KV_ARG_VECTOR2 && second == KV_ARG_FLOAT) ||
        (first == KV_ARG_FLOAT && second == KV_ARG_VECTOR2)) {
      long at = first == KV_ARG_VECTOR2 ? i + 1 : i + 2;
      KvVector2 u = args.Get(at).GetVector2();
      double vmax = args.Get(first == KV_ARG_FLOAT ? i + 1 : i + 2).GetFloat();
      surface.SetRegion(u.x, 0.0, u.y, vmax);
      return i + 3;
    }
  }
  if (args.AllOfKind(i + 1, 3, KV_ARG_FLOAT)) {
    surface.SetRegion(args.Get(i + 1).GetFloat(), 0.0, args.Get(i + 2).GetFloat(),
                      args.Get(i + 3).GetFloat());
    return i + 4;
  }
  args.ReportType("region");
  return i + 1;
}

long KvReadPrimitiveTexture(const KvObjectArgs &args, long i, KvPrimitiveSurface &surface) {
  double st[8];
  for (int k = 0; k < 4; k++) {
    st[2 * k] = surface.s[k];
    st[2 * k + 1] = surface.t[k];
  }
  long next = args.ReadVector2s(i, 4, "texture", st);
  if (next != i + 1)
    surface.SetTexture(st);
  return next;
}
