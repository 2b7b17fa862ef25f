// "box": the factory that builds a boundary of six patch faces, and the box
// primitive KvBox.
#include "objects/primitives/box.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "camera/camera.h"
#include "foundation/parameter_name.h"
#include "objects/geometry.h"
#include "objects/meshes/patch.h"
#include "objects/object_args.h"
#include "objects/primitives/boundary.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/registry.h"

namespace {

// The in-face axes of face f: u runs along the first, v along the second.
const int kFaceAxes[6][2] = {{1, 2}, {1, 2}, {0, 2}, {0, 2}, {0, 1}, {0, 1}};

// The face whose sixth of [0, 1] holds u, and the local s along it.
int FaceOf(double u, double &s) {
  int f = 0;
  while (f < 5 && u >= (f + 1) / 6.0)
    f++;
  s = 6.0 * (u - f / 6.0);
  return f;
}

KvVector3 FaceNormal(int f) {
  KvVector3 n;
  n[f / 2] = f % 2 ? 1.0 : -1.0;
  return n;
}

}  // namespace

KvBox::KvBox(KvScene *scene) : KvObject(scene) {}

void KvBox::SetPosition(const KvVector3 &a, const KvVector3 &b) {
  minimum = a;
  maximum = b;
  for (int k = 0; k < 3; k++) {
    if (minimum[k] > maximum[k]) {
      double swap = minimum[k];
      minimum[k] = maximum[k];
      maximum[k] = swap;
    }
    size[k] = maximum[k] - minimum[k];
    // A flat axis gives its faces parameter 0 across it, not a NaN.
    inverseSize[k] = size[k] != 0.0 ? 1.0 / size[k] : 0.0;
  }
}

void KvBox::FaceUV(int f, const KvVector3 &p, double &u, double &v) const {
  int a = kFaceAxes[f][0], b = kFaceAxes[f][1];
  u = f / 6.0 + ((p[a] - minimum[a]) * inverseSize[a]) / 6.0;
  v = (p[b] - minimum[b]) * inverseSize[b];
}

void KvBox::FillHit(const KvRay &ray, int f, const KvVector3 &p, KvNode &node) const {
  node.point = node.geometricPoint = KvMapPoint(GetLCS(), p);
  node.normal = node.geometricNormal = KvCarryNormal(GetLCS(), GetILCS(), FaceNormal(f));
  double dd = Dot(ray.direction, ray.direction);
  node.distance = Dot(node.point - ray.origin, ray.direction) / (dd > 0.0 ? dd : 1.0);
  node.origin = ray.origin;
  node.object = const_cast<KvBox *>(this);
  node.material = GetMaterial();
  FaceUV(f, p, node.u, node.v);
}

unsigned char KvBox::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  KvVector3 o = KvMapPoint(GetILCS(), ray.origin);
  KvVector3 d = KvMapDirection(GetILCS(), ray.direction);
  double dd = Dot(d, d);
  double nearest = tmin * tmin * dd, best = tmax * tmax * dd;
  bool inside = true;
  for (int k = 0; k < 3; k++)
    inside = inside && minimum[k] <= o[k] && o[k] <= maximum[k];
  int face = -1;
  KvVector3 hit;
  for (int k = 0; k < 3 && !(inside && face >= 0); k++) {
    if (std::fabs(d[k]) <= 1e-8)
      continue;
    for (int side = 0; side < 2; side++) {
      double plane = side ? maximum[k] : minimum[k];
      if ((plane - o[k]) * d[k] <= 0.0)
        continue;
      double t = (plane - o[k]) / d[k];
      KvVector3 p = o + d * t;
      p[k] = plane;
      int a = (k + 1) % 3, b = (k + 2) % 3;
      if (p[a] < minimum[a] || p[a] > maximum[a] || p[b] < minimum[b] || p[b] > maximum[b])
        continue;
      double d2 = (p - o).SqLength();
      if (!(nearest < d2 && d2 < best))
        continue;
      best = d2;
      face = 2 * k + side;
      hit = p;
      if (inside)
        break;
    }
  }
  if (face < 0)
    return 0;
  FillHit(ray, face, hit, node);
  return 1;
}

unsigned char KvBox::Intersect(const KvRay &ray, KvNodeStack &nodes) {
  KvVector3 o = KvMapPoint(GetILCS(), ray.origin);
  KvVector3 d = KvMapDirection(GetILCS(), ray.direction);
  // The line's entry and exit by slabs: through an edge or a corner the two
  // crossings stay distinct faces, never one point kept twice.
  double enter = -HUGE_VAL, leave = HUGE_VAL;
  int enterFace = -1, leaveFace = -1;
  for (int k = 0; k < 3; k++) {
    if (std::fabs(d[k]) <= 1e-8) {
      if (o[k] < minimum[k] || o[k] > maximum[k])
        return 0;
      continue;
    }
    double t0 = (minimum[k] - o[k]) / d[k], t1 = (maximum[k] - o[k]) / d[k];
    int f0 = 2 * k, f1 = 2 * k + 1;
    if (t1 < t0) {
      std::swap(t0, t1);
      std::swap(f0, f1);
    }
    if (t0 > enter) {
      enter = t0;
      enterFace = f0;
    }
    if (t1 < leave) {
      leave = t1;
      leaveFace = f1;
    }
  }
  if (enterFace < 0 || enter > leave)
    return 0;
  const double ts[2] = {enter, leave};
  const int faces[2] = {enterFace, leaveFace};
  for (int i = 0; i < 2; i++) {
    KvVector3 p = o + d * ts[i];
    int k = faces[i] / 2;
    p[k] = faces[i] % 2 ? maximum[k] : minimum[k];
    nodes.SetSize(nodes.count + 1);
    KvNode &node = nodes[nodes.count - 1];
    node = KvNode();
    FillHit(ray, faces[i], p, node);
  }
  return 2;
}

