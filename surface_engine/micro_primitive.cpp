// The micro-primitives: plane and barycentric rows at Init, the watertight
// ray test, surface parameters and trimming, bounds and overlap tests.
#include "surface_engine/micro_primitive.h"

#include <cmath>
#include <new>

#include "foundation/heap_bytes.h"
#include "foundation/ray_triangle.h"
#include "objects/geometry.h"
#include "objects/meshes/triangle.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"

namespace {

void Store(float out[3], const KvVector3 &v) {
  out[0] = static_cast<float>(v.x);
  out[1] = static_cast<float>(v.y);
  out[2] = static_cast<float>(v.z);
}

KvVector3 Load(const float in[3]) { return {in[0], in[1], in[2]}; }

// The plane of a facet with corners a, b, c and normal product n: the unit
// normal (left zero for a degenerate facet), the offset from a, and the rows
// of the barycentric weights of b and c (the project's frame inverse, which
// leaves a singular frame undivided).
void Facet(const KvVector3 &a, const KvVector3 &b, const KvVector3 &c, KvVector3 n, float normal[3],
           float &offset, float row1[3], float row2[3]) {
  double length = n.Length();
  if (length != 0.0)
    n *= 1.0 / length;
  Store(normal, n);
  n = Load(normal);
  offset = static_cast<float>(-Dot(n, a));
  KvVector3 r1, r2;
  KvTriangleFrame(b - a, c - a, n, r1, r2);
  Store(row1, r1);
  Store(row2, r2);
}

// Weights of p against the rows, with the offset from the reference corner
// rounded to single precision; true inside the triangle, boundaries included.
bool Weights(const float ref[3], const float row1[3], const float row2[3], const KvVector3 &p,
             double &b1, double &b2) {
  double dx = static_cast<float>(p.x - ref[0]);
  double dy = static_cast<float>(p.y - ref[1]);
  double dz = static_cast<float>(p.z - ref[2]);
  b1 = row1[0] * dx + row1[1] * dy + row1[2] * dz;
  b2 = row2[0] * dx + row2[1] * dy + row2[2] * dz;
  return KvInTriangle(b1, b2);
}

// The line of the ray against the facet a, b, c with normal n: rays all but
// parallel to the plane miss; the rest meet it through the shared watertight
// test, so a ray on an edge or vertex shared by two facets meets one.
bool MeetFacet(const KvRay &ray, const KvVector3 &n, const KvVector3 &a, const KvVector3 &b,
               const KvVector3 &c, double &t, double &b1, double &b2) {
  if (std::fabs(Dot(n, ray.direction)) < 1e-8)
    return false;
  return KvRayTriangle(ray.origin, ray.direction, a, b, c, t, b1, b2);
}

// Every field of a hit the primitives write.
void FillRecord(const KvRay &ray, KvNode &node, KvObject *surface, KvMetaObject *self,
                const KvVector3 &normal, double t, double pu, double pv) {
  KvVector3 x = ray.origin + ray.direction * t;
  node.distance = t;
  node.origin = ray.origin;
  node.point = x;
  node.geometricPoint = x;
  node.geometricNormal = normal;
  node.u = pu;
  node.v = pv;
  node.object = surface;
  node.material = surface->GetMaterial();
  node.primitive = self;
}

// A new default record at the end of the stack.
KvNode &Append(KvNodeStack &stack) {
  stack.SetSize(stack.count + 1);
  KvNode &node = stack.nodes[stack.count - 1];
  node = KvNode();
  return node;
}

// Box of n corners, widened by 1e-8 on both sides along flat axes.
void CornerBox(const KvVector3 *p, int n, KvVector3 &lo, KvVector3 &hi) {
  KvPointsBox(p, n, lo, hi);
  for (int k = 0; k < 3; k++)
    if (hi[k] - lo[k] < 2e-8) {
      lo[k] -= 1e-8;
      hi[k] += 1e-8;
    }
}

}  // namespace

