// The caching engine's patch: bounds by one trial refinement, the lazy split
// into micro-primitives, the box and sphere tests and the bilinear ray test.
#include "surface_engine/engine_patch.h"

#include <cmath>

#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"
#include "surface_engine/micro_primitive.h"
#include "surface_engine/surface_engine.h"
#include "surface_engine/surface_split.h"

namespace {

double Cross2(double x1, double x2, double y1, double y2) { return x1 * y2 - x2 * y1; }

// Squared distance from c to the box lo-hi.
double BoxDistance2(const KvVector3 &c, const KvVector3 &lo, const KvVector3 &hi) {
  double s = 0.0;
  for (int a = 0; a < 3; a++) {
    if (c[a] < lo[a])
      s += (c[a] - lo[a]) * (c[a] - lo[a]);
    else if (c[a] > hi[a])
      s += (c[a] - hi[a]) * (c[a] - hi[a]);
  }
  return s;
}

}  // namespace

void SE_Patch::SetRectangle(const KvVector2 &lo, const KvVector2 &hi) {
  ua = static_cast<float>(lo.x);
  va = static_cast<float>(lo.y);
  ub = static_cast<float>(hi.x);
  vb = static_cast<float>(hi.y);
}

void SE_Patch::SetCorner(int i, const KvVector3 &p) { KvPlaceRelative(P[i], p, engine->Anchor()); }

void SE_Patch::SetModeEdges(int mode, const unsigned char edges[4]) {
  int bits = mode & 3;
  for (int k = 0; k < 4; k++)
    if (edges[k])
      bits |= 1 << (2 + k);
  modeEdges = static_cast<unsigned char>(bits);
}

void SE_Patch::Init() {
  float *lo = bounds, *hi = bounds + 3;
  for (int a = 0; a < 3; a++) {
    lo[a] = hi[a] = P[0][a];
    for (int i = 1; i < 4; i++) {
      if (P[i][a] < lo[a])
        lo[a] = P[i][a];
      if (P[i][a] > hi[a])
        hi[a] = P[i][a];
    }
  }
  if (IsFinal())
    return;
  // Refine once and keep only the extent of the pieces.
  KvPointerArray<KvMetaObject *> scratch(10);
  Split(scratch);
  for (long i = 0; i < scratch.GetSize(); i++) {
    KvVector3 plo, phi;
    scratch[i]->BoundingBox(plo, phi);
    for (int a = 0; a < 3; a++) {
      if (plo[a] < lo[a])
        lo[a] = static_cast<float>(plo[a]);
      if (phi[a] > hi[a])
        hi[a] = static_cast<float>(phi[a]);
    }
    delete scratch[i];
  }
  for (int a = 0; a < 3; a++) {
    float extent = hi[a] - lo[a];
    double p = 1e-5 * extent;
    if (p < 1e-6)
      p = 1e-6;
    lo[a] = static_cast<float>(lo[a] - p);
    hi[a] = static_cast<float>(hi[a] + p);
  }
}

void SE_Patch::Split(KvPointerArray<KvMetaObject *> &list) {
  const KvVector2 lo(ua, va), hi(ub, vb);
  // The split evaluates the surface in world space.
  const KvVector3 &anchor = engine->Anchor();
  const KvVector3 c[4] = {KvPlaceWorld(P[0], anchor), KvPlaceWorld(P[1], anchor),
                          KvPlaceWorld(P[2], anchor), KvPlaceWorld(P[3], anchor)};
  if (IsFinal()) {
    Leaf(list, lo, hi, c);
    return;
  }
  const unsigned char e[4] = {EdgeActive(0), EdgeActive(1), EdgeActive(2), EdgeActive(3)};
  if (engine->GetSettings().uniform || Mode() == 3)
    Split(list, lo, hi, c[0], c[1], c[2], c[3], e[0], e[1], e[2], e[3], depth);
  else if (Mode() & 1)
    USplit(list, lo, hi, c[0], c[1], c[2], c[3], e[0], e[2], depth);
  else
    VSplit(list, lo, hi, c[0], c[1], c[2], c[3], e[1], e[3], depth);
}

