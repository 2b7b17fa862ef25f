// The members the open quadric surfaces ("cone", "cylinder", "disc") declare
// alike: each is an analytic surface over its region (a KvPrimitiveSurface)
// with four-corner texture mapping and the same object overrides, which
// each defines in its own source.  Written once here and spelled out in
// each class with KV_QUADRIC_MEMBERS(), and its factory with
// KV_QUADRIC_FACTORY(Name).
#pragma once

#include "objects/primitives/analytic.h"
#include "scene/object.h"

// Public members, spelled out in the class body under "public:".
#define KV_QUADRIC_MEMBERS()                                                                   \
  void SetTexture(double s0, double t0, double s1, double t1, double s2, double t2, double s3, \
                  double t3);                                                                  \
                                                                                               \
  unsigned char IsSurface() const override { return 1; }                                       \
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override;  \
  unsigned char Intersect(const KvRay &ray, KvNodeStack &nodes) override;                      \
  unsigned char IntersectBox(KvVector3 lower, KvVector3 upper) override;                       \
  unsigned char IntersectSphere(KvVector3 center, double r) override;                          \
  void BoundingBox(KvVector3 &lower, KvVector3 &upper) override;                               \
  void BoundingSphere(KvVector3 &center, double &r) override;                                  \
  void BoundingBox(double &u0, double &v0, double &u1, double &v1) override;                   \
  unsigned char IsContaining(double u, double v) const override;                               \
  using KvObject::IsContaining;                                                                \
  void Parametrize(double u, double v, KvNode &node) const override;                           \
  void PParametrize(double u, double v, KvVector3 &point) const override;                      \
  void NParametrize(double u, double v, KvVector3 &normal) const override;                     \
  void dUParametrize(double u, double v, KvVector3 &du) const override;                        \
  void dVParametrize(double u, double v, KvVector3 &dv) const override;                        \
  void tUVParametrize(double u, double v, double &s, double &t) const override;                \
  void Tessellation(long &nu, long &nv) const override;                                        \
  void Project(KvCamera &camera, KvObject *owner) const override;                              \
  /* False when a size is zero or not finite: such a surface is never hit. */                  \
  bool Sound() const { return sound; }

// The factory of the surface Kv##Name: Kv##Name##Factory.
#define KV_QUADRIC_FACTORY(Name)                      \
  class Kv##Name##Factory : public KvObjectFactory {  \
   public:                                            \
    using KvObjectFactory::KvObjectFactory;           \
    KvObject *Create(const KvArgList &args) override; \
  }
