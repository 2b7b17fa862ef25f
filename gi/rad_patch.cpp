// Corner-value patches: rectangles through the shared rectangle lookup and
// pruning, triangles through barycentric weights of corners 1 and 2.
#include "gi/rad_patch.h"

#include <cfloat>
#include <cmath>

#include "foundation/transform.h"
#include "gi/patch_rect.h"

namespace {

KvVector3 Widen(const float v[3]) { return KvVector3(v[0], v[1], v[2]); }

// Corner values of the rectangles with one set of values.
KvVector3 HemiCorner(const KvRadHemiPatch &p, int k) { return p.values[k]; }
KvVector3 HemiCornerF(const KvRadHemiPatchF &p, int k) { return Widen(p.values[k]); }

// The inverse of the matrix whose columns are the edges from corner 0 to
// corners 1 and 2, divided by the determinant unless the matrix is singular
// by the scale-relative rule of the transforms.
template <class Triangle>
void TriangleSetUV(Triangle &tri, double ua, double va, double ub, double vb, double uc,
                   double vc) {
  tri.uOrigin = (float)ua;
  tri.vOrigin = (float)va;
  double e1u = ub - ua, e1v = vb - va, e2u = uc - ua, e2v = vc - va;
  double det = e1u * e2v - e2u * e1v;
  double m[4] = {e2v, -e2u, -e1v, e1u};
  KvTransform frame;
  frame.Identity();
  frame.m[0] = e1u;
  frame.m[1] = e2u;
  frame.m[4] = e1v;
  frame.m[5] = e2v;
  double scale = KvTransformIsSingular(frame, det) ? 1.0 : 1.0 / det;
  for (int i = 0; i < 4; i++)
    tri.uvInverse[i] = (float)(m[i] * scale);
}

// Calls leaf(triangle, s, t) for every leaf below tri (tri included) that
// holds (u, v), children in array order; s and t weigh corners 1 and 2.
// Edges and corners count as inside.  The origin and the matrix are kept in
// single precision, which can move a point on an edge that two triangles
// share just outside both; a point within the rounding bound of those values
// is taken as inside, so such a point is answered by one of them.
template <class Triangle, class Leaf>
void TriangleLookup(const Triangle &tri, double u, double v, Leaf &&leaf) {
  const float *m = tri.uvInverse;
  double du = u - tri.uOrigin, dv = v - tri.vOrigin;
  double s = du * m[0] + dv * m[1];
  double t = du * m[2] + dv * m[3];
  const double ulps = 4.0 * FLT_EPSILON;
  double es = ulps * (std::fabs(m[0]) * (std::fabs(du) + std::fabs(tri.uOrigin)) +
                      std::fabs(m[1]) * (std::fabs(dv) + std::fabs(tri.vOrigin)));
  double et = ulps * (std::fabs(m[2]) * (std::fabs(du) + std::fabs(tri.uOrigin)) +
                      std::fabs(m[3]) * (std::fabs(dv) + std::fabs(tri.vOrigin)));
  if (!(s >= -es && s <= 1.0 + es && t >= -et && t <= 1.0 + et && s + t <= 1.0 + es + et))
    return;
  if (tri.children) {
    for (int i = 0; i < 4; i++)
      TriangleLookup(tri.children[i], u, v, leaf);
    return;
  }
  leaf(tri, s, t);
}

KvVector3 TriangleValue(const KvVector3 c[3], double s, double t) {
  return c[0] + (c[1] - c[0]) * s + (c[2] - c[0]) * t;
}

}  // namespace

void KvRadPatch::SetUV(double ua, double va, double ub, double vb) {
  KvRectSetUV(*this, ua, va, ub, vb);
}

void KvRadPatch::SetBf(const KvVector3 &a, const KvVector3 &b, const KvVector3 &c,
                       const KvVector3 &d) {
  valuesBf[0] = a;
  valuesBf[1] = b;
  valuesBf[2] = c;
  valuesBf[3] = d;
}

void KvRadPatch::SetBb(const KvVector3 &a, const KvVector3 &b, const KvVector3 &c,
                       const KvVector3 &d) {
  valuesBb[0] = a;
  valuesBb[1] = b;
  valuesBb[2] = c;
  valuesBb[3] = d;
}

