// Fresnel terms and normals perturbed by a displacement pattern.
#include "scene/fresnel.h"

#include <cmath>

#include "patterns/framework/pattern.h"
#include "scene/object.h"

double _KvBias_Const = 1.0 / std::log(0.5);

namespace {

KvVector3 CrossOf(const KvVector3 &a, const KvVector3 &b) {
  KvVector3 out;
  Cross(a, b, out);
  return out;
}

// Angle whose cosine is c, for c in [0, 1]; rounding just above 1 gives 0.
double AngleOfCosine(double c) {
  double s2 = 1.0 - c * c;
  return std::atan2(std::sqrt(s2 > 0.0 ? s2 : 0.0), c);
}

// Unpolarised reflectance for relative index n at cosine x; total internal
// reflection (no real g) reflects everything.
double Reflectance(double n, double x) {
  double g2 = n * n + x * x - 1.0;
  if (g2 < 0.0)
    return 1.0;
  double g = std::sqrt(g2);
  if (g + x == 0.0)
    return 1.0;
  double a = (g - x) / (g + x);
  double b = (x * (g + x) - 1.0) / (x * (g - x) + 1.0);
  return 0.5 * a * a * (1.0 + b * b);
}

}  // namespace

void KvFresnel(double ni, double nt, const KvVector3 &I, const KvVector3 &N, const KvVector3 &T,
               double &R, double &Tr) {
  double ti = AngleOfCosine(std::fabs(Dot(I, N)));
  double tt = AngleOfCosine(std::fabs(Dot(N, T)));
  double sumSin = std::sin(ti + tt);
  double sumSin2 = sumSin * sumSin;
  if (sumSin2 > 1e-8) {
    double difSin = std::sin(ti - tt);
    double difTan = std::tan(ti - tt);
    double sumTan = std::tan(ti + tt);
    R = 0.5 * (difSin * difSin / sumSin2 + difTan * difTan / (sumTan * sumTan));
  } else {
    // Normal incidence: only the indices decide.
    double r = (ni - nt) / (ni + nt);
    R = r * r;
  }
  Tr = 1.0 - R;
}

void KvFresnel(double n, const KvVector3 &a, const KvVector3 &b, double &R, double &Rb) {
  KvVector3 an = a, bn = b;
  an.Normalize();
  bn.Normalize();
  double c = std::fabs(Dot(an, bn));
  if (n == 1.0 && c == 1.0) {
    R = 0.0;
    Rb = 1.0;
    return;
  }
  if (n == 1.0 && c == 0.0) {
    R = 1.0;
    Rb = 0.0;
    return;
  }
  R = Reflectance(n, c);
  Rb = Reflectance(n, 1.0 - c);
}

KvVector3 &KvComputeNormal(KvNode node, KvPattern *pattern, KvVector3 &P, KvVector3 &N) {
  if (!pattern) {
    P = node.point;
    N = node.normal;
    return N;
  }
  if (!node.object || !node.object->IsSurface()) {
    const KvVector3 n = node.normal;
    KvVector3 t1(n.z - n.y, n.x - n.z, n.y - n.x);
    // A normal along (1, 1, 1) needs another helper axis: take the one the
    // normal leans on least.
    if (t1.Length() <= 1e-9 * n.Length()) {
      double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
      KvVector3 axis = (ax <= ay && ax <= az) ? KvVector3(1.0, 0.0, 0.0)
                       : (ay <= az)           ? KvVector3(0.0, 1.0, 0.0)
                                              : KvVector3(0.0, 0.0, 1.0);
      t1 = CrossOf(axis, n);
    }
    KvVector3 t2 = CrossOf(n, t1);
    t1.Normalize();
    t2.Normalize();
    t1 = t1 * 1e-6;
    t2 = t2 * 1e-6;
    KvNode h1 = node, h2 = node;
    h1.point = h1.point + t1;
    h1.geometricPoint = h1.geometricPoint + t1;
    h2.point = h2.point + t2;
    h2.geometricPoint = h2.geometricPoint + t2;
    KvVector3 d0, d1, d2;
    pattern->Displace(node, d0);
    pattern->Displace(h1, d1);
    pattern->Displace(h2, d2);
    KvVector3 m = CrossOf(d1 - d0, d2 - d0);
    if (Dot(m, n) < 0.0)
      m = -m;
    // Unit length, as on a surface: the cross product of the 1e-6 steps is
    // about 1e-12 long and would vanish beside other normals.
    m.Normalize();
    N = m;
    P = d0;
    return N;
  }

  const KvObject *object = node.object;
  const double u = node.u, v = node.v;
  KvNode h = node;
  object->Parametrize(u, v, h);
  KvVector3 ns = h.normal;
  double du = node.du < 1e-6 ? 1e-6 : node.du;
  double dv = node.dv < 1e-6 ? 1e-6 : node.dv;
  KvNode hu = h, hv = h;
  object->Parametrize(u + du, v, hu);
  object->Parametrize(u, v + dv, hv);
  // Step past degenerate parameter lines (the poles of a sphere).
  KvVector3 eu = hu.point - h.point;
  for (double step = 2.0 * du; eu.Length() < 1e-8 && step < 1.0; step *= 2.0) {
    object->Parametrize(u + step, v, hu);
    eu = hu.point - h.point;
  }
  KvVector3 ev = hv.point - h.point;
  for (double step = 2.0 * dv; ev.Length() < 1e-8 && step < 1.0; step *= 2.0) {
    object->Parametrize(u, v + step, hv);
    ev = hv.point - h.point;
  }
  KvVector3 ng = CrossOf(eu, ev);
  if (Dot(ng, ns) < 0.0)
    ng = -ng;
  KvVector3 d0, d1, d2;
  pattern->Displace(h, d0);
  pattern->Displace(hu, d1);
  pattern->Displace(hv, d2);
  KvVector3 m = CrossOf(d1 - d0, d2 - d0);
  if (Dot(m, ns) < 0.0)
    m = -m;
  ns.Normalize();
  ng.Normalize();
  m.Normalize();
  // The displaced normal keeps the shading normal's departure from the
  // geometric one.
  N = m + (ns - ng);
  P = d0;
  return N;
}

KvVector3 KvComputeNormal(KvNode node, KvPattern *pattern) {
  KvVector3 P, N;
  KvComputeNormal(node, pattern, P, N);
  return N;
}

KvVector3 KvComputeNormal(KvNode node, KvPattern &pattern) {
  return KvComputeNormal(node, &pattern);
}
