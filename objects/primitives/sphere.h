// "sphere": a sphere of radius r about the object-space origin, optionally
// cut to a region of its parameter domain (u round the z axis from +x, v
// linear in height from the south pole), with four-corner texture mapping.
// Parameters: "radius" (1), "region" (0, 0, 1, 1), "texture" (the corners).
#pragma once

#include "objects/primitives/analytic.h"
#include "scene/object.h"

class KvSphere final : public KvObject {
 public:
  explicit KvSphere(KvScene *scene);

  void SetRadius(double r);
  void SetRegion(double umin, double vmin, double umax, double vmax) {
    surface.SetRegion(umin, vmin, umax, vmax);
  }
  void SetTexture(double s0, double t0, double s1, double t1, double s2, double t2, double s3,
                  double t3);
  double GetRadius() const { return radius; }

  unsigned char IsSurface() const override { return 1; }
  unsigned char IsSolid() const override { return surface.IsWhole() ? 1 : 0; }
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override;
  unsigned char Intersect(const KvRay &ray, KvNodeStack &nodes) override;
  unsigned char IntersectBox(KvVector3 lower, KvVector3 upper) override;
  unsigned char IntersectSphere(KvVector3 center, double r) override;
  void BoundingBox(KvVector3 &lower, KvVector3 &upper) override;
  void BoundingSphere(KvVector3 &center, double &r) override;
  unsigned char IsContaining(const KvVector3 &point) const override;
  void BoundingBox(double &u0, double &v0, double &u1, double &v1) override;
  unsigned char IsContaining(double u, double v) const override;
  void Parametrize(double u, double v, KvNode &node) const override;
  void PParametrize(double u, double v, KvVector3 &point) const override;
  void NParametrize(double u, double v, KvVector3 &normal) const override;
  void dUParametrize(double u, double v, KvVector3 &du) const override;
  void dVParametrize(double u, double v, KvVector3 &dv) const override;
  void tUVParametrize(double u, double v, double &s, double &t) const override;
  void ResolveUV(KvNode &node) const override;
  bool ParametricNormalIsFinite(const KvNode &node) const override;
  // The first root in the interval whose point the surface holds; the short
  // and full forms of the test agree on both (see KvDiagonalSpace).
  unsigned FirstHitFields() const override { return KvHitFields::kAll; }
  void Tessellation(long &nu, long &nv) const override;
  void Project(KvCamera &camera, KvObject *owner) const override;

  // Surface parameters of an object-space point and whether the region holds it.
  bool RegionTest(const KvVector3 &p, double &u, double &v) const;
  // The object-space ray and its two roots, near first; false when it misses.
  bool Roots(const KvRay &ray, KvVector3 &o, KvVector3 &d, double &tn, double &tf) const;

  // The nearest-hit test through the full matrices (and the world ball),
  // and the choice of root and the hit record that ends both tests.
  __attribute__((noinline)) unsigned char FullHit(const KvRay &ray, KvNode &node, double tmin,
                                                  double tmax) const;
  // The end of the short-form test for a ray whose roots tn, tf (of the
  // short form) put a root in the interval.
  __attribute__((noinline)) unsigned char QuickHit(const KvRay &ray, KvNode &node, double tmin,
                                                   double tmax, double tn, double tf) const;
  // Whether the short-form object-space ray o, d has the full form's bits.
  bool SameAsFullForm(const KvRay &ray, const KvVector3 &o, const KvVector3 &d) const;
  __attribute__((noinline)) unsigned char Accept(const KvRay &ray, KvNode &node, double tmin,
                                                 double tmax, const KvVector3 &o,
                                                 const KvVector3 &d, double tn, double tf) const;

  double radius = 1.0;
  double iradius = 1.0;
  KvPrimitiveSurface surface;
  // The inverse transform as Init() found it.
  KvObjectSpaceCopy objectSpace;
  // A world ball about the sphere for rejecting clear misses early, where
  // the object-space ray takes the full matrix.
  KvWorldBall ball;
  // The short forms of the transforms for a sphere that is only moved and
  // scaled along the axes (or not at all).
  KvDiagonalSpace space;
  // Whether the transforms carry a normal of components in [-1, 1] to a
  // finite one (ParametricNormalIsFinite's test on the transforms), as
  // Init() found it for the transforms it saw.
  bool NormalsBounded() const;
  struct {
    const KvTransform *inverse = nullptr;
    const KvTransform *forward = nullptr;
    bool answer = false;
    bool taken = false;
  } boundedNormals;

  void Init() override;
};

class KvSphereFactory : public KvObjectFactory {
 public:
  using KvObjectFactory::KvObjectFactory;
  KvObject *Create(const KvArgList &args) override;
};
