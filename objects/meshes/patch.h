// "patch": the bilinear surface through four world-space corners P0 (u, v =
// 0, 0), P1 (1, 0), P2 (0, 1) and P3 (1, 1), with a normal and a texture
// pair per corner.  A flat patch is hit as its two triangles (P0, P1, P2)
// and (P2, P3, P1) through the watertight triangle test; a curved one
// through the shared bilinear patch test.  Also a face of the "box".
// Parameters: "points", "normals" (four 3-D values each), "texture" (four
// (s, t) pairs).
#pragma once

#include <memory>

#include "foundation/vector.h"
#include "objects/geometry.h"
#include "scene/object.h"

class KvPatch : public KvObject {
 public:
  explicit KvPatch(KvScene *scene);

  void SetPoints(const KvVector3 &p0, const KvVector3 &p1, const KvVector3 &p2,
                 const KvVector3 &p3);
  void SetNormals(const KvVector3 &n0, const KvVector3 &n1, const KvVector3 &n2,
                  const KvVector3 &n3);
  void SetTexture(double s0, double t0, double s1, double t1, double s2, double t2, double s3,
                  double t3);
  void SettU(double s0, double s1, double s2, double s3);
  void SettV(double t0, double t1, double t2, double t3);
  // (u, v) of a point of a flat patch through its triangle rows, and whether
  // the patch holds it; false for a curved patch.
  bool IParametrize(const KvVector3 &p, double &u, double &v) const;
  bool IsPlanar() const { return planar != nullptr; }

  void Init() override;
  unsigned char IsSurface() const override { return 1; }
  void Xform(const KvTransform &transform) override;
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override;
  unsigned char Intersect(const KvRay &ray, KvNodeStack &nodes) override;
  unsigned char IntersectBox(KvVector3 lower, KvVector3 upper) override;
  unsigned char IntersectSphere(KvVector3 center, double radius) override;
  void BoundingBox(KvVector3 &lower, KvVector3 &upper) override;
  void BoundingSphere(KvVector3 &center, double &radius) override;
  using KvObject::BoundingBox;
  using KvObject::IsContaining;
  unsigned char IsContaining(double u, double v) const override;
  void Parametrize(double u, double v, KvNode &node) const override;
  void PParametrize(double u, double v, KvVector3 &point) const override;
  void NParametrize(double u, double v, KvVector3 &normal) const override;
  void dUParametrize(double u, double v, KvVector3 &du) const override;
  void dVParametrize(double u, double v, KvVector3 &dv) const override;
  void tUVParametrize(double u, double v, double &s, double &t) const override;
  void Project(KvCamera &camera, KvObject *owner) const override;

  KvVector3 P[4];
  KvVector3 N[4];
  float s[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  float t[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  // Flat patches only: plane normal n (3), offset d (1), rows A1, A2 of the
  // lower triangle and B1, B2 of the upper one (3 each).
  std::unique_ptr<float[]> planar;
  KvViewMove viewMove;

 private:
  struct Crossing {
    double t;  // in units of the ray direction's length
    double u, v;
    KvVector3 point;
  };
  // The crossings of the ray's line, nearest first, whatever their
  // distance; returns how many (at most two, one for a flat patch).  When
  // counting, a line through an outer edge or corner of a flat patch
  // crosses exactly one of the patches on either side of it.
  int Crossings(const KvRay &ray, Crossing out[2], bool counting) const;
  void FillHit(const KvRay &ray, const Crossing &c, KvNode &node) const;
};

class KvPatchFactory : public KvObjectFactory {
 public:
  using KvObjectFactory::KvObjectFactory;
  KvObject *Create(const KvArgList &args) override;
};