void KvRadPatch::Parametrize(double u, double v, KvVector3 &bf, KvVector3 &bb) {
  KvRectLookup(*this, u, v, [&](const KvRadPatch &leaf, double s, double t) {
    bf = KvRectBilinear(leaf.valuesBf, s, t);
    bb = KvRectBilinear(leaf.valuesBb, s, t);
  });
}

void KvRadHemiPatch::SetUV(double ua, double va, double ub, double vb) {
  KvRectSetUV(*this, ua, va, ub, vb);
}

void KvRadHemiPatch::SetB(const KvVector3 &a, const KvVector3 &b, const KvVector3 &c,
                          const KvVector3 &d) {
  values[0] = a;
  values[1] = b;
  values[2] = c;
  values[3] = d;
}

void KvRadHemiPatch::Parametrize(double u, double v, KvVector3 &out) {
  KvRectLookup(*this, u, v, [&](const KvRadHemiPatch &leaf, double s, double t) {
    out = KvRectBilinear(leaf.values, s, t);
  });
}

void KvRadHemiPatch::Prune(double tolerance) { KvRectPrune(*this, tolerance, HemiCorner); }

double KvRadHemiPatch::Variance(const KvVector3 &q) { return KvRectVariance(*this, q, HemiCorner); }

void KvRadHemiPatchF::SetUV(double ua, double va, double ub, double vb) {
  KvRectSetUV(*this, ua, va, ub, vb);
}

void KvRadHemiPatchF::SetB(const KvVector3 &a, const KvVector3 &b, const KvVector3 &c,
                           const KvVector3 &d) {
  const KvVector3 *in[4] = {&a, &b, &c, &d};
  for (int k = 0; k < 4; k++)
    for (int i = 0; i < 3; i++)
      values[k][i] = (float)(*in[k])[i];
}

void KvRadHemiPatchF::Parametrize(double u, double v, KvVector3 &out) {
  KvRectLookup(*this, u, v, [&](const KvRadHemiPatchF &leaf, double s, double t) {
    KvVector3 v0 = Widen(leaf.values[0]), v1 = Widen(leaf.values[1]);
    KvVector3 v2 = Widen(leaf.values[2]), v3 = Widen(leaf.values[3]);
    KvVector3 a = v0 + (v1 - v0) * s, b = v2 + (v3 - v2) * s;
    out = a * (1.0 - t) + b * t;
  });
}

void KvRadHemiPatchF::Prune(double tolerance) { KvRectPrune(*this, tolerance, HemiCornerF); }

double KvRadHemiPatchF::Variance(const float *q) {
  return KvRectVariance(*this, Widen(q), HemiCornerF);
}

void KvRadTriangle::SetUV(double ua, double va, double ub, double vb, double uc, double vc) {
  TriangleSetUV(*this, ua, va, ub, vb, uc, vc);
}

void KvRadTriangle::SetBf(const KvVector3 &a, const KvVector3 &b, const KvVector3 &c) {
  valuesBf[0] = a;
  valuesBf[1] = b;
  valuesBf[2] = c;
}

void KvRadTriangle::SetBb(const KvVector3 &a, const KvVector3 &b, const KvVector3 &c) {
  valuesBb[0] = a;
  valuesBb[1] = b;
  valuesBb[2] = c;
}

void KvRadTriangle::Parametrize(double u, double v, KvVector3 &bf, KvVector3 &bb) {
  TriangleLookup(*this, u, v, [&](const KvRadTriangle &leaf, double s, double t) {
    bf = TriangleValue(leaf.valuesBf, s, t);
    bb = TriangleValue(leaf.valuesBb, s, t);
  });
}

void KvRadHemiTriangle::SetUV(double ua, double va, double ub, double vb, double uc, double vc) {
  TriangleSetUV(*this, ua, va, ub, vb, uc, vc);
}

void KvRadHemiTriangle::SetB(const KvVector3 &a, const KvVector3 &b, const KvVector3 &c) {
  values[0] = a;
  values[1] = b;
  values[2] = c;
}

void KvRadHemiTriangle::Parametrize(double u, double v, KvVector3 &out) {
  TriangleLookup(*this, u, v, [&](const KvRadHemiTriangle &leaf, double s, double t) {
    out = TriangleValue(leaf.values, s, t);
  });
}
