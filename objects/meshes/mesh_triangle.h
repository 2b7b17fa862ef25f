// KvMeshTriangle: one triangle of a mesh.  It names three entries of each of
// the mesh's shared arrays (points, normals, texture vertices) and keeps its
// plane and parametrisation in single precision, with a cache of the last
// ray that missed it (a slot of the mesh's KvMeshMisses).  Not registered
// with the scene; the mesh owns it.
#pragma once

#include <cmath>

#include "objects/meshes/mesh.h"
#include "objects/meshes/triangle.h"

class KvMeshTriangle final : public KvFlatTriangle {
 public:
  KvMeshTriangle(KvScene *scene, KvMesh *mesh);
  // The cache's fields below name this triangle.
  KvMeshTriangle(const KvMeshTriangle &) = delete;
  KvMeshTriangle &operator=(const KvMeshTriangle &) = delete;

  void SetPoints(long i0, long i1, long i2);
  void SetNormals(long i0, long i1, long i2);
  void SetTextures(long i0, long i1, long i2);
  bool IParametrize(const KvVector3 &p, double &u, double &v) const override;

  void Init() override;
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override;
  using KvFlatTriangle::Intersect;
  // The flat triangle's box tests, on the corners read straight from the
  // mesh (the accelerator's build asks them of every triangle).
  unsigned char IntersectBox(KvVector3 lower, KvVector3 upper) override;
  void BoundingBox(KvVector3 &lower, KvVector3 &upper) override;
  using KvFlatTriangle::BoundingBox;
  void PParametrize(double u, double v, KvVector3 &point) const override;
  void tUVParametrize(double u, double v, double &s, double &t) const override;

  KvVector3 Corner(int i) const override;
  KvVector3 Place(int i) const override { return mesh->GetPlace(pointIndex[i]); }
  KvVector3 Anchor() const override { return mesh->anchor; }
  KvVector3 PlaneNormal() const override { return {n[0], n[1], n[2]}; }
  // The plane's offset in world space (d is relative to the mesh's anchor).
  double PlaneOffset() const override { return d - Dot(PlaneNormal(), mesh->anchor); }
  KvVector3 VertexNormal(int i) const override;
  KvMaterial *HitMaterial() const override;
  bool IsCacheEmpty() const { return mesh->misses.IsEmpty(slot); }

  // The plane normal Init() keeps for corners p0, p1 and p2 (its n), and
  // whether a ray meets the plane of that normal (not all but parallel to
  // it), as the triangle's own test asks: the walk works both out from the
  // corners it keeps, to the same bits, instead of reading the triangle.
  // Each component is made a float where it is rounded: g++ 12's
  // vectorizer can otherwise carry a pair of them on unrounded, where
  // Init() stores them rounded.
  static void PlaneNormalOf(const KvVector3 &p0, const KvVector3 &p1, const KvVector3 &p2,
                            float n[3]) {
    KvVector3 normal;
    Cross(p1 - p0, p2 - p1, normal);
    normal.Normalize();
    float x = static_cast<float>(normal.x), y = static_cast<float>(normal.y),
          z = static_cast<float>(normal.z);
    asm("" : "+x"(x), "+x"(y), "+x"(z));
    n[0] = x;
    n[1] = y;
    n[2] = z;
  }
  static bool PlaneMetBy(const float n[3], const KvRay &ray) {
    const KvVector3 normal(n[0], n[1], n[2]);
    return !(std::fabs(Dot(normal, ray.direction)) < 1e-8);
  }

  // What the ray test reads comes first, next to the object's header: the
  // mesh, the slot of the miss cache, the plane and the corners.
  KvMesh *mesh;
  // The triangle's miss cache in the mesh's store (KvMeshMisses): the
  // last ray that missed it for geometric reasons, or none.
  uint32_t slot = 0;
  float n[3] = {0, 0, 0};
  // Relative to the mesh's anchor, as the corners are.
  float d = 0.0f;
  // The corners as Init() read them from the mesh (relative to its anchor), kept in the triangle so
  // the ray test reads one object instead of three scattered points.
  float corners[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  long pointIndex[3] = {0, 0, 0};
  long normalIndex[3] = {0, 0, 0};
  long textureIndex[3] = {0, 0, 0};
  // Rows 0 and 1 of the inverse of the frame (e1, e2, n): u and v.
  float inverse[6] = {0, 0, 0, 0, 0, 0};

  // The miss cache read and written as fields: the ray's origin and
  // direction rounded (cacheOrigin[k], cacheDirection[k]) and the mark that
  // it holds none (cacheEmpty), each kept in the mesh's store.
  class CacheComponent {
   public:
    CacheComponent(const KvMeshTriangle *t, int k) : triangle(t), k(k) {}
    operator float() const { return triangle->mesh->misses.Component(triangle->slot, k); }
    CacheComponent &operator=(float value) {
      triangle->mesh->misses.SetComponent(triangle->slot, k, value);
      return *this;
    }

   private:
    const KvMeshTriangle *triangle;
    int k;
  };
  class CacheVector {
   public:
    CacheVector(const KvMeshTriangle *t, int first) : triangle(t), first(first) {}
    CacheComponent operator[](int k) const { return CacheComponent(triangle, first + k); }

   private:
    const KvMeshTriangle *triangle;
    int first;
  };
  class CacheMark {
   public:
    explicit CacheMark(const KvMeshTriangle *t) : triangle(t) {}
    operator unsigned char() const { return triangle->IsCacheEmpty() ? 1 : 0; }
    CacheMark &operator=(unsigned char empty) {
      triangle->mesh->misses.SetEmpty(triangle->slot, empty != 0);
      return *this;
    }

   private:
    const KvMeshTriangle *triangle;
  };
  CacheVector cacheOrigin{this, 0};
  CacheVector cacheDirection{this, 3};
  CacheMark cacheEmpty{this};

 private:
  bool CacheHolds(const KvMeshRay &share) const;
  // Caches the ray's rounding as a miss.
  void CacheMiss(const KvMeshRay &share) { mesh->misses.Miss(slot, share); }
  unsigned char Hit(const KvRay &ray, KvNode &node, double t, double u, double v);
  unsigned char AfterCornersMet(const KvMeshRay &share, const KvRay &ray, KvNode &node, double tmin,
                                double tmax, double t, double u, double v);
  template <bool Far>
  unsigned char MeetCached(const KvMeshRay &share, const KvRay &ray, KvNode &node, double tmin,
                           double tmax);
  unsigned char MeetNewRay(const KvRay &ray, KvNode &node, double tmin, double tmax);
};
