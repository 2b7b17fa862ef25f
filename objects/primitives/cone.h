// "cone": the lateral surface of a right circular cone, base circle of
// radius R in the plane z = 0, apex at (0, 0, H), optionally cut round its
// axis and below a height, with four-corner texture mapping.  u runs round
// the z axis from +x, v linearly from the base (0) to the apex (1).
// Parameters: "radius" (1), "height" (1), "region" (0, 1, 1), "texture".
#pragma once

#include "objects/primitives/analytic.h"
#include "scene/object.h"

class KvCone : public KvObject {
 public:
  explicit KvCone(KvScene *scene);

  void SetRadius(double r);
  void SetHeight(double h);
  void SetRegion(double umin, double umax, double vmax) {
    surface.SetRegion(umin, 0.0, umax, vmax);
  }
  void SetTexture(double s0, double t0, double s1, double t1, double s2, double t2, double s3,
                  double t3);

  unsigned char IsSurface() const override { return 1; }
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override;
  unsigned char Intersect(const KvRay &ray, KvNodeStack &nodes) override;
  unsigned char IntersectBox(KvVector3 lower, KvVector3 upper) override;
  unsigned char IntersectSphere(KvVector3 center, double r) override;
  void BoundingBox(KvVector3 &lower, KvVector3 &upper) override;
  void BoundingSphere(KvVector3 &center, double &r) override;
  void BoundingBox(double &u0, double &v0, double &u1, double &v1) override;
  unsigned char IsContaining(double u, double v) const override;
  using KvObject::IsContaining;
  void Parametrize(double u, double v, KvNode &node) const override;
  void PParametrize(double u, double v, KvVector3 &point) const override;
  void NParametrize(double u, double v, KvVector3 &normal) const override;
  void dUParametrize(double u, double v, KvVector3 &du) const override;
  void dVParametrize(double u, double v, KvVector3 &dv) const override;
  void tUVParametrize(double u, double v, double &s, double &t) const override;
  void Tessellation(long &nu, long &nv) const override;
  void Project(KvCamera &camera, KvObject *owner) const override;

  // Surface parameters of an object-space point and whether the region holds it.
  bool RegionTest(const KvVector3 &p, double &u, double &v) const;
  // The object-space ray and the two roots of the double cone, near first.
  bool Roots(const KvRay &ray, KvVector3 &o, KvVector3 &d, double &tn, double &tf) const;
  // False when a size is zero or not finite: such a cone is never hit.
  bool Sound() const { return sound; }

  double radius = 1.0;
  double height = 1.0;
  double iheight = 1.0;
  // region[1] (vmin) stays 0: the cone always reaches its base circle.
  KvPrimitiveSurface surface;

 private:
  void Check();
  bool sound = true;
};

class KvConeFactory : public KvObjectFactory {
 public:
  using KvObjectFactory::KvObjectFactory;
  KvObject *Create(const KvArgList &args) override;
};
