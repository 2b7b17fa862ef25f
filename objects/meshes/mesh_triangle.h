// KvMeshTriangle: one triangle of a mesh.  It names three entries of each of
// the mesh's shared arrays (points, normals, texture vertices) and keeps its
// plane and parametrisation in single precision, with a cache of the last
// ray that missed it.  Not registered with the scene; the mesh owns it.
#pragma once

#include "scene/object.h"

class KvMesh;

class KvMeshTriangle : public KvObject {
public:
  KvMeshTriangle(KvScene *scene, KvMesh *mesh);

  void SetPoints(long i0, long i1, long i2);
  void SetNormals(long i0, long i1, long i2);
  void SetTextures(long i0, long i1, long i2);
  bool IParametrize(const KvVector3 &p, double &u, double &v) const;

  void Init() override;
  unsigned char IsSurface() const override { return 1; }
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override;
  unsigned char Intersect(const KvRay &ray, KvNodeStack &nodes) override;
  unsigned char IntersectBox(KvVector3 lower, KvVector3 upper) override;
  unsigned char IntersectSphere(KvVector3 center, double radius) override;
  void BoundingBox(KvVector3 &lower, KvVector3 &upper) override;
  void BoundingSphere(KvVector3 &center, double &radius) override;
  using KvObject::BoundingBox;
  unsigned char IsContaining(double u, double v) const override;
  using KvObject::IsContaining;
  void Parametrize(double u, double v, KvNode &node) const override;
  void PParametrize(double u, double v, KvVector3 &point) const override;
  void NParametrize(double u, double v, KvVector3 &normal) const override;
  void dUParametrize(double u, double v, KvVector3 &du) const override;
  void dVParametrize(double u, double v, KvVector3 &dv) const override;
  void tUVParametrize(double u, double v, double &s, double &t) const override;
  void Project(KvCamera &camera, KvObject *owner) const override;

  KvVector3 Corner(int i) const;
  KvVector3 PlaneNormal() const { return {n[0], n[1], n[2]}; }
  bool IsCacheEmpty() const { return cacheEmpty != 0; }

  KvMesh *mesh;
  long pointIndex[3] = {0, 0, 0};
  long normalIndex[3] = {0, 0, 0};
  long textureIndex[3] = {0, 0, 0};
  float n[3] = {0, 0, 0};
  float d = 0.0f;
  // Rows 0 and 1 of the inverse of the frame (e1, e2, n): u and v.
  float inverse[6] = {0, 0, 0, 0, 0, 0};
  // The last ray that missed for geometric reasons.
  float cacheOrigin[3] = {0, 0, 0};
  float cacheDirection[3] = {0, 0, 0};
  unsigned char cacheEmpty = 1;

private:
  void Fill(const KvRay &ray, KvNode &node, double t, const KvVector3 &x, double u,
            double v);
};
