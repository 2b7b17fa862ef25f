// "solid": the union, difference (first minus second) or intersection of
// two solid scene objects.  Every hit is a copy of an operand's hit, kept by
// the parity of the other operand's crossings along the same line (where
// both operands cross at one place, one hit at most, when the solid's state
// changes there); with closure off only the first operand's surface is
// reported.  Containment
// combines the operands' answers.
// Parameters: "type" ("union" 0, "difference" 1, "intersection" 2, or an
// int), "closure" (int, 1), "solids" (two object handles).
#pragma once

#include "foundation/vector.h"
#include "scene/node.h"
#include "scene/object.h"

class KvSolid : public KvObject {
 public:
  KvSolid(KvScene *scene, long type);

  void SetType(long type_) { type = type_; }
  void SetClosure(unsigned char flag) { closure = flag; }
  // An object whose IsSolid is false is reported and not taken.
  void SetFirstObject(KvObject *object);
  void SetSecondObject(KvObject *object);
  // The box and sphere from the operands' bounds.
  void SetBoundingBox();

  void Init() override;
  unsigned char IsSolid() const override { return 1; }
  // Its operands are asked from the start it is asked from: the fewer of
  // theirs.
  double FarBalls() const override;
  void Xform(const KvTransform &transform) override;
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override;
  unsigned char Intersect(const KvRay &ray, KvNodeStack &nodes) override;
  unsigned char IntersectBox(KvVector3 lower, KvVector3 upper) override;
  unsigned char IntersectSphere(KvVector3 center, double radius) override;
  void BoundingBox(KvVector3 &lower, KvVector3 &upper) override;
  void BoundingSphere(KvVector3 &center, double &radius) override;
  using KvObject::BoundingBox;
  unsigned char IsContaining(const KvVector3 &point) const override;
  using KvObject::IsContaining;
  void Project(KvCamera &camera, KvObject *owner) const override;

  long type;
  unsigned char closure = 1;
  KvObject *first = nullptr;
  KvObject *second = nullptr;
  KvVector3 boxMin, boxMax;
  KvVector3 sphereCenter;
  double sphereRadius = 0.0;

 private:
  // The stored-box filters: the ray between tmin and tmax, or its whole
  // line, may meet the box.
  bool RayMeetsBox(const KvRay &ray, double tmin, double tmax) const;
  bool LineMeetsBox(const KvRay &ray) const;
  // Fills the operands' crossing lists; false when both are empty.
  bool Gather(const KvRay &ray);
  // Whether the solid holds the stretch of the line past na crossings of
  // the first operand and nb of the second (a line starts outside both).
  bool Inside(long na, long nb) const;
  // Walks both crossing lists in distance order and hands each crossing of
  // the solid's own surface to emit until emit returns false.
  template <class Emit>
  void Walk(Emit &&emit) const;

  // Working lists of the operands' crossings, reused from ray to ray.  Each
  // holds a leading placeholder record, so that emptying it keeps its
  // storage; the crossings follow from index 1.
  KvNodeStack listA, listB;
};

class KvSolidFactory : public KvObjectFactory {
 public:
  using KvObjectFactory::KvObjectFactory;
  KvObject *Create(const KvArgList &args) override;
};