void SE_FourCornerSphere(const KvVector3 corners[4], KvVector3 &centre, double &radius) {
  KvPointsSphere(corners, 4, centre, radius);
}

// ---------------------------------------------------------------- triangle

void SE_Triangle::SetVertex(int i, const KvVector3 &p, double pu, double pv) {
  Store(V[i], p);
  u[i] = static_cast<float>(pu);
  v[i] = static_cast<float>(pv);
}

void SE_Triangle::Init() {
  KvVector3 p0 = Vertex(0), p1 = Vertex(1), p2 = Vertex(2);
  KvVector3 n;
  Cross(p1 - p0, p2 - p1, n);
  Facet(p0, p1, p2, n, N, d, B1, B2);
}

unsigned char SE_Triangle::IParametrize(const KvVector3 &p, double &b1, double &b2) const {
  return Weights(V[0], B1, B2, p, b1, b2) ? 1 : 0;
}

bool SE_Triangle::Meet(const KvRay &ray, double &t, double &hu, double &hv) const {
  double b1, b2;
  if (!MeetFacet(ray, Normal(), Vertex(0), Vertex(1), Vertex(2), t, b1, b2))
    return false;
  hu = u[0] + b1 * (u[1] - u[0]) + b2 * (u[2] - u[0]);
  hv = v[0] + b1 * (v[1] - v[0]) + b2 * (v[2] - v[0]);
  return true;
}

void SE_Triangle::Fill(const KvRay &ray, KvNode &node, double t, double hu, double hv) {
  FillRecord(ray, node, surface, this, Normal(), t, hu, hv);
}

unsigned char SE_Triangle::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  double t, hu, hv;
  if (!Meet(ray, t, hu, hv) || t < tmin || t > tmax)
    return 0;
  if (!surface->IsContaining(hu, hv))
    return 0;
  Fill(ray, node, t, hu, hv);
  return 1;
}

long SE_Triangle::Intersect(const KvRay &ray, KvNodeStack &stack) {
  double t, hu, hv;
  if (!Meet(ray, t, hu, hv) || !surface->IsContaining(hu, hv))
    return 0;
  Fill(ray, Append(stack), t, hu, hv);
  return 1;
}

void SE_Triangle::BoundingBox(KvVector3 &lo, KvVector3 &hi) {
  const KvVector3 p[3] = {Vertex(0), Vertex(1), Vertex(2)};
  CornerBox(p, 3, lo, hi);
}

void SE_Triangle::BoundingSphere(KvVector3 &centre, double &radius) {
  const KvVector3 p[3] = {Vertex(0), Vertex(1), Vertex(2)};
  KvPointsSphere(p, 3, centre, radius);
}

unsigned char SE_Triangle::IntersectBox(KvVector3 lo, KvVector3 hi) {
  const KvVector3 p[3] = {Vertex(0), Vertex(1), Vertex(2)};
  return KvTriangleIntersectBox(p, Normal(), d, lo, hi);
}

unsigned char SE_Triangle::IntersectSphere(KvVector3 centre, double radius) {
  KvVector3 c;
  double r;
  BoundingSphere(c, r);
  if ((radius + r) * (radius + r) < (c - centre).SqLength())
    return 0;
  return KvPlaneWithin(Normal(), d, centre, radius) ? 1 : 0;
}

// -------------------------------------------------------------------- quad

void SE_TPatch::SetRectangle(const KvVector2 &lo, const KvVector2 &hi) {
  ua = static_cast<float>(lo.x);
  va = static_cast<float>(lo.y);
  ub = static_cast<float>(hi.x);
  vb = static_cast<float>(hi.y);
}

void SE_TPatch::SetCorner(int i, const KvVector3 &p) { Store(P[i], p); }

void SE_TPatch::Init() {
  KvVector3 p0 = Corner(0), p1 = Corner(1), p2 = Corner(2), p3 = Corner(3);
  KvVector3 n;
  Cross(p1 - p0, p3 - p1, n);
  Facet(p0, p1, p3, n, NA, dA, rows[0], rows[1]);
  Cross(p3 - p2, p1 - p3, n);
  Facet(p2, p3, p1, n, NB, dB, rows[2], rows[3]);
}