void KvBox::BoundingBox(KvVector3 &lower, KvVector3 &upper) {
  KvTransformedBox(GetLCS(), minimum, maximum, lower, upper);
}

void KvBox::BoundingSphere(KvVector3 &center, double &radius) {
  KvTransformedBoxSphere(GetLCS(), minimum, maximum, center, radius);
}

unsigned char KvBox::IntersectBox(KvVector3 lower, KvVector3 upper) {
  KvVector3 own0, own1;
  BoundingBox(own0, own1);
  for (int k = 0; k < 3; k++)
    if (own1[k] < lower[k] || own0[k] > upper[k])
      return 0;
  return 1;
}

unsigned char KvBox::IntersectSphere(KvVector3 center, double radius) {
  KvVector3 own0, own1;
  BoundingBox(own0, own1);
  return radius * radius >= KvBoxDistance2(center, own0, own1) ? 1 : 0;
}

unsigned char KvBox::IsContaining(const KvVector3 &point) const {
  KvVector3 p = KvMapPoint(GetILCS(), point);
  bool inner = true;
  for (int k = 0; k < 3; k++) {
    if (p[k] < minimum[k] - 1e-6 || p[k] > maximum[k] + 1e-6)
      return 0;
    inner = inner && p[k] >= minimum[k] + 1e-6 && p[k] <= maximum[k] - 1e-6;
  }
  return inner ? 1 : 2;
}

unsigned char KvBox::IsContaining(double u, double v) const {
  return u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0 ? 1 : 0;
}

void KvBox::Parametrize(double u, double v, KvNode &node) const {
  PParametrize(u, v, node.point);
  NParametrize(u, v, node.normal);
  node.geometricPoint = node.point;
  node.geometricNormal = node.normal;
  node.u = u;
  node.v = v;
}

void KvBox::PParametrize(double u, double v, KvVector3 &point) const {
  double s;
  int f = FaceOf(u, s);
  int k = f / 2, a = kFaceAxes[f][0], b = kFaceAxes[f][1];
  KvVector3 p;
  p[k] = f % 2 ? maximum[k] : minimum[k];
  p[a] = minimum[a] + s * size[a];
  p[b] = minimum[b] + v * size[b];
  point = KvMapPoint(GetLCS(), p);
}

void KvBox::NParametrize(double u, double, KvVector3 &normal) const {
  double s;
  normal = KvCarryNormal(GetLCS(), GetILCS(), FaceNormal(FaceOf(u, s)));
}

void KvBox::tUVParametrize(double u, double v, double &s, double &t) const {
  FaceOf(u, s);
  t = v;
}

void KvBox::Project(KvCamera &camera, KvObject *owner) const {
  for (int f = 0; f < 6; f++) {
    double u0 = f / 6.0 + 1e-8, u1 = (f + 1) / 6.0 - 1e-8;
    const KvVector2 corners[4] = {KvVector2(u0, 0), KvVector2(u1, 0), KvVector2(u1, 1),
                                  KvVector2(u0, 1)};
    camera.ProjectSurfacePatch(corners, const_cast<KvBox *>(this), owner);
  }
}

KvObject *KvBoxFactory::Create(const KvArgList &list) {
  KvObjectArgs args(scene, list, "KvBoxFactory::Create()");
  if (args.Refused())
    return nullptr;
  KvVector3 a, b;
  args.Walk([&](const char *name, long i) -> long {
    if (!KvParameterIs(name, "position"))
      return -1;
    if (!args.AllOfKind(i + 1, 2, KV_ARG_VECTOR3)) {
      args.Report("wrong types for \"position\" parameter");
      return i + 1;
    }
    a = args.Get(i + 1).GetVector3();
    b = args.Get(i + 2).GetVector3();
    return i + 3;
  });
  // Corner c takes x from b when bit 0 of c is set, y by bit 1, z by bit 2.
  KvVector3 c[8];
  for (int k = 0; k < 8; k++)
    c[k] = KvVector3(k & 1 ? b.x : a.x, k & 2 ? b.y : a.y, k & 4 ? b.z : a.z);
  // Faces in order: z = a.z, z = b.z, y = a.y, y = b.y, x = a.x, x = b.x,
  // each turned so that (P1 - P0) x (P2 - P0) points away from the box
  // (away from the other face across the same axis).
  const int natural[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 4, 5},
                             {2, 3, 6, 7}, {0, 2, 4, 6}, {1, 3, 5, 7}};
  KvBoundary *boundary = new KvBoundary(scene);
  for (int f = 0; f < 6; f++) {
    const int *q = natural[f];
    KvVector3 normal;
    Cross(c[q[1]] - c[q[0]], c[q[2]] - c[q[0]], normal);
    int axis = 2 - f / 2;
    bool outward = f % 2 ? normal[axis] > 0.0 : normal[axis] < 0.0;
    KvPatch *face = new KvPatch(scene);
    if (outward)
      face->SetPoints(c[q[0]], c[q[1]], c[q[2]], c[q[3]]);
    else
      face->SetPoints(c[q[1]], c[q[0]], c[q[3]], c[q[2]]);
    boundary->AddObject(face);
  }
  return boundary;
}

KV_FACTORY_MAKER(KvBoxFactory, KvObjectFactory)
