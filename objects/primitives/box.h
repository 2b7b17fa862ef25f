// "box": an axis-parallel box given by two opposite corners, made by its
// factory as a closed boundary of six patch faces (the scene's handle names
// the boundary).  Parameter: "position" (two vector3 corners).
//
// KvBox: an axis-aligned box primitive in object space with closed-form
// ray intersection, containment and one parametrisation that unrolls its
// six faces along u (face f owns [f/6, (f + 1)/6)).  Offered as a library
// class; no factory builds it.
#pragma once

#include "foundation/vector.h"
#include "scene/object.h"

class KvBox : public KvObject {
 public:
  explicit KvBox(KvScene *scene);

  // The two corners, ordered per axis.
  void SetPosition(const KvVector3 &a, const KvVector3 &b);

  unsigned char IsSurface() const override { return 1; }
  unsigned char IsSolid() const override { return 1; }
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override;
  unsigned char Intersect(const KvRay &ray, KvNodeStack &nodes) override;
  unsigned char IntersectBox(KvVector3 lower, KvVector3 upper) override;
  unsigned char IntersectSphere(KvVector3 center, double radius) override;
  void BoundingBox(KvVector3 &lower, KvVector3 &upper) override;
  void BoundingSphere(KvVector3 &center, double &radius) override;
  using KvObject::BoundingBox;
  unsigned char IsContaining(const KvVector3 &point) const override;
  unsigned char IsContaining(double u, double v) const override;
  void Parametrize(double u, double v, KvNode &node) const override;
  void PParametrize(double u, double v, KvVector3 &point) const override;
  void NParametrize(double u, double v, KvVector3 &normal) const override;
  void tUVParametrize(double u, double v, double &s, double &t) const override;
  void Project(KvCamera &camera, KvObject *owner) const override;

  KvVector3 minimum{-1, -1, -1};
  KvVector3 maximum{1, 1, 1};
  KvVector3 size{2, 2, 2};
  KvVector3 inverseSize{0.5, 0.5, 0.5};

 private:
  // (u, v) of an object-space point on face f.
  void FaceUV(int f, const KvVector3 &p, double &u, double &v) const;
  // Fills a hit record for the object-space point p on face f.
  void FillHit(const KvRay &ray, int f, const KvVector3 &p, KvNode &node) const;
};

class KvBoxFactory : public KvObjectFactory {
 public:
  using KvObjectFactory::KvObjectFactory;
  KvObject *Create(const KvArgList &args) override;
};
