// "triangle": the queries every flat triangle shares (all-hits test, bounds,
// overlap tests, parametrisation, projection), the triangle's own plane
// preparation and nearest-hit test, the packed corner normals, and the
// factory.
#include "objects/meshes/triangle.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "camera/camera.h"
#include "foundation/parameter_name.h"
#include "foundation/random.h"
#include "foundation/ray_triangle.h"
#include "objects/geometry.h"
#include "objects/object_args.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/registry.h"

void KvRVector::Pack(const KvVector3 &n) {
  double sq = n.SqLength();
  if (sq == 0.0) {
    set = 0;
    a = b = 0;
    return;
  }
  KvVector3 unit = sq == 1.0 ? n : n * (1.0 / std::sqrt(sq));
  KvEncodeDirection(unit, a, b);
  set = 1;
}

KvVector3 KvRVector::Unpack() const {
  if (!set)
    return KvVector3();
  KvRVectorInit();
  return KvDecodeDirection(a, b);
}

void KvTriangleBoundingBox(const KvVector3 p[3], KvVector3 &min, KvVector3 &max) {
  KvPointsBox(p, 3, min, max);
  for (int k = 0; k < 3; k++)
    if (max[k] - min[k] < 2e-8) {
      min[k] -= 1e-8;
      max[k] += 1e-8;
    }
}

void KvTriangleBoundingSphere(const KvVector3 p[3], KvVector3 &center, double &radius) {
  KvPointsSphere(p, 3, center, radius);
}

unsigned char KvTriangleIntersectBox(const KvVector3 p[3], const KvVector3 &n, double d,
                                     const KvVector3 &min, const KvVector3 &max) {
  KvVector3 diag = max - min;
  double g = diag.Length() / 10.0;
  for (int i = 0; i < 3; i++) {
    bool inside = true;
    for (int k = 0; k < 3 && inside; k++)
      inside = min[k] - g <= p[i][k] && p[i][k] <= max[k] + g;
    if (inside)
      return 1;
  }
  KvVector3 c = (p[0] + p[1] + p[2]) * 0.3333333333333333;
  if (KvBoxDistance2(c, min, max) == 0.0)
    return 1;
  for (int k = 0; k < 3; k++) {
    if (p[0][k] < min[k] && p[1][k] < min[k] && p[2][k] < min[k])
      return 0;
    if (p[0][k] > max[k] && p[1][k] > max[k] && p[2][k] > max[k])
      return 0;
  }
  return KvPlaneWithin(n, d, (min + max) * 0.5, diag.Length() * 0.5) ? 1 : 0;
}

void KvTriangleFrame(const KvVector3 &e1, const KvVector3 &e2, const KvVector3 &n, KvVector3 &rowA,
                     KvVector3 &rowB) {
  Cross(e2, n, rowA);
  Cross(n, e1, rowB);
  double det = Dot(e1, rowA);
  // The frame's columns e1, e2, n; singular by the scale-relative rule of
  // KvTransformIsSingular on its linear part (the frame is affine).
  const double rows[3][3] = {{e1.x, e2.x, n.x}, {e1.y, e2.y, n.y}, {e1.z, e2.z, n.z}};
  const bool singular = KvRowsAreSingular(rows[0], 3, 3, det);
  if (!singular) {
    rowA *= 1.0 / det;
    rowB *= 1.0 / det;
  }
}

namespace {
void Store(float out[3], const KvVector3 &v) {
  out[0] = static_cast<float>(v.x);
  out[1] = static_cast<float>(v.y);
  out[2] = static_cast<float>(v.z);
}
}  // namespace

void KvFlatTriangle::FillHit(const KvRay &ray, KvNode &node, double t, const KvVector3 &x, double u,
                             double v) {
  node.distance = t;
  node.origin = ray.origin;
  node.point = x;
  node.geometricPoint = x;
  node.geometricNormal = PlaneNormal();
  node.u = u;
  node.v = v;
  node.object = this;
  node.primitive = static_cast<KvObject *>(this);
  node.material = HitMaterial();
}

bool KvFlatTriangle::Meet(const KvRay &ray, double &t, double &u, double &v) const {
  // Rays all but parallel to the plane miss, as they always have.
  if (std::fabs(Dot(PlaneNormal(), ray.direction)) < 1e-8)
    return false;
  return KvRayTriangleCrossing(ray.origin - Anchor(), ray.direction, Place(0), Place(1), Place(2),
                               t, u, v);
}

