// Adaptive subdivision of a two-dimensional light's domain.
#include "lights/cell_subdivision.h"

#include <cmath>

#include "scene/light_integrator.h"
#include "scene/ray_budget.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"
#include "scene/tables.h"

namespace {

void Evaluate(KvLight *light, KvLightIntegrator *integrator, double ua, double va, double ub,
              double vb, KvVector3 &out, long channel, unsigned char flag) {
  double s[4] = {ua, va, ub, vb};
  integrator->Illumination(light, s, out, channel, flag);
}

// Pieces (halved or evaluated) one rectangle may be cut into: past them
// every piece left is evaluated whole.  Only a light seen at a large angle
// at every scale (a corner at 1e300, say) comes near; without it such a
// light could ask for 4^16 pieces at one shading point.
constexpr long kMaxCellPieces = 1L << 16;

void Subdivide(KvScene *scene, KvLight *light, const KvLightSurface &surface, double ua, double va,
               double ub, double vb, KvLightIntegrator *integrator, KvVector3 &out, long channel,
               unsigned char flag, int du, int dv, long &pieces);

}  // namespace

void KvLightSurface::PieceCentre(double ua, double va, double ub, double vb, KvVector3 &out) const {
  Interpolate((ua + ub) * 0.5, (va + vb) * 0.5, out);
}

void KvCellMeasures(KvScene *scene, const KvLightSurface &surface, double ua, double va, double ub,
                    double vb, KvLightIntegrator *integrator, double a, double &mu, double &mv,
                    double &amax, double &amin) {
  KvVector3 k00, k10, k01, k11;
  surface.Interpolate(ua, va, k00);
  surface.Interpolate(ub, va, k10);
  surface.Interpolate(ua, vb, k01);
  surface.Interpolate(ub, vb, k11);
  double m1, m2, m3, m4;
  if (integrator->HasPosition()) {
    // The angle each edge subtends at the shading point.
    KvVector3 x;
    integrator->GetPosition(x);
    KvVector3 d[4] = {k00 - x, k10 - x, k01 - x, k11 - x};
    for (KvVector3 &w : d) {
      double length = w.Length();
      if (length != 0.0)
        w = w * (1.0 / length);
    }
    // An edge collapsed onto one point subtends nothing, also when that
    // point is the shading point: halving it would change nothing.
    auto angle = [&](int i, const KvVector3 &p, int j, const KvVector3 &q) {
      return p == q ? 0.0 : KvTableAcos(Dot(d[i], d[j]));
    };
    m1 = angle(0, k00, 1, k10);
    m2 = angle(2, k01, 3, k11);
    m3 = angle(0, k00, 2, k01);
    m4 = angle(1, k10, 3, k11);
    amax = KvGetLightingMaxAngle(scene) / a + 1e-8;
    amin = KvGetLightingMinAngle(scene) / a + 1e-8;
  } else {
    m1 = (k10 - k00).Length();
    m2 = (k11 - k01).Length();
    m3 = (k01 - k00).Length();
    m4 = (k11 - k10).Length();
    amax = KvGetLightingMaxPatchEdge(scene) / a + 1e-8;
    amin = KvGetLightingMinPatchEdge(scene) / a + 1e-8;
  }
  mu = m1 > m2 ? m1 : m2;
  mv = m3 > m4 ? m3 : m4;
}

void KvSubdivideCell(KvScene *scene, KvLight *light, const KvLightSurface &surface, double ua,
                     double va, double ub, double vb, KvLightIntegrator *integrator, KvVector3 &out,
                     long channel, unsigned char flag, int du, int dv) {
  long pieces = 0;
  Subdivide(scene, light, surface, ua, va, ub, vb, integrator, out, channel, flag, du, dv, pieces);
}

