// KvMeshTriangle: one triangle of a mesh.  It names three entries of each of
// the mesh's shared arrays (points, normals, texture vertices) and keeps its
// plane and parametrisation in single precision, with a cache of the last
// ray that missed it.  Not registered with the scene; the mesh owns it.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "objects/meshes/mesh.h"
#include "objects/meshes/triangle.h"

class KvMeshTriangle final : public KvFlatTriangle {
 public:
  KvMeshTriangle(KvScene *scene, KvMesh *mesh);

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
  KvVector3 PlaneNormal() const override { return {n[0], n[1], n[2]}; }
  double PlaneOffset() const override { return d; }
  KvVector3 VertexNormal(int i) const override;
  KvMaterial *HitMaterial() const override;
  bool IsCacheEmpty() const { return cacheEmpty != 0; }

  // Intersect() in two halves for the mesh's walk (objects/meshes/
  // mesh_walk.h), which makes the corner test first, on a copy of the
  // corners, with the mesh's values for the ray (share, made for it):
  // MissedCorners() when the corner test missed, MetCorners() with its
  // distance and weights when it met.  Together they leave the triangle
  // and the record as Intersect() would:
  // - Intersect() asks the miss cache first, then the corner test; the
  //   corner test reads nothing the cache step writes, so made first it
  //   gives the same bits.
  // - The corner test missed: Intersect() returns 0, and the cache then
  //   holds the ray's rounding, whether it did before (a cached miss) or
  //   was set now.  MissedCorners() sets it without reading it: the only
  //   difference can be a zero of the other sign in a cached component,
  //   and the cache is only ever compared with ==, so no later answer can
  //   tell.
  // - The corner test met: MetCorners() is Intersect() from its cache
  //   step on, with the test's values in place of the test.
  void MissedCorners(const KvMeshRay &share) { CacheMiss(share); }
  unsigned char MetCorners(const KvMeshRay &share, const KvRay &ray, KvNode &node, double tmin,
                           double tmax, double t, double u, double v);

  // What the ray test reads comes first, next to the object's header: the
  // mesh, the miss cache, the plane and the corners lie in its first 160
  // bytes.
  KvMesh *mesh;
  // The last ray that missed for geometric reasons, on a 16-byte boundary
  // and in one piece with its mark, so that a miss is written in three
  // stores (see CacheMiss).
  alignas(16) float cacheOrigin[3] = {0, 0, 0};
  float cacheDirection[3] = {0, 0, 0};
  unsigned char cacheEmpty = 1;
  float n[3] = {0, 0, 0};
  float d = 0.0f;
  // The corners as Init() read them from the mesh, kept in the triangle so
  // the ray test reads one object instead of three scattered points.
  float corners[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  long pointIndex[3] = {0, 0, 0};
  long normalIndex[3] = {0, 0, 0};
  long textureIndex[3] = {0, 0, 0};
  // Rows 0 and 1 of the inverse of the frame (e1, e2, n): u and v.
  float inverse[6] = {0, 0, 0, 0, 0, 0};

 private:
  // The plane check that follows a met corner test.
  bool PlaneMet(const KvRay &ray) const;
  bool CacheHolds(const KvMeshRay &share) const;
  // Caches the ray's rounding as a miss.
  // The six floats lie side by side in both (checked in mesh_triangle.cpp):
  // one 16-byte and one 8-byte move, where six single floats would hold a
  // store-queue entry each while the triangle's line is fetched.
  void CacheMiss(const KvMeshRay &share) {
#if defined(__SSE2__)
    char *to = reinterpret_cast<char *>(cacheOrigin);
    const char *from = reinterpret_cast<const char *>(share.rounded);
    _mm_storeu_ps(reinterpret_cast<float *>(to), _mm_loadu_ps(share.rounded));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(to + 16),
                     _mm_loadl_epi64(reinterpret_cast<const __m128i *>(from + 16)));
#else
    for (int k = 0; k < 3; k++) {
      cacheOrigin[k] = share.rounded[k];
      cacheDirection[k] = share.rounded[3 + k];
    }
#endif
    cacheEmpty = 0;
  }
  unsigned char Hit(const KvRay &ray, KvNode &node, double t, double u, double v);
  unsigned char AfterCornersMet(const KvMeshRay &share, const KvRay &ray, KvNode &node, double tmin,
                                double tmax, double t, double u, double v);
  unsigned char MeetCached(const KvMeshRay &share, const KvRay &ray, KvNode &node, double tmin,
                           double tmax);
  unsigned char MeetNewRay(const KvRay &ray, KvNode &node, double tmin, double tmax);
};