unsigned char KvFlatTriangle::Intersect(const KvRay &ray, KvNodeStack &nodes) {
  double t, u, v;
  if (!Meet(ray, t, u, v))
    return 0;
  KvVector3 x = ray.origin + ray.direction * t;
  nodes.SetSize(nodes.count + 1);
  KvNode &node = nodes[nodes.count - 1];
  node = KvNode();
  FillHit(ray, node, t, x, u, v);
  return 1;
}

unsigned char KvFlatTriangle::IntersectBox(KvVector3 lower, KvVector3 upper) {
  const KvVector3 p[3] = {Corner(0), Corner(1), Corner(2)};
  return KvTriangleIntersectBox(p, PlaneNormal(), PlaneOffset(), lower, upper);
}

unsigned char KvFlatTriangle::IntersectSphere(KvVector3 center, double radius) {
  KvVector3 q;
  double r;
  BoundingSphere(q, r);
  if ((radius + r) * (radius + r) < (q - center).SqLength())
    return 0;
  return KvPlaneWithin(PlaneNormal(), PlaneOffset(), center, radius) ? 1 : 0;
}

void KvFlatTriangle::BoundingBox(KvVector3 &lower, KvVector3 &upper) {
  const KvVector3 p[3] = {Corner(0), Corner(1), Corner(2)};
  KvTriangleBoundingBox(p, lower, upper);
}

void KvFlatTriangle::BoundingSphere(KvVector3 &center, double &radius) {
  const KvVector3 p[3] = {Corner(0), Corner(1), Corner(2)};
  KvTriangleBoundingSphere(p, center, radius);
}

unsigned char KvFlatTriangle::IsContaining(double u, double v) const {
  return KvInTriangle(u, v) ? 1 : 0;
}

void KvFlatTriangle::Parametrize(double u, double v, KvNode &node) const {
  PParametrize(u, v, node.point);
  NParametrize(u, v, node.normal);
  node.geometricPoint = node.point;
  node.geometricNormal = node.normal;
  node.u = u;
  node.v = v;
}

void KvFlatTriangle::NParametrize(double u, double v, KvVector3 &normal) const {
  KvVector3 n0 = VertexNormal(0), n1 = VertexNormal(1), n2 = VertexNormal(2);
  normal = n0 + (n1 - n0) * u + (n2 - n0) * v;
}

void KvFlatTriangle::dUParametrize(double, double, KvVector3 &du) const {
  du = Place(1) - Place(0);
}

void KvFlatTriangle::dVParametrize(double, double, KvVector3 &dv) const {
  dv = Place(2) - Place(0);
}