// Stops at the maximum depth; every edge that is not fine asks for a split;
// every rectangle cut no further becomes a micro-primitive.
class SE_Patch::Dicer : public KvRectangleDicer {
 public:
  Dicer(SE_Patch &patch_, KvPointerArray<KvMetaObject *> &list_)
      : KvRectangleDicer(patch_.engine->GetSettings(), patch_.engine->GetScene(), patch_.surface),
        patch(patch_),
        list(list_) {}

 protected:
  void Leaf(const KvVector2 &lo, const KvVector2 &hi, const KvVector3 corners[4], long) override {
    patch.Leaf(list, lo, hi, corners);
  }
  long Pieces() const override { return list.GetSize(); }

 private:
  SE_Patch &patch;
  KvPointerArray<KvMetaObject *> &list;
};

void SE_Patch::Split(KvPointerArray<KvMetaObject *> &list, const KvVector2 &lo, const KvVector2 &hi,
                     const KvVector3 &p0, const KvVector3 &p1, const KvVector3 &p2,
                     const KvVector3 &p3, unsigned char e0, unsigned char e1, unsigned char e2,
                     unsigned char e3, long level) {
  Dicer(*this, list).Split(lo, hi, p0, p1, p2, p3, e0, e1, e2, e3, level);
}

void SE_Patch::USplit(KvPointerArray<KvMetaObject *> &list, const KvVector2 &lo,
                      const KvVector2 &hi, const KvVector3 &p0, const KvVector3 &p1,
                      const KvVector3 &p2, const KvVector3 &p3, unsigned char e0, unsigned char e2,
                      long level) {
  Dicer(*this, list).USplit(lo, hi, p0, p1, p2, p3, e0, e2, level);
}

void SE_Patch::VSplit(KvPointerArray<KvMetaObject *> &list, const KvVector2 &lo,
                      const KvVector2 &hi, const KvVector3 &p0, const KvVector3 &p1,
                      const KvVector3 &p2, const KvVector3 &p3, unsigned char e1, unsigned char e3,
                      long level) {
  Dicer(*this, list).VSplit(lo, hi, p0, p1, p2, p3, e1, e3, level);
}

void SE_Patch::Leaf(KvPointerArray<KvMetaObject *> &list, const KvVector2 &lo, const KvVector2 &hi,
                    const KvVector3 corners[4]) {
  if (KvMetaObject *leaf =
          SE_MakeLeaf<SE_Triangle, SE_TPatch>(surface, lo, hi, corners, engine->Anchor(),
                                              engine->Collapsed()))
    list.Add(leaf);
}

void SE_Patch::BoundingBox(KvVector3 &lo, KvVector3 &hi) {
  lo = KvVector3(bounds[0], bounds[1], bounds[2]);
  hi = KvVector3(bounds[3], bounds[4], bounds[5]);
}

void SE_Patch::BoundingSphere(KvVector3 &centre, double &radius) {
  if (IsFinal()) {
    const KvVector3 c[4] = {Corner(0), Corner(1), Corner(2), Corner(3)};
    SE_FourCornerSphere(c, centre, radius);
    return;
  }
  KvVector3 lo, hi;
  BoundingBox(lo, hi);
  centre = (lo + hi) * 0.5;
  radius = (hi - lo).Length() * 0.5;
}

unsigned char SE_Patch::IntersectBox(KvVector3 lo, KvVector3 hi) {
  KvVector3 blo, bhi;
  BoundingBox(blo, bhi);
  for (int a = 0; a < 3; a++) {
    double top = bhi[a] < hi[a] ? bhi[a] : hi[a];
    double bottom = blo[a] > lo[a] ? blo[a] : lo[a];
    if (top < bottom)
      return 0;
  }
  if (IsFinal()) {
    KvVector3 c;
    double r;
    BoundingSphere(c, r);
    if (r * r < BoxDistance2(c, lo, hi))
      return 0;
  }
  return 1;
}

unsigned char SE_Patch::IntersectSphere(KvVector3 centre, double radius) {
  KvVector3 blo, bhi;
  BoundingBox(blo, bhi);
  if (radius * radius < BoxDistance2(centre, blo, bhi))
    return 0;
  if (IsFinal()) {
    KvVector3 cb;
    double rb;
    BoundingSphere(cb, rb);
    if ((radius + rb) * (radius + rb) < (cb - centre).SqLength())
      return 0;
  }
  return 1;
}