namespace {

void Subdivide(KvScene *scene, KvLight *light, const KvLightSurface &surface, double ua, double va,
               double ub, double vb, KvLightIntegrator *integrator, KvVector3 &out, long channel,
               unsigned char flag, int du, int dv, long &pieces) {
  out = KvVector3(0.0, 0.0, 0.0);
  // At the depth bound along both axes, past the piece budget, or with the
  // camera sample's ray budget or its pixel's spent, the piece is evaluated
  // whole.
  if (++pieces > kMaxCellPieces || (du >= KV_MAX_CELL_HALVINGS && dv >= KV_MAX_CELL_HALVINGS) ||
      KvRayBudgetSpent()) {
    Evaluate(light, integrator, ua, va, ub, vb, out, channel, flag);
    return;
  }
  double a = scene->GetADCValue(channel);
  double t = KvGetLightingThreshold(scene) / a;
  double mu, mv, amax, amin;
  KvCellMeasures(scene, surface, ua, va, ub, vb, integrator, a, mu, mv, amax, amin);
  // An axis at the depth bound is not halved again.
  if (du >= KV_MAX_CELL_HALVINGS)
    mu = 0.0;
  if (dv >= KV_MAX_CELL_HALVINGS)
    mv = 0.0;
  double um = (ua + ub) * 0.5, vm = (va + vb) * 0.5;
  KvVector3 c;
  auto quarters = [&]() {
    Subdivide(scene, light, surface, ua, va, um, vm, integrator, c, channel, flag, du + 1,
              dv + 1, pieces);
    out = out + c;
    Subdivide(scene, light, surface, um, va, ub, vm, integrator, c, channel, flag, du + 1,
              dv + 1, pieces);
    out = out + c;
    Subdivide(scene, light, surface, ua, vm, um, vb, integrator, c, channel, flag, du + 1,
              dv + 1, pieces);
    out = out + c;
    Subdivide(scene, light, surface, um, vm, ub, vb, integrator, c, channel, flag, du + 1,
              dv + 1, pieces);
    out = out + c;
  };
  auto halvesU = [&]() {
    Subdivide(scene, light, surface, ua, va, um, vb, integrator, c, channel, flag, du + 1,
              dv, pieces);
    out = out + c;
    Subdivide(scene, light, surface, um, va, ub, vb, integrator, c, channel, flag, du + 1,
              dv, pieces);
    out = out + c;
  };
  auto halvesV = [&]() {
    Subdivide(scene, light, surface, ua, va, ub, vm, integrator, c, channel, flag, du,
              dv + 1, pieces);
    out = out + c;
    Subdivide(scene, light, surface, ua, vm, ub, vb, integrator, c, channel, flag, du,
              dv + 1, pieces);
    out = out + c;
  };

  if (t < 1e-8) {
    // No lighting test: cut by size alone, down to the lower bound.
    if (mu > amin && mv > amin)
      quarters();
    else if (mu > amin)
      halvesU();
    else if (mv > amin)
      halvesV();
    else
      Evaluate(light, integrator, ua, va, ub, vb, out, channel, flag);
    return;
  }

  // The quarters evaluated below have half the extent: the bounds double.
  double big = 2.0 * amax, small = 2.0 * amin;
  if (mu > big && mv > big) {
    quarters();
    return;
  }
  KvVector3 q1, q2, q3, q4;
  if (mu < big || mv < big) {
    Evaluate(light, integrator, ua, va, um, vm, q1, channel, flag);
    Evaluate(light, integrator, um, va, ub, vm, q2, channel, flag);
    Evaluate(light, integrator, ua, vm, um, vb, q3, channel, flag);
    Evaluate(light, integrator, um, vm, ub, vb, q4, channel, flag);
  }
  double t2 = t * t;
  double diffU = std::fmax((q2 - q1).SqLength(), (q4 - q3).SqLength());
  double diffV = std::fmax((q3 - q1).SqLength(), (q4 - q2).SqLength());
  bool splitU = mu > small && (mu > big || (flag && diffU > t2));
  bool splitV = mv > small && (mv > big || (flag && diffV > t2));
  if (splitU && splitV)
    quarters();
  else if (splitU)
    halvesU();
  else if (splitV)
    halvesV();
  else
    out = q1 + q2 + q3 + q4;
}

}  // namespace