void KvFlatTriangle::Project(KvCamera &camera, KvObject *owner) const {
  static const double uv[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  KvNode corners[3];
  for (int i = 0; i < 3; i++) {
    corners[i].object = const_cast<KvFlatTriangle *>(this);
    corners[i].material = GetMaterial();
    corners[i].point = corners[i].geometricPoint = Corner(i);
    corners[i].normal = VertexNormal(i);
    corners[i].geometricNormal = PlaneNormal();
    corners[i].u = uv[i][0];
    corners[i].v = uv[i][1];
  }
  camera.ProjectTriangle(corners, owner);
}

KvTriangle::KvTriangle(KvScene *scene) : KvFlatTriangle(scene) {}

void KvTriangle::SetPoints(const KvVector3 &p0, const KvVector3 &p1, const KvVector3 &p2) {
  const KvVector3 world[3] = {KvMapPoint(GetLCS(), p0), KvMapPoint(GetLCS(), p1),
                              KvMapPoint(GetLCS(), p2)};
  PlaceCorners(world);
  Init();
}

void KvTriangle::PlaceCorners(const KvVector3 world[3]) {
  KvVector3 lo, hi;
  KvPointsBox(world, 3, lo, hi);
  const KvVector3 a = KvFarAnchor(lo, hi);
  anchor[0] = a.x;
  anchor[1] = a.y;
  anchor[2] = a.z;
  for (int i = 0; i < 3; i++)
    KvPlaceRelative(P[i], world[i], a);
}

double KvTriangle::PlaneOffset() const { return d - Dot(PlaneNormal(), Anchor()); }

void KvTriangle::SetNormals(const KvVector3 &n0, const KvVector3 &n1, const KvVector3 &n2) {
  KvNormalMatrix m(GetLCS());
  const KvVector3 *given[3] = {&n0, &n1, &n2};
  for (int i = 0; i < 3; i++)
    normals[i].Pack(m.Apply(*given[i]).Normalize());
}

void KvTriangle::SetTexture(double s0, double t0, double s1, double t1, double s2, double t2) {
  SettU(s0, s1, s2);
  SettV(t0, t1, t2);
}

void KvTriangle::SettU(double s0, double s1, double s2) {
  s[0] = static_cast<float>(s0);
  s[1] = static_cast<float>(s1);
  s[2] = static_cast<float>(s2);
}

void KvTriangle::SettV(double t0, double t1, double t2) {
  t[0] = static_cast<float>(t0);
  t[1] = static_cast<float>(t1);
  t[2] = static_cast<float>(t2);
}

bool KvTriangle::IParametrize(const KvVector3 &p, double &u, double &v) const {
  // The frame's rows, worked out here rather than kept with every triangle.
  const KvVector3 p0 = Place(0), n = PlaneNormal();
  KvVector3 rowA, rowB;
  KvTriangleFrame(Place(1) - p0, Place(2) - p0, n, rowA, rowB);
  float A[3], B[3];
  Store(A, rowA);
  Store(B, rowB);
  float w[3] = {static_cast<float>(p.x - anchor[0]) - P[0][0],
                static_cast<float>(p.y - anchor[1]) - P[0][1],
                static_cast<float>(p.z - anchor[2]) - P[0][2]};
  u = A[0] * w[0] + A[1] * w[1] + A[2] * w[2];
  v = B[0] * w[0] + B[1] * w[1] + B[2] * w[2];
  return KvInTriangle(u, v);
}

void KvTriangle::Init() {
  KvVector3 p0 = Place(0), p1 = Place(1), p2 = Place(2);
  KvVector3 n;
  Cross(p1 - p0, p2 - p1, n);
  n.Normalize();
  Store(N, n);
  n = FaceNormal();
  d = static_cast<float>(-Dot(n, p0));
  // Corner normals: unset ones take the face normal, all face its side.
  for (KvRVector &corner : normals) {
    KvVector3 c = corner.set ? corner.Unpack() : n;
    if (Dot(c, n) < 0.0)
      c = -c;
    corner.Pack(c);
  }
}

void KvTriangle::Xform(const KvTransform &transform) {
  if (!viewMove.First(scene))
    return;
  const KvVector3 world[3] = {transform.Point(Corner(0)), transform.Point(Corner(1)),
                              transform.Point(Corner(2))};
  PlaceCorners(world);
  KvNormalMatrix m(&transform);
  for (KvRVector &corner : normals)
    corner.Pack(m.Apply(corner.Unpack()).Normalize());
  Init();
}

namespace {

// The shear of the last direction a triangle met: a ray meets the triangles
// of a scene one after another (the two of a floor, the twelve of a box),
// each with the same direction.  (The renderer is single-threaded.)
struct LastShear {
  uint64_t bits[3];
  KvRayShear shear;
  LastShear() {
    const KvVector3 d(0.0, 0.0, 1.0);
    std::memcpy(bits, &d, sizeof bits);
    shear.Set(d);
  }
  const KvRayShear &Of(const KvVector3 &d) {
    uint64_t b[3];
    std::memcpy(b, &d, sizeof b);
    if ((b[0] ^ bits[0]) | (b[1] ^ bits[1]) | (b[2] ^ bits[2])) {
      shear.Set(d);
      std::memcpy(bits, b, sizeof bits);
    }
    return shear;
  }
};
LastShear lastShear;

}  // namespace

unsigned char KvTriangle::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  // Meet's own steps, on this final class's corners and plane directly; the
  // corner test first (both only reject, and most candidates fail it).
  const KvRayShear &shear = lastShear.Of(ray.direction);
  double dist, u, v;
  const KvVector3 origin(ray.origin.x - anchor[0], ray.origin.y - anchor[1],
                         ray.origin.z - anchor[2]);
  if (!KvRayTriangle(shear, origin, P[0], P[1], P[2], dist, u, v) ||
      std::fabs(Dot(PlaneNormal(), ray.direction)) < 1e-8 || dist < tmin || dist > tmax)
    return 0;
  FillHit(ray, node, dist, ray.origin + ray.direction * dist, u, v);
  return 1;
}

void KvTriangle::PParametrize(double u, double v, KvVector3 &point) const {
  float fu = static_cast<float>(u), fv = static_cast<float>(v);
  float out[3];
  for (int k = 0; k < 3; k++)
    out[k] = P[0][k] + fu * (P[1][k] - P[0][k]) + fv * (P[2][k] - P[0][k]);
  point = KvPlaceWorld(out, Anchor());
}

void KvTriangle::NParametrize(double u, double v, KvVector3 &normal) const {
  KvVector3 n0 = normals[0].Unpack(), n1 = normals[1].Unpack(), n2 = normals[2].Unpack();
  normal = n0 + (n1 - n0) * u + (n2 - n0) * v;
}

