// KvMeshTriangle: corners, normals and texture vertices read from the mesh's
// arrays, the plane, and the miss-cached nearest-hit test.
#include "objects/meshes/mesh_triangle.h"

#include <cmath>
#include <cstddef>

#include "camera/camera.h"
#include "objects/meshes/mesh.h"
#include "objects/meshes/triangle.h"
#include "foundation/ray_triangle.h"
#include "scene/node.h"
#include "scene/ray.h"

KvMeshTriangle::KvMeshTriangle(KvScene *scene_, KvMesh *mesh_)
    : KvFlatTriangle(nullptr), mesh(mesh_) {
  scene = scene_;
}

void KvMeshTriangle::SetPoints(long i0, long i1, long i2) {
  pointIndex[0] = i0;
  pointIndex[1] = i1;
  pointIndex[2] = i2;
}

void KvMeshTriangle::SetNormals(long i0, long i1, long i2) {
  normalIndex[0] = i0;
  normalIndex[1] = i1;
  normalIndex[2] = i2;
}

void KvMeshTriangle::SetTextures(long i0, long i1, long i2) {
  textureIndex[0] = i0;
  textureIndex[1] = i1;
  textureIndex[2] = i2;
}

KvVector3 KvMeshTriangle::Corner(int i) const {
  KvVector3 p;
  mesh->GetPoint(pointIndex[i], p);
  return p;
}

KvVector3 KvMeshTriangle::VertexNormal(int i) const {
  KvVector3 n;
  mesh->GetNormal(normalIndex[i], n);
  return n;
}

KvMaterial *KvMeshTriangle::HitMaterial() const { return mesh->GetMaterial(); }

void KvMeshTriangle::Init() {
  KvVector3 p0 = Place(0), p1 = Place(1), p2 = Place(2);
  KvVector3 normal;
  Cross(p1 - p0, p2 - p1, normal);
  normal.Normalize();
  n[0] = static_cast<float>(normal.x);
  n[1] = static_cast<float>(normal.y);
  n[2] = static_cast<float>(normal.z);
  KvVector3 stored = PlaneNormal();
  d = static_cast<float>(-Dot(stored, p0));
  KvVector3 rowU, rowV;
  KvTriangleFrame(p1 - p0, p2 - p0, stored, rowU, rowV);
  for (int k = 0; k < 3; k++) {
    inverse[k] = static_cast<float>(rowU[k]);
    inverse[3 + k] = static_cast<float>(rowV[k]);
  }
  for (int k = 0; k < 3; k++) {
    const float *f = mesh->points + 3 * pointIndex[k];
    for (int a = 0; a < 3; a++)
      corners[3 * k + a] = f[a];
  }
  // The plane may have moved: a cached miss no longer holds.
  mesh->misses.Clear(slot);
}

// What KvFlatTriangle's own forms compute, with the corners and the plane
// read here instead of through the virtual calls.
unsigned char KvMeshTriangle::IntersectBox(KvVector3 lower, KvVector3 upper) {
  const KvVector3 p[3] = {Corner(0), Corner(1), Corner(2)};
  // A corner within the box is within it widened by a tenth of its
  // diagonal, where the test's answer is 1; the widening is a number
  // whenever the box's sides are finite (the build's cells mostly hold a
  // corner of the triangles they meet, and the widening's root and division
  // are then not waited for).
  if (std::isfinite(upper.x - lower.x) && std::isfinite(upper.y - lower.y) &&
      std::isfinite(upper.z - lower.z))
    for (int i = 0; i < 3; i++)
      if (lower.x <= p[i].x && p[i].x <= upper.x && lower.y <= p[i].y && p[i].y <= upper.y &&
          lower.z <= p[i].z && p[i].z <= upper.z)
        return 1;
  return KvTriangleIntersectBox(p, PlaneNormal(), PlaneOffset(), lower, upper);
}

void KvMeshTriangle::BoundingBox(KvVector3 &lower, KvVector3 &upper) {
  const KvVector3 p[3] = {Corner(0), Corner(1), Corner(2)};
  KvTriangleBoundingBox(p, lower, upper);
}

