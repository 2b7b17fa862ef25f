// KvSplineSurface: what the bicubic patch mesh ("bspline") and the rational
// B-spline surface ("nurbs") share.  Both hold a grid of control points
// (x, y, z, weight) relative to an anchor of their own (KvFarAnchor of the
// points' box: the origin near the origin), their split settings, a parameter
// region, four texture corners and an optional trimmer; both compute normals
// and derivatives by finite differences of their point evaluation about
// the anchor, with a step floor that follows their size, and both
// hand every ray and bound query to a private surface engine that they
// refill at each Init.  The subclass gives the point evaluation relative to
// the anchor, the Init and the texture map.
#pragma once

#include <cstdint>

#include "foundation/vector.h"
#include "objects/geometry.h"
#include "scene/object.h"

class KvTrimmer;

class KvSplineSurface : public KvObject {
 public:
  explicit KvSplineSurface(KvScene *scene);
  ~KvSplineSurface() override;

  // Each stores its values; the region and the texture corners narrowed to
  // float.  SetTexture takes the (s, t) pairs of the corners (0, 0), (1, 0),
  // (0, 1), (1, 1) in that order.
  void SetSize(long nu, long nv);
  void SetUniform(unsigned char flag) { uniform = flag; }
  void SetCurvature(double c) { curvature = c; }
  void SetTolerance(double fine, double coarse, double slack);
  void SetSubdivision(long minimum, long maximum);
  void SetRegion(double u0, double v0, double u1, double v1);
  void SetTexture(double s00, double t00, double s10, double t10, double s01, double t01,
                  double s11, double t11);
  void SetTrimmer(KvTrimmer *t) { trimmer = t; }
  // Size u x size v points, row by row, through the object's transform as
  // points; weight 1 for the first form, copied by the second (which makes
  // the surface rational as soon as one weight is not 1).  Sizes whose
  // product is not a count of points leave the surface without points.
  void SetPoints(const KvVector3 *points);
  void SetPoints(const KvVector4 *points);

  unsigned char IsSurface() const override { return 1; }
  // Moves the control points (weights kept) and initialises again.
  void Xform(const KvTransform &transform) override;
  // Queries of the engine in use; a surface without one (before Init, or
  // when Init found nothing it can evaluate) misses every ray, has an empty
  // box and overlaps nothing.
  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override;
  unsigned char Intersect(const KvRay &ray, KvNodeStack &nodes) override;
  unsigned char IntersectBox(KvVector3 lower, KvVector3 upper) override;
  unsigned char IntersectSphere(KvVector3 center, double radius) override;
  void BoundingBox(KvVector3 &lower, KvVector3 &upper) override;
  void BoundingSphere(KvVector3 &center, double &radius) override;
  // The region.
  void BoundingBox(double &u0, double &v0, double &u1, double &v1) override;
  // Inside the region (bounds included) and, with a trimmer, kept by it.
  unsigned char IsContaining(double u, double v) const override;
  using KvObject::IsContaining;
  void Parametrize(double u, double v, KvNode &node) const override;
  // The anchor plus the subclass's point relative to it (along an axis
  // where the anchor is 0 the relative point as it is); the origin when the
  // surface cannot be evaluated.
  void PParametrize(double u, double v, KvVector3 &point) const override;
  // Parametrize takes its point from PParametrize.
  bool PointsAlone() const override { return true; }
  // Finite differences of PParametrize: the normal dP/du x dP/dv (not
  // normalised) and the difference vectors along u and along v (about 1e-6
  // times the derivative), all taken about the anchor.
  void NParametrize(double u, double v, KvVector3 &normal) const override;
  void dUParametrize(double u, double v, KvVector3 &du) const override;
  void dVParametrize(double u, double v, KvVector3 &dv) const override;
  // The control-point counts: the engine's start grid.
  void Tessellation(long &nu, long &nv) const override;
  // One rectangle of the region per control point and direction to the
  // camera's surface-patch projection.
  void Project(KvCamera &camera, KvObject *owner) const override;

