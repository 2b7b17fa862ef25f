// "triangle": one flat triangle kept in single precision relative to an
// anchor of its own (KvFarAnchor of its box: the origin near the origin, its
// box's middle far from it), with a packed normal per corner for smooth shading and a texture pair
// per corner; (u, v) are the barycentric weights of corners 1 and 2. Parameters (by name or id):
// "points" 0, "normals" 1, "texture" 2, "arrays" 3 (points, normals and texture as three arrays).
// Also KvFlatTriangle and the plane-triangle helpers the mesh triangles share.
#pragma once

#include <cstdint>

#include "foundation/vector.h"
#include "objects/geometry.h"
#include "scene/object.h"

// A unit direction packed as two 16-bit angle indices, or unset.
struct KvRVector {
  uint16_t a = 0;
  uint16_t b = 0;
  unsigned char set = 0;

  // A zero vector packs as unset; others are normalised first.
  void Pack(const KvVector3 &n);
  // Unset unpacks to the zero vector.
  KvVector3 Unpack() const;
};

// Helpers over three corners with the unit plane normal n and offset d.
// Box of the corners, widened by 1e-8 on each side along flat axes.
void KvTriangleBoundingBox(const KvVector3 p[3], KvVector3 &min, KvVector3 &max);
void KvTriangleBoundingSphere(const KvVector3 p[3], KvVector3 &center, double &radius);
// Conservative box overlap: corners near the box, the centroid inside, the
// per-axis extent, then the plane's distance from the box centre.
unsigned char KvTriangleIntersectBox(const KvVector3 p[3], const KvVector3 &n, double d,
                                     const KvVector3 &min, const KvVector3 &max);
// Distance from c to the plane no more than r.
inline bool KvPlaneWithin(const KvVector3 &n, double d, const KvVector3 &c, double r) {
  double s = -(Dot(n, c) + d);
  return (n * s).Length() <= r;
}
// Rows A and B with u = A . (X - P0), v = B . (X - P0) on the plane, from
// the edges e1, e2 and the normal n; left undivided when the frame is
// singular.
void KvTriangleFrame(const KvVector3 &e1, const KvVector3 &e2, const KvVector3 &n, KvVector3 &rowA,
                     KvVector3 &rowB);
inline bool KvInTriangle(double u, double v) {
  return u >= 0.0 && u <= 1.0 && v >= 0.0 && v <= 1.0 && u + v <= 1.0;
}

// What the scene's triangle and the mesh's triangles share: a flat triangle
// known by its corners, its unit plane normal n and offset d (n . X + d = 0),
// a shading normal per corner and the (u, v) weights of corners 1 and 2.
// The corners are kept as places relative to an anchor (Place, Anchor), so
// that their grain follows the triangle's size, not its distance from the
// origin; the ray tests take the ray's origin into the anchor's frame once.
class KvFlatTriangle : public KvObject {
 public:
  using KvObject::KvObject;

  // Corner i in world space, and relative to Anchor().
  virtual KvVector3 Corner(int i) const = 0;
  virtual KvVector3 Place(int i) const = 0;
  virtual KvVector3 Anchor() const = 0;
  virtual KvVector3 PlaneNormal() const = 0;
  virtual double PlaneOffset() const = 0;
  virtual KvVector3 VertexNormal(int i) const = 0;
  // The material a hit record names.
  virtual KvMaterial *HitMaterial() const = 0;
  virtual bool IParametrize(const KvVector3 &p, double &u, double &v) const = 0;

  unsigned char IsSurface() const override { return 1; }
  // The plane crossing inside the triangle, behind the origin too.
  // The watertight crossing of the ray's line with the corners: distance t
  // and the weights (u, v) of corners 1 and 2.  A line through an edge (or
  // corner) shared with neighbours on the other side crosses exactly one of
  // them, so the all-hits form counts each crossing of a closed surface once.
  bool Meet(const KvRay &ray, double &t, double &u, double &v) const;
  unsigned char Intersect(const KvRay &ray, KvNodeStack &nodes) override;
  using KvObject::Intersect;
  unsigned char IntersectBox(KvVector3 lower, KvVector3 upper) override;
  unsigned char IntersectSphere(KvVector3 center, double radius) override;
  void BoundingBox(KvVector3 &lower, KvVector3 &upper) override;
  void BoundingSphere(KvVector3 &center, double &radius) override;
  using KvObject::BoundingBox;
  unsigned char IsContaining(double u, double v) const override;
  using KvObject::IsContaining;
  void Parametrize(double u, double v, KvNode &node) const override;
  void NParametrize(double u, double v, KvVector3 &normal) const override;
  void dUParametrize(double u, double v, KvVector3 &du) const override;
  void dVParametrize(double u, double v, KvVector3 &dv) const override;
  void Project(KvCamera &camera, KvObject *owner) const override;

 protected:
  // Fills a hit at distance t and point x with weights u and v.
  void FillHit(const KvRay &ray, KvNode &node, double t, const KvVector3 &x, double u, double v);
};

class KvTriangle final : public KvFlatTriangle {
 public:
  explicit KvTriangle(KvScene *scene);

  void SetPoints(const KvVector3 &p0, const KvVector3 &p1, const KvVector3 &p2);
  // Keeps three world corners relative to the anchor of their box.
  void PlaceCorners(const KvVector3 world[3]);
  void SetNormals(const KvVector3 &n0, const KvVector3 &n1, const KvVector3 &n2);
  void SetTexture(double s0, double t0, double s1, double t1, double s2, double t2);
  void SettU(double s0, double s1, double s2);
  void SettV(double t0, double t1, double t2);
  bool IParametrize(const KvVector3 &p, double &u, double &v) const override;

  void Init() override;
  void Xform(const KvTransform &transform) override;
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override;
  using KvFlatTriangle::Intersect;
  // One distance per ray, kept when it lies in the interval; the shading
  // normal is left as it was.
  unsigned FirstHitFields() const override {
    return KvHitFields::kAll & ~(KvHitFields::kNormal | KvHitFields::kUVPending);
  }
  void PParametrize(double u, double v, KvVector3 &point) const override;
  // KvFlatTriangle's blend of the corner normals, read here without the
  // virtual calls.
  void NParametrize(double u, double v, KvVector3 &normal) const override;
  void tUVParametrize(double u, double v, double &s, double &t) const override;

  KvVector3 Corner(int i) const override { return KvPlaceWorld(P[i], Anchor()); }
  KvVector3 Place(int i) const override { return {P[i][0], P[i][1], P[i][2]}; }
  KvVector3 Anchor() const override { return {anchor[0], anchor[1], anchor[2]}; }
  KvVector3 PlaneNormal() const override { return {N[0], N[1], N[2]}; }
  // The plane's offset in world space (d is relative to the anchor).
  double PlaneOffset() const override;
  KvVector3 VertexNormal(int i) const override { return normals[i].Unpack(); }
  KvMaterial *HitMaterial() const override { return GetMaterial(); }
  KvVector3 FaceNormal() const { return PlaneNormal(); }

  // The corners relative to the anchor.
  float P[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  KvRVector normals[3];
  float N[3] = {0, 0, 0};
  // The plane's offset relative to the anchor.
  float d = 0.0f;
  float s[3] = {0.0f, 1.0f, 0.0f};
  float t[3] = {0.0f, 0.0f, 1.0f};
  double anchor[3] = {0.0, 0.0, 0.0};
  KvViewMove viewMove;
};

class KvTriangleFactory : public KvObjectFactory {
 public:
  using KvObjectFactory::KvObjectFactory;
  KvObject *Create(const KvArgList &args) override;
};
