// The micro-primitives of the surface engines: flat triangles and quads cut
// into two flat triangles, kept in single precision and tested in double
// precision, each remembering the surface it approximates and the surface
// parameters of its corners.  A hit names the surface as its object, the
// primitive as the element a continued ray skips, carries the surface's
// (u, v) and the facet normal, and must pass the surface's IsContaining at
// (u, v).
//
// SE_Triangle and SE_TPatch serve the caching engine, SE2_Triangle and
// SE2_TPatch the eager one; the twins share all code and differ only in
// where the quad's parameter step makes the trimming test.
#pragma once

#include <cstdint>

#include "accel/meta_object.h"
#include "foundation/vector.h"

class KvObject;
class KvRay;
class KvNode;
class KvNodeStack;

// The four-corner sphere: the corners' mean as centre, the farthest corner's
// distance as radius.
void SE_FourCornerSphere(const KvVector3 corners[4], KvVector3 &centre, double &radius);

class SE_Triangle : public KvMetaObject {
 public:
  explicit SE_Triangle(KvObject *surface_) : surface(surface_) {}

  // Derives the normal, offset and barycentric rows from the vertices.
  void Init();
  // Weights b1 (of V1) and b2 (of V2) of a point of the plane; non-zero when
  // the point lies in the triangle, boundaries included.
  unsigned char IParametrize(const KvVector3 &p, double &b1, double &b2) const;

  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override;
  long Intersect(const KvRay &ray, KvNodeStack &stack) override;
  unsigned char IntersectBox(KvVector3 lo, KvVector3 hi) override;
  unsigned char IntersectSphere(KvVector3 centre, double radius) override;
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override;
  void BoundingSphere(KvVector3 &centre, double &radius) override;

  // The creator's setters: a vertex and its surface parameters.
  void SetVertex(int i, const KvVector3 &p, double pu, double pv);
  KvVector3 Vertex(int i) const { return {V[i][0], V[i][1], V[i][2]}; }
  KvVector3 Normal() const { return {N[0], N[1], N[2]}; }

  KvObject *surface;
  float V[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  float N[3] = {0, 0, 0};
  float d = 0.0f;
  float B1[3] = {0, 0, 0};
  float B2[3] = {0, 0, 0};
  float u[3] = {0, 0, 0};
  float v[3] = {0, 0, 0};
  // The piece's place in its cell's list (see SE_Cell's hit names).
  uint32_t piece = 0;

 private:
  // The watertight meeting of the ray's line with the triangle, then the
  // surface parameters and the trimming test: distance and (u, v).
  bool Meet(const KvRay &ray, double &t, double &hu, double &hv) const;
  void Fill(const KvRay &ray, KvNode &node, double t, double hu, double hv);
};

// Engine 2's triangle: the same in every field and operation.
class SE2_Triangle : public SE_Triangle {
 public:
  using SE_Triangle::SE_Triangle;
};

// A quad of the parameter rectangle (ua, va)-(ub, vb), cut along P1-P3 into
// triangle A (P0, P1, P3) and triangle B (P2, P3, P1).
class SE_TPatch : public KvMetaObject {
 public:
  explicit SE_TPatch(KvObject *surface_) : surface(surface_) {}

  // Derives both halves' normals, offsets and barycentric rows.
  void Init();
  // Surface parameters of a point of the plane of half 0 (A) or any other
  // (B); non-zero when the point lies in that half.  The weights are written
  // to u and v first and replaced by the parameters when inside.
  unsigned char IParametrize(long half, const KvVector3 &p, double &pu, double &pv) const;

  unsigned char Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) override;
  long Intersect(const KvRay &ray, KvNodeStack &stack) override;
  unsigned char IntersectBox(KvVector3 lo, KvVector3 hi) override;
  unsigned char IntersectSphere(KvVector3 centre, double radius) override;
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override;
  void BoundingSphere(KvVector3 &centre, double &radius) override;

  // The creator's setters: the rectangle and the four corners.
  void SetRectangle(const KvVector2 &lo, const KvVector2 &hi);
  void SetCorner(int i, const KvVector3 &p);
  KvVector3 Corner(int i) const { return {P[i][0], P[i][1], P[i][2]}; }
  KvVector3 Normal(int half) const {
    const float *n = half ? NB : NA;
    return {n[0], n[1], n[2]};
  }

  KvObject *surface;
  float ua = 0, va = 0, ub = 1, vb = 1;
  float P[4][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  float NA[3] = {0, 0, 0};
  float NB[3] = {0, 0, 0};
  float dA = 0.0f;
  float dB = 0.0f;
  // B1, B2 of A, then B1, B2 of B.
  float rows[4][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  // The piece's place in its cell's list (see SE_Cell's hit names).
  uint32_t piece = 0;

 protected:
  // The weights of a point of a half's plane; true when inside that half.
  bool Weights(long half, const KvVector3 &p, double &b1, double &b2) const;
  // Surface parameters of the weights b1, b2 on a half.
  void Parameters(long half, double b1, double b2, double &pu, double &pv) const;

 private:
  // The watertight meeting of the ray's line with one half: distance and
  // weights.
  bool Meet(long half, const KvRay &ray, double &t, double &b1, double &b2) const;
  // The order in which the halves are tried: the nearer first.
  void Order(const bool met[2], const double t[2], long order[2]) const;
  void Fill(const KvRay &ray, KvNode &node, long half, double t, double pu, double pv);
};

// Engine 2's quad: its parameter step makes the trimming test itself.
class SE2_TPatch : public SE_TPatch {
 public:
  using SE_TPatch::SE_TPatch;
  // As SE_TPatch::IParametrize, except that u and v are written only for a
  // point inside the half, and a point that the surface's IsContaining
  // rejects at (u, v) answers 0.
  unsigned char IParametrize(long half, const KvVector3 &p, double &pu, double &pv) const;
};

// Bytes a micro-primitive of either engine takes on the heap.
long SE_PieceBytes(const KvMetaObject *piece);
// A micro-primitive's place in its cell's list: set, and read (-1 for an
// object that is no micro-primitive).
void SE_SetPieceIndex(KvMetaObject *piece, long index);
long SE_PieceIndex(const KvMetaObject *piece);

// The leaf rule of both engines for a rectangle lo-hi with corners p[0..3]
// that is split no further: a side P0-P1 or P1-P2 whose squared length is
// below `collapsed` (the engine's floor: 1e-8, less for a surface smaller
// than 1) gives the triangle (P0, P3, P2), a side P2-P3 or P3-P0 that short
// the triangle (P0, P1, P2), anything else the quad.  Values are narrowed to float
// relative to the engine's anchor and the primitive's Init has run; null
// when it could not be allocated.
template <class Triangle, class Quad>
KvMetaObject *SE_MakeLeaf(KvObject *surface, const KvVector2 &lo, const KvVector2 &hi,
                          const KvVector3 p[4], const KvVector3 &anchor, double collapsed);
