// "disc": a flat disc of radius r in the plane z = 0, or an annulus with a
// "hole" of the given radius, optionally cut round its axis, with
// four-corner texture mapping.  u runs round the z axis from +x, v is the
// distance from the centre over r.  Its hits name the disc as primitive, so
// rays leaving them do not test it again.
// Parameters: "radius" (1), "hole" (0), "region" (0, 1), "texture".
#pragma once

#include "objects/primitives/analytic.h"
#include "scene/object.h"

class KvDisc : public KvObject {
 public:
  explicit KvDisc(KvScene *scene);

  void SetRadius(double r);
  void SetHole(double h);
  void SetRegion(double umin, double umax) { surface.SetRegion(umin, 0.0, umax, 1.0); }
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

  // Surface parameters of an object-space point and whether it lies on the
  // disc and in its region.
  bool RegionTest(const KvVector3 &p, double &u, double &v) const;
  // The lower v bound the hole leaves.
  double VMin() const { return hole * iradius; }
  bool Sound() const { return sound; }

  double radius = 1.0;
  double iradius = 1.0;
  double hole = 0.0;
  // Only the u bounds are set; v runs from the hole to 1.
  KvPrimitiveSurface surface;

 private:
  void Check();
  bool sound = true;
};

class KvDiscFactory : public KvObjectFactory {
 public:
  using KvObjectFactory::KvObjectFactory;
  KvObject *Create(const KvArgList &args) override;
};
