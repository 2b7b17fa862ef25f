// Spherical light: points and cell weights of the sphere, the cell sample
// with its shadow test, the grid for the light loop, photons from the
// centre, and the factory of "spherical".
#include "lights/spherical.h"

#include <cmath>

#include "foundation/arg_list.h"
#include "lights/light_params.h"
#include "lights/photon_emission.h"
#include "lights/shadow_trace.h"
#include "scene/light_integrator.h"
#include "scene/ray_budget.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"

namespace {

const double kFourPi = 12.566370614359172;

// Half the base times the height of the triangle (a, b, c) over the side
// from a to b.
double SPTriangle(const KvVector3 &a, const KvVector3 &b, const KvVector3 &c) {
  KvVector3 e = b - a;
  double length = e.Length();
  KvVector3 unit = length != 0.0 ? e * (1.0 / length) : e;
  KvVector3 f = c - a;
  KvVector3 h = f - unit * Dot(f, unit);
  return 0.5 * length * h.Length();
}

double Wrap(double x) {
  if (x < 0.0 || x > 1.0) {
    x -= std::trunc(x);
    if (x < 0.0)
      x += 1.0;
  }
  return x;
}

}  // namespace

KvSphericalLight::KvSphericalLight(KvScene *scene_)
    : KvLight(scene_),
      color(1.0, 1.0, 1.0),
      centre(0.0, 0.0, 0.0),
      radius(1.0),
      uCells(4),
      vCells(2),
      uStep(0.25),
      vStep(0.5),
      decay(2.0),
      shadows(1) {}

KvSphericalLight::~KvSphericalLight() {}

void KvSphericalLight::SetSamples(long n) {
  if (n > KV_MAX_SPHERE_ROWS)
    n = KV_MAX_SPHERE_ROWS;
  uCells = 2 * n;
  vCells = n;
  uStep = 1.0 / static_cast<double>(2 * n);
  vStep = 1.0 / static_cast<double>(n);
}

KvVector3 KvSphericalLight::WorldCentre() const { return lcs ? lcs->Point(centre) : centre; }

void KvSphericalLight::Interpolate(double u, double v, KvVector3 &out) const {
  u = Wrap(u);
  v = Wrap(v);
  double z = 2.0 * v - 1.0;
  double r = std::sqrt(1.0 - z * z);
  double phi = 2.0 * M_PI * u;
  KvVector3 local = centre + KvVector3(r * std::cos(phi), r * std::sin(phi), z) * radius;
  // The transform is read at every call, so that a later change of it is
  // followed.
  out = lcs ? lcs->Point(local) : local;
}

double KvSphericalLight::Weight(double ua, double va, double ub, double vb) const {
  KvVector3 c00, c10, c01, c11;
  Interpolate(ua, va, c00);
  Interpolate(ub, va, c10);
  Interpolate(ua, vb, c01);
  Interpolate(ub, vb, c11);
  // Both pairs of corners on one point each (a cell from pole to pole):
  // the quadrilateral has no area, though the cell covers (ub - ua)(vb -
  // va) of the sphere, which is the exact share of any cell.
  if (c00 == c10 && c01 == c11)
    return (ub - ua) * (vb - va);
  double area = SPTriangle(c00, c10, c01) + SPTriangle(c10, c01, c11);
  return area / (kFourPi * radius * radius);
}

void KvSphericalLight::PieceCentre(double ua, double va, double ub, double vb,
                                   KvVector3 &out) const {
  // (u, v) maps area evenly (z = 2v - 1 and the azimuth 2 pi u are
  // Archimedes' equal-area coordinates), so the middle of the piece's area
  // is the mean of its points over the rectangle: in z the middle of the
  // band, across it the mean of sqrt(1 - z^2) over the band times the mean
  // of (cos, sin) over the azimuths.  The whole sphere's is its centre.
  auto clamp = [](double z) { return z < -1.0 ? -1.0 : (z > 1.0 ? 1.0 : z); };
  const double z0 = clamp(2.0 * va - 1.0), z1 = clamp(2.0 * vb - 1.0);
  // The integral of sqrt(1 - z^2).
  auto f = [](double z) { return 0.5 * (z * std::sqrt(1.0 - z * z) + std::asin(z)); };
  const double r = z1 != z0 ? (f(z1) - f(z0)) / (z1 - z0) : std::sqrt(1.0 - z0 * z0);
  // The mean of cos over an arc is the cosine at its middle times
  // sin(h) / h, h its half-width: no difference of sines, which would
  // cancel on a small arc.
  const double mid = M_PI * (ua + ub), h = M_PI * (ub - ua);
  const double shrink = h != 0.0 ? std::sin(h) / h : 1.0;
  KvVector3 local =
      centre +
      KvVector3(r * shrink * std::cos(mid), r * shrink * std::sin(mid), 0.5 * (z0 + z1)) * radius;
  out = lcs ? lcs->Point(local) : local;
}

void KvSphericalLight::GetPosition(double *cell, KvVector3 &p) const {
  if (cell)
    PieceCentre(cell[0], cell[1], cell[2], cell[3], p);
  else
    PieceCentre(0.0, 0.0, 1.0, 1.0, p);
}