bool KvMeshTriangle::IParametrize(const KvVector3 &p, double &u, double &v) const {
  KvVector3 w = (mesh->anchorFar ? p - mesh->anchor : p) - Place(0);
  u = inverse[0] * w.x + inverse[1] * w.y + inverse[2] * w.z;
  v = inverse[3] * w.x + inverse[4] * w.y + inverse[5] * w.z;
  return KvInTriangle(u, v);
}

// The ray's rounding is the cached miss.
inline __attribute__((always_inline)) bool KvMeshTriangle::CacheHolds(
    const KvMeshRay &share) const {
  return mesh->misses.Holds(slot, share);
}

// The hit record.
__attribute__((noinline)) unsigned char KvMeshTriangle::Hit(const KvRay &ray, KvNode &node,
                                                            double t, double u, double v) {
  FillHit(ray, node, t, ray.origin + ray.direction * t, u, v);
  return 1;
}

// What follows a corner test that met: the plane check (both only reject,
// and most candidates fail the corner test, so it comes second), then the
// range and the record, or the miss cache.
inline __attribute__((always_inline)) unsigned char KvMeshTriangle::AfterCornersMet(
    const KvMeshRay &share, const KvRay &ray, KvNode &node, double tmin, double tmax, double t,
    double u, double v) {
  if (PlaneMetBy(n, ray)) {
    // Met by the line: whatever the range says, the cache no longer holds.
    mesh->misses.Clear(slot);
    if (t < tmin || t > tmax)
      return 0;
    return Hit(ray, node, t, u, v);
  }
  CacheMiss(share);
  return 0;
}

// The miss cache, then Meet() on the copies of the corners and the plane
// normal, without the virtual calls and with the ray's shear the mesh
// keeps: the same arithmetic on the same values.  Far: the mesh's anchor
// is not the origin.
template <bool Far>
inline __attribute__((always_inline)) unsigned char KvMeshTriangle::MeetCached(
    const KvMeshRay &share, const KvRay &ray, KvNode &node, double tmin, double tmax) {
  if (CacheHolds(share))
    return 0;
  const float *c = corners;
  double t, u, v;
  if (KvRayTriangle(share.shear, mesh->RayOrigin<Far>(ray), c, c + 3, c + 6, t, u, v))
    return AfterCornersMet(share, ray, node, tmin, tmax, t, u, v);
  CacheMiss(share);
  return 0;
}

// The first triangle of the mesh to meet a ray (or a triangle met on its
// own) makes the mesh's values for it.  Apart from the usual path, like the
// hit record, so that the usual path only jumps to other functions and needs
// no saved registers.
__attribute__((noinline)) unsigned char KvMeshTriangle::MeetNewRay(const KvRay &ray, KvNode &node,
                                                                   double tmin, double tmax) {
  mesh->ShareRay(ray);
  const KvMeshRay &share = mesh->rayShare;
  if (mesh->anchorFar)
    return MeetCached<true>(share, ray, node, tmin, tmax);
  return MeetCached<false>(share, ray, node, tmin, tmax);
}

unsigned char KvMeshTriangle::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  const KvMeshRay &share = mesh->rayShare;
  if (share.IsFor(ray)) {
    if (__builtin_expect(mesh->anchorFar, 0))
      return MeetCached<true>(share, ray, node, tmin, tmax);
    return MeetCached<false>(share, ray, node, tmin, tmax);
  }
  return MeetNewRay(ray, node, tmin, tmax);
}

void KvMeshTriangle::PParametrize(double u, double v, KvVector3 &point) const {
  KvVector3 p0 = Place(0);
  const KvVector3 place = p0 + (Place(1) - p0) * u + (Place(2) - p0) * v;
  point = mesh->anchorFar ? mesh->anchor + place : place;
}

void KvMeshTriangle::tUVParametrize(double u, double v, double &s, double &t) const {
  KvVector2 t0, t1, t2;
  mesh->GetTexture(textureIndex[0], t0);
  mesh->GetTexture(textureIndex[1], t1);
  mesh->GetTexture(textureIndex[2], t2);
  s = t0.x + u * (t1.x - t0.x) + v * (t2.x - t0.x);
  t = t0.y + u * (t1.y - t0.y) + v * (t2.y - t0.y);
}