  long GetSizeU() const { return sizeU; }
  long GetSizeV() const { return sizeV; }
  unsigned char IsRational() const { return rational; }
  bool HasPoints() const { return points != nullptr; }
  // The control points relative to Anchor(): (x, y, z) less the anchor
  // times the weight.
  const KvVector4 *GetPoints() const { return points; }
  const KvVector3 &Anchor() const { return anchor; }
  const KvTrimmer *GetTrimmer() const { return trimmer; }
  // The engine answering the queries (null when there is none).
  KvObject *GetEngine() const { return active; }
  long GetMinDepth() const { return minDepth; }
  long GetMaxDepth() const { return maxDepth; }
  double GetTolerance(int k) const { return k == 0 ? t0 : k == 1 ? t1 : t2; }
  double GetCurvature() const { return curvature; }
  unsigned char GetUniform() const { return uniform; }
  void GetTexture(float s[4], float t[4]) const;

  // size u x size v when both are positive and the product is a count of
  // points that can be allocated; -1 otherwise.
  static int64_t PointCount(long nu, long nv);

 protected:
  // The parameter value above which a finite-difference step along u (v)
  // points backwards, into the domain.
  virtual double UTurn() const = 0;
  virtual double VTurn() const = 0;
  // The surface at (u, v) relative to the anchor; false (and the point
  // untouched) when the surface cannot be evaluated.
  virtual bool LocalPoint(double u, double v, KvVector3 &point) const = 0;
  // Bilinear interpolation of the texture corners at (u, v).
  void TextureCorners(double u, double v, double &s, double &t) const;

  // Empties the engine (or makes it), adds this surface with the own-init
  // flag 0, hands over the settings, initialises it and makes it the one
  // that answers the queries.
  template <class Engine>
  void Engage(Engine *&engine);
  // No engine answers any more; one that exists is emptied.
  template <class Engine>
  static void Release(Engine *engine);
  void Disengage() { active = nullptr; }

  long minDepth = 3, maxDepth = 6;
  double t0 = 0.002, t1 = 0.1, t2 = 0.05;
  double curvature = 0.02;
  unsigned char uniform = 0;
  long sizeU = 0, sizeV = 0;
  unsigned char rational = 0;
  // Row by row: column a, row b at a + b * size u; relative to the anchor.
  KvVector4 *points = nullptr;
  KvVector3 anchor;
  int64_t pointCount = 0;
  float region[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  float texS[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  float texT[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  KvTrimmer *trimmer = nullptr;
  // The engine in use, one of the subclass's engines.
  KvObject *active = nullptr;
  // Engines made while there is no scene to own them.
  KvObject *owned[2] = {nullptr, nullptr};

 private:
  // Called by every change of the points or sizes.
  virtual void PointsChanged() {}
  bool AllocatePoints();
  // Takes the anchor of the points (given in world space) and keeps them
  // relative to it; sets the difference floor from their box.
  void AnchorPoints();
  // P(u, v) relative to the anchor; the origin less the anchor when the
  // surface cannot be evaluated.
  KvVector3 Local(double u, double v) const;
  // The difference P(u', v) - P(u, v) along u from the step h, doubled
  // while it is shorter than the floor (1e-8 times the diagonal of the
  // points' box when that is below 1, else 1e-8) and u' stays in [0, 1];
  // h returns the step last tried.
  KvVector3 UDifference(double u, double v, const KvVector3 &p0, double &h) const;
  KvVector3 VDifference(double u, double v, const KvVector3 &p0, double &h) const;
  KvViewMove viewMove;
  // The squared floor of a difference.
  double shortest = 1e-16;
};

template <class Engine>
void KvSplineSurface::Engage(Engine *&engine) {
  if (!engine) {
    engine = new Engine(scene);
    if (!scene)
      owned[owned[0] ? 1 : 0] = engine;
  } else {
    engine->Destroy();
  }
  engine->AddSurface(this, 0);
  engine->SetSubdivision(minDepth, maxDepth);
  engine->SetTolerance(t0, t1, t2);
  engine->SetCurvature(curvature);
  engine->SetUniform(uniform);
  engine->Init();
  active = engine;
}

template <class Engine>
void KvSplineSurface::Release(Engine *engine) {
  if (engine)
    engine->Destroy();
}