void KvSphericalLight::GetDirection(double *cell, const KvVector3 &point, KvVector3 &d) const {
  KvVector3 p;
  GetPosition(cell, p);
  d = point - p;
}

void KvSphericalLight::Init() {
  outer.SetSize(0);
  KvGetOuterMaterialStack(scene, WorldCentre(), outer);
}

void KvSphericalLight::Emit(double *cell, const KvVector3 &point, KvVector3 &out, long channel,
                            unsigned char flag, long tag) {
  double ua = 0.0, va = 0.0, ub = 1.0, vb = 1.0;
  if (cell) {
    ua = cell[0];
    va = cell[1];
    ub = cell[2];
    vb = cell[3];
  }
  // From the point the integrator took the distance and direction at.
  KvVector3 s;
  PieceCentre(ua, va, ub, vb, s);
  KvVector3 light = color * (Weight(ua, va, ub, vb) * KV_INV_PI);
  if (!(flag && shadows && KvAreShadowsOn(scene))) {
    out = light;
    return;
  }
  // Flag 1 traces through the surfaces; other flags ask for the media only.
  KvShadowSample(scene, outer, s, light, point, out, channel, tag, flag == 1);
}

void KvSphericalLight::Emit(KvVector3 start, KvVector3 c, KvVector3 point, KvVector3 &out,
                            long shadowChannel, long, long tag) {
  KvShadowTrace(scene, start, c, point, out, shadowChannel, tag);
}

void KvSphericalLight::Emit(double *domain, KvLightIntegrator *integrator, KvVector3 &out,
                            long channel, unsigned char flag) {
  double whole[4] = {0.0, 0.0, 1.0, 1.0};
  double *d = domain ? domain : whole;
  out = KvVector3(0.0, 0.0, 0.0);
  // Deep and irradiance-gathering paths, and a camera sample past its ray
  // budget or its pixel's, take one sample of the whole domain.
  if (scene->PathDepth(channel) >= KvGetLightingDepth(scene) ||
      KvGetRadDepth(scene, channel) != 0 || KvGetRadEvaluation(scene) || KvRayBudgetSpent()) {
    integrator->Illumination(this, d, out, channel, flag);
    return;
  }
  double du = (d[2] - d[0]) * uStep, dv = (d[3] - d[1]) * vStep;
  for (long i = 0; i < uCells; ++i) {
    for (long j = 0; j < vCells; ++j) {
      double ua = d[0] + static_cast<double>(i) * du;
      double va = d[1] + static_cast<double>(j) * dv;
      double cell[4] = {ua, va, ua + du, va + dv};
      KvVector3 c(0.0, 0.0, 0.0);
      integrator->Illumination(this, cell, c, channel, flag);
      out = out + c;
    }
  }
}

void KvSphericalLight::Emit(double ua, double va, double ub, double vb,
                            KvLightIntegrator *integrator, KvVector3 &out, long channel,
                            unsigned char flag) {
  KvSubdivideCell(scene, this, *this, ua, va, ub, vb, integrator, out, channel, flag);
}

void KvSphericalLight::Spawn() {
  SLHilbertSequence probeWalker, walker;
  KvEmitSpherePhotons(scene, "KvSphericalLight::Spawn()", WorldCentre(), color, decay, probeWalker,
                      walker);
}

KvLight *KvSphericalLightFactory::Create(const KvArgList &args) {
  KvLightParameterWalk walk(scene, args, "KvSphericalLightFactory::Create()");
  if (walk.Refused())
    return nullptr;
  KvSphericalLight *light = new KvSphericalLight(scene);
  while (walk.Next()) {
    if (walk.Is("color")) {
      KvVector3 c;
      if (walk.Color(c))
        light->SetColor(c);
    } else if (walk.Is("position")) {
      KvVector3 p;
      if (walk.Vector(p))
        light->SetPosition(p);
    } else if (walk.Is("radius")) {
      double r;
      if (walk.Float(r)) {
        // A sphere of radius 0 has no area to share its light by.
        if (r == 0.0)
          walk.Report("wrong type for \"radius\" parameter");
        else
          light->SetRadius(r);
      }
    } else if (walk.Is("samples")) {
      long n;
      if (walk.Int(n))
        light->SetSamples(walk.ClampCount(n, 0, KV_MAX_SPHERE_ROWS - 1) + 1);
    } else if (!KvReadDecayParameter(walk, light) && !KvReadShadowsParameter(walk, light)) {
      walk.Unknown();
    }
  }
  // The centre and the surface's points on the axes of the light's frame,
  // in the scene's frame.
  KvVector3 reach[7];
  double r;
  light->GetRadius(r);
  for (int k = 0; k < 7; ++k) {
    KvVector3 p = light->GetCentre();
    if (k > 0)
      p[(k - 1) / 2] += k % 2 ? r : -r;
    reach[k] = light->GetLCS() ? light->GetLCS()->Point(p) : p;
  }
  if (!walk.WithinReach(reach, 7))
    return nullptr;
  return light;
}

KV_FACTORY_MAKER(KvSphericalLightFactory, KvLightFactory)