bool SE_TPatch::Weights(long half, const KvVector3 &p, double &b1, double &b2) const {
  if (half == 0)
    return ::Weights(P[0], rows[0], rows[1], p, b1, b2);
  return ::Weights(P[2], rows[2], rows[3], p, b1, b2);
}

void SE_TPatch::Parameters(long half, double b1, double b2, double &pu, double &pv) const {
  double du = static_cast<double>(ub) - ua, dv = static_cast<double>(vb) - va;
  if (half == 0) {
    pu = ua + b1 * du;
    pv = va + b2 * dv;
  } else {
    pu = ua + (1.0 - b1) * du;
    pv = va + (1.0 - b2) * dv;
  }
}

unsigned char SE_TPatch::IParametrize(long half, const KvVector3 &p, double &pu, double &pv) const {
  if (!Weights(half, p, pu, pv))
    return 0;
  Parameters(half, pu, pv, pu, pv);
  return 1;
}

unsigned char SE2_TPatch::IParametrize(long half, const KvVector3 &p, double &pu,
                                       double &pv) const {
  double b1, b2;
  if (!Weights(half, p, b1, b2))
    return 0;
  Parameters(half, b1, b2, pu, pv);
  return surface->IsContaining(pu, pv) ? 1 : 0;
}

bool SE_TPatch::Meet(long half, const KvRay &ray, double &t, double &b1, double &b2) const {
  if (half == 0)
    return MeetFacet(ray, Normal(0), Corner(0), Corner(1), Corner(3), t, b1, b2);
  return MeetFacet(ray, Normal(1), Corner(2), Corner(3), Corner(1), t, b1, b2);
}

void SE_TPatch::Order(const bool met[2], const double t[2], long order[2]) const {
  bool bFirst = met[0] && met[1] && t[1] < t[0];
  order[0] = bFirst ? 1 : 0;
  order[1] = bFirst ? 0 : 1;
}

void SE_TPatch::Fill(const KvRay &ray, KvNode &node, long half, double t, double pu, double pv) {
  FillRecord(ray, node, surface, this, Normal(half), t, pu, pv);
}

unsigned char SE_TPatch::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  bool met[2];
  double t[2], b1[2], b2[2];
  for (long h = 0; h < 2; h++)
    met[h] = Meet(h, ray, t[h], b1[h], b2[h]) && t[h] >= tmin && t[h] <= tmax;
  long order[2];
  Order(met, t, order);
  for (long h : order) {
    if (!met[h])
      continue;
    double pu, pv;
    Parameters(h, b1[h], b2[h], pu, pv);
    if (!surface->IsContaining(pu, pv))
      continue;
    Fill(ray, node, h, t[h], pu, pv);
    return 1;
  }
  return 0;
}

long SE_TPatch::Intersect(const KvRay &ray, KvNodeStack &stack) {
  bool met[2];
  double t[2], b1[2], b2[2];
  for (long h = 0; h < 2; h++)
    met[h] = Meet(h, ray, t[h], b1[h], b2[h]);
  long order[2];
  Order(met, t, order);
  long appended = 0;
  for (long h : order) {
    if (!met[h])
      continue;
    double pu, pv;
    Parameters(h, b1[h], b2[h], pu, pv);
    if (!surface->IsContaining(pu, pv))
      continue;
    Fill(ray, Append(stack), h, t[h], pu, pv);
    appended++;
  }
  return appended;
}

void SE_TPatch::BoundingBox(KvVector3 &lo, KvVector3 &hi) {
  const KvVector3 p[4] = {Corner(0), Corner(1), Corner(2), Corner(3)};
  CornerBox(p, 4, lo, hi);
}

void SE_TPatch::BoundingSphere(KvVector3 &centre, double &radius) {
  const KvVector3 p[4] = {Corner(0), Corner(1), Corner(2), Corner(3)};
  SE_FourCornerSphere(p, centre, radius);
}