bool SE_Patch::Meet(const KvRay &ray, double &t, KvVector3 &x, double &pu, double &pv) const {
  const KvVector3 &o = ray.origin, &d = ray.direction;
  const KvVector3 n1(d.z - d.y, d.x - d.z, d.y - d.x);
  KvVector3 n2;
  Cross(n1, d, n2);
  double a[4], b[4];
  for (int i = 0; i < 4; i++) {
    KvVector3 q = Corner(i) - o;
    a[i] = Dot(n1, q);
    b[i] = Dot(n2, q);
  }
  const double e1 = a[1] - a[0], e2 = b[1] - b[0];
  const double f1 = a[3] - a[0], f2 = b[3] - b[0];
  const double g1 = a[0] - a[1] + a[2] - a[3], g2 = b[0] - b[1] + b[2] - b[3];
  const double k2 = Cross2(g1, g2, f1, f2);
  const double k1 = Cross2(g1, g2, a[0], b[0]) + Cross2(e1, e2, f1, f2);
  const double k0 = Cross2(e1, e2, a[0], b[0]);
  double row;
  if (std::fabs(k2) >= 1e-8) {
    double disc = k1 * k1 - 4.0 * k2 * k0;
    if (disc < 0.0)
      return false;
    double q = -(k1 + (k1 < 0.0 ? -1.0 : 1.0) * std::sqrt(disc)) / 2.0;
    row = q / k2;
    if (row < 0.0 || row > 1.0)
      row = k0 / q;
  } else {
    if (std::fabs(k1) < 1e-8)
      return false;
    row = -k0 / k1;
  }
  if (!(row >= 0.0 && row <= 1.0))
    return false;
  double den = ((1 - row) * a[1] + row * a[2]) - ((1 - row) * a[0] + row * a[3]);
  double s;
  if (std::fabs(den) >= 1e-8) {
    s = -((1 - row) * a[0] + row * a[3]) / den;
  } else {
    den = ((1 - row) * b[1] + row * b[2]) - ((1 - row) * b[0] + row * b[3]);
    if (std::fabs(den) < 1e-8)
      return false;
    s = -((1 - row) * b[0] + row * b[3]) / den;
  }
  if (!(s >= 0.0 && s <= 1.0))
    return false;
  const KvVector3 p0 = Corner(0), p1 = Corner(1), p2 = Corner(2), p3 = Corner(3);
  x = (p0 * (1 - s) + p1 * s) * (1 - row) + (p3 * (1 - s) + p2 * s) * row;
  t = Dot(x - o, d);
  pu = (1 - s) * ua + s * ub;
  pv = (1 - row) * va + row * vb;
  return true;
}

unsigned char SE_Patch::Intersect(const KvRay &ray, KvNode &node, double tmin, double tmax) {
  double t, pu, pv;
  KvVector3 x;
  if (!Meet(ray, t, x, pu, pv) || t < tmin || t > tmax)
    return 0;
  if (!surface->IsContaining(pu, pv))
    return 0;
  node.point = x;
  node.distance = t;
  node.u = pu;
  node.v = pv;
  node.geometricPoint = x;
  node.geometricNormal = node.normal;
  node.origin = ray.origin;
  node.object = surface;
  node.material = surface->GetMaterial();
  node.primitive = static_cast<KvMetaObject *>(this);
  return 1;
}

long SE_Patch::Intersect(const KvRay &ray, KvNodeStack &stack) {
  double t, pu, pv;
  KvVector3 x;
  if (!Meet(ray, t, x, pu, pv) || !surface->IsContaining(pu, pv))
    return 0;
  stack.SetSize(stack.count + 1);
  KvNode &node = stack.nodes[stack.count - 1];
  node = KvNode();
  node.distance = t;
  node.origin = ray.origin;
  node.point = x;
  node.geometricPoint = x;
  node.u = pu;
  node.v = pv;
  node.object = surface;
  node.material = surface->GetMaterial();
  node.primitive = static_cast<KvMetaObject *>(this);
  return 1;
}