void KvTriangle::tUVParametrize(double u, double v, double &so, double &to) const {
  so = s[0] + u * (s[1] - s[0]) + v * (s[2] - s[0]);
  to = t[0] + u * (t[1] - t[0]) + v * (t[2] - t[0]);
}

namespace {

enum TriangleKey { kPoints, kNormals, kTexture, kArrays, kNone };

const char *const kKeyNames[] = {"points", "normals", "texture", "arrays"};

// The first three elements of a vector3-array entry; a shorter array leaves
// the rest of out as it was.
void TakeThree(const KvArgType &entry, KvVector3 out[3]) {
  const KvVector3 *values = entry.GetVector3Array();
  for (long j = 0; j < 3 && j < entry.GetArraySize(); j++)
    out[j] = values[j];
}

// One array entry of "arrays": a vector3-array (or, for the texture, a
// vector2-array) of three; false after a type report.  A list that ends
// first is reported once, through `ended`.
bool ReadArraysEntry(const KvObjectArgs &args, long j, long kind, const char *parameter,
                     bool &ended) {
  if (j >= args.Size()) {
    if (!ended)
      args.Report("wrong type for \"arrays\" parameter");
    ended = true;
    return false;
  }
  const KvArgType &entry = args.Get(j);
  if (entry.type != kind) {
    args.Report("wrong type for \"arrays\" parameter");
    return false;
  }
  if (entry.GetArraySize() != 3)
    args.ReportArraySize(parameter);
  return true;
}

}  // namespace

KvObject *KvTriangleFactory::Create(const KvArgList &list) {
  KvObjectArgs args(scene, list, "KvTriangleFactory::Create()");
  if (args.Refused())
    return nullptr;
  KvTriangle *triangle = new KvTriangle(scene);
  KvVector3 points[3], normals[3];
  double texture[6] = {0, 0, 1, 0, 0, 1};
  long i = 0, n = args.Size();
  while (i < n) {
    const KvArgType &keyEntry = args.Get(i);
    TriangleKey key = kNone;
    if (keyEntry.type == KV_ARG_STRING) {
      const char *name = keyEntry.GetString();
      if (!name)
        name = "";
      for (int k = 0; k < 4; k++)
        if (KvParameterIs(name, kKeyNames[k]))
          key = static_cast<TriangleKey>(k);
      if (key == kNone)
        args.ReportUnknown(name);
    } else if (keyEntry.type == KV_ARG_INT) {
      long id = keyEntry.GetInt();
      if (id >= 0 && id <= 3)
        key = static_cast<TriangleKey>(id);
      else
        args.Report(KvFormatMessage("unknown parameter %ld\n", id));
    } else {
      args.Report("wrong type for parameter id");
    }
    if (key == kNone) {
      i += 1;
      continue;
    }
    if (key == kPoints || key == kNormals) {
      KvVector3 *values = key == kPoints ? points : normals;
      long next = args.ReadVector3s(i, 3, kKeyNames[key], values);
      if (next != i + 1) {
        if (key == kPoints)
          triangle->SetPoints(values[0], values[1], values[2]);
        else
          triangle->SetNormals(values[0], values[1], values[2]);
      }
      i = next;
    } else if (key == kTexture) {
      long next = args.ReadVector2s(i, 3, "texture", texture);
      if (next != i + 1)
        triangle->SetTexture(texture[0], texture[1], texture[2], texture[3], texture[4],
                             texture[5]);
      i = next;
    } else {
      long j = i + 1;
      bool ended = false;
      if (ReadArraysEntry(args, j, KV_ARG_VECTOR3_ARRAY, "points", ended)) {
        TakeThree(args.Get(j), points);
        triangle->SetPoints(points[0], points[1], points[2]);
        j++;
      }
      if (ReadArraysEntry(args, j, KV_ARG_VECTOR3_ARRAY, "normals", ended)) {
        TakeThree(args.Get(j), normals);
        triangle->SetNormals(normals[0], normals[1], normals[2]);
        j++;
      }
      if (ReadArraysEntry(args, j, KV_ARG_VECTOR2_ARRAY, "texture", ended)) {
        const KvVector2 *v = args.Get(j).GetVector2Array();
        for (long k = 0; k < 3 && k < args.Get(j).GetArraySize(); k++) {
          texture[2 * k] = v[k].x;
          texture[2 * k + 1] = v[k].y;
        }
        triangle->SetTexture(texture[0], texture[1], texture[2], texture[3], texture[4],
                             texture[5]);
        j++;
      }
      i = j;
    }
  }
  return triangle;
}

KV_FACTORY_MAKER(KvTriangleFactory, KvObjectFactory)