unsigned char SE_TPatch::IntersectBox(KvVector3 lo, KvVector3 hi) {
  KvVector3 blo, bhi;
  BoundingBox(blo, bhi);
  for (int k = 0; k < 3; k++)
    if (std::fmin(bhi[k], hi[k]) < std::fmax(blo[k], lo[k]))
      return 0;
  KvVector3 c;
  double r;
  BoundingSphere(c, r);
  if (r * r < KvBoxDistance2(c, lo, hi))
    return 0;
  return 1;
}

unsigned char SE_TPatch::IntersectSphere(KvVector3 centre, double radius) {
  KvVector3 blo, bhi;
  BoundingBox(blo, bhi);
  if (radius * radius < KvBoxDistance2(centre, blo, bhi))
    return 0;
  KvVector3 c;
  double r;
  BoundingSphere(c, r);
  if ((radius + r) * (radius + r) < (c - centre).SqLength())
    return 0;
  return 1;
}

long SE_PieceBytes(const KvMetaObject *piece) {
  if (dynamic_cast<const SE_TPatch *>(piece))
    return KvHeapBytes(sizeof(SE_TPatch));
  if (dynamic_cast<const SE_Triangle *>(piece))
    return KvHeapBytes(sizeof(SE_Triangle));
  return KvHeapBytes(sizeof(KvMetaObject));
}

void SE_SetPieceIndex(KvMetaObject *piece, long index) {
  if (auto *quad = dynamic_cast<SE_TPatch *>(piece))
    quad->piece = static_cast<uint32_t>(index);
  else if (auto *triangle = dynamic_cast<SE_Triangle *>(piece))
    triangle->piece = static_cast<uint32_t>(index);
}

long SE_PieceIndex(const KvMetaObject *piece) {
  if (auto *quad = dynamic_cast<const SE_TPatch *>(piece))
    return quad->piece;
  if (auto *triangle = dynamic_cast<const SE_Triangle *>(piece))
    return triangle->piece;
  return -1;
}

template <class Triangle, class Quad>
KvMetaObject *SE_MakeLeaf(KvObject *surface, const KvVector2 &lo, const KvVector2 &hi,
                          const KvVector3 world[4], const KvVector3 &anchor, double collapsed) {
  const KvVector3 p[4] = {world[0] - anchor, world[1] - anchor, world[2] - anchor,
                          world[3] - anchor};
  const double eps = collapsed;
  int skip = -1;  // the corner left out of a triangle
  if ((world[1] - world[0]).SqLength() < eps || (world[2] - world[1]).SqLength() < eps)
    skip = 1;
  else if ((world[3] - world[2]).SqLength() < eps || (world[0] - world[3]).SqLength() < eps)
    skip = 3;
  if (skip < 0) {
    Quad *quad = new (std::nothrow) Quad(surface);
    if (quad) {
      quad->SetRectangle(lo, hi);
      for (int i = 0; i < 4; i++)
        quad->SetCorner(i, p[i]);
      quad->Init();
    }
    return quad;
  }
  Triangle *triangle = new (std::nothrow) Triangle(surface);
  if (triangle) {
    triangle->SetVertex(0, p[0], lo.x, lo.y);
    if (skip == 1)
      triangle->SetVertex(1, p[3], lo.x, hi.y);
    else
      triangle->SetVertex(1, p[1], hi.x, lo.y);
    triangle->SetVertex(2, p[2], hi.x, hi.y);
    triangle->Init();
  }
  return triangle;
}

template KvMetaObject *SE_MakeLeaf<SE_Triangle, SE_TPatch>(KvObject *, const KvVector2 &,
                                                           const KvVector2 &, const KvVector3[4],
                                                           const KvVector3 &, double);
template KvMetaObject *SE_MakeLeaf<SE2_Triangle, SE2_TPatch>(KvObject *, const KvVector2 &,
                                                             const KvVector2 &, const KvVector3[4],
                                                             const KvVector3 &, double);
