// "torus": a ring torus about the object-space z axis, major radius R (axis
// to tube centre) and minor radius r (the tube), optionally cut to a region
// of its parameter domain (u round the z axis from +x, v round the tube from
// the outer equator), with four-corner texture mapping; the ray's quartic is
// solved after a test against the enclosing thick cylinder.
// Parameters: "radii" (1, 0.5), "region" (0, 0, 1, 1), "texture" (the corners).
#pragma once

#include "objects/primitives/analytic.h"
#include "scene/object.h"

// True when the line O + s D (D a unit vector) crosses, at some s in
// (1e-8, 1e10), the boundary of the slab z0 <= z <= z1 cut to the annulus
// q0 <= x^2 + y^2 <= q1.
bool Test_Thick_Cylinder(const KvVector3 &o, const KvVector3 &d, double z0, double z1, double q0,
                         double q1);

class KvTorus : public KvObject {
 public:
  explicit KvTorus(KvScene *scene);

  void SetRadii(double major, double minor) {
    R = major;
    r = minor;
  }
  void SetRegion(double u0, double v0, double u1, double v1) { surface.SetRegion(u0, v0, u1, v1); }
  void SetTexture(double s0, double t0, double s1, double t1, double s2, double t2, double s3,
                  double t3);
  // Radii that make a torus: finite, the minor one positive.  A torus set
  // to other radii has no surface: no hits, no bounds, nothing inside.
  bool Valid() const { return std::isfinite(R) && std::isfinite(r) && r > 0.0; }

  unsigned char IsSurface() const override { return 1; }
  unsigned char IsSolid() const override { return surface.IsWhole() ? 1 : 0; }
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override;
  unsigned char Intersect(const KvRay &ray, KvNodeStack &nodes) override;
  // The quartic's coefficients grow with the fourth power of the start's
  // distance and its roots lose their places long before 1024 sizes away
  // (speckles from some 300 sizes for a unit torus, from 30 for one of
  // radius 1e6): a ray from more than 4 radii of its ball is solved from a
  // start 2 radii short of the centre.
  double FarBalls() const override { return 4.0; }
  unsigned char IntersectBox(KvVector3 lower, KvVector3 upper) override;
  void BoundingBox(KvVector3 &lower, KvVector3 &upper) override;
  unsigned char IsContaining(const KvVector3 &point) const override;
  void BoundingBox(double &u0, double &v0, double &u1, double &v1) override;
  unsigned char IsContaining(double u, double v) const override { return surface.Contains(u, v); }
  void Parametrize(double u, double v, KvNode &node) const override;
  void PParametrize(double u, double v, KvVector3 &point) const override;
  void NParametrize(double u, double v, KvVector3 &normal) const override;
  void tUVParametrize(double u, double v, double &s, double &t) const override {
    surface.Map(u, v, s, t);
  }
  void Tessellation(long &nu, long &nv) const override {
    nu = 4;
    nv = 4;
  }
  void Project(KvCamera &camera, KvObject *owner) const override;

  // (u, v) of a world point and whether the region holds it.
  unsigned char IParametrize(const KvVector3 &point, double &u, double &v) const;
  // The same for an object-space point.
  unsigned char IParametrizeNT(const KvVector3 &point, double &u, double &v) const;

  double R = 1.0;
  double r = 0.5;
  KvPrimitiveSurface surface;

 private:
  // The object-space ray with a unit direction and its length scale L;
  // false for a direction of length 0.
  bool ObjectRay(const KvRay &ray, KvVector3 &o, KvVector3 &d, double &length) const;
  // The quartic in the object-space distance along the unit direction.
  void Quartic(const KvVector3 &o, const KvVector3 &d, double c[5]) const;
};

class KvTorusFactory : public KvObjectFactory {
 public:
  using KvObjectFactory::KvObjectFactory;
  KvObject *Create(const KvArgList &args) override;
};
