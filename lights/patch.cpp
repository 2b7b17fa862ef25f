// Patch light: corners and normal, the light sample of a rectangle of the
// patch with its shadow test, the adaptive subdivision for the light loop
// and Mesh, the photon emission per side, and the factory of "patch".
#include "lights/patch.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "foundation/poll.h"
#include "lights/cell_subdivision.h"
#include "lights/light_params.h"
#include "lights/photon_emission.h"
#include "lights/shadow_trace.h"
#include "scene/light_integrator.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"
#include "scene/tables.h"

namespace {

// Emission points of every patch light, never reset: successive photon
// passes continue the sequence.  On the sequence's overflow the last point
// is used again.
KvQuasiRandomSequence patchSequence(2);
float patchPoint[2] = {0.0f, 0.0f};

const char *const kSpawnLocation = "KvPatchLight::Spawn()";
// Scale of rand() to [0, 1) in the emission.
const double kRandScale = 4.656612873077393e-10;
const int kMaxHalvings = KV_MAX_CELL_HALVINGS;

double ALTriangleArea(const KvVector3 &x, const KvVector3 &y, const KvVector3 &z) {
  KvVector3 e = y - x;
  double length = e.Length();
  if (e.SqLength() != 0.0)
    e = e * (1.0 / length);
  KvVector3 w = z - x;
  KvVector3 h = w - e * Dot(w, e);
  return 0.5 * length * h.Length();
}

// The quadrilateral of four points in bilinear order, split along the
// diagonal from K1 to K2.
double ALQuadArea(const KvVector3 &k0, const KvVector3 &k1, const KvVector3 &k2,
                  const KvVector3 &k3) {
  return ALTriangleArea(k0, k1, k2) + ALTriangleArea(k1, k2, k3);
}

// Cosine-distributed direction about +z: a stratifies the azimuth, b the
// squared sine of the angle to the axis.
KvVector3 ALCosineDirection(double a, double b) {
  double phi = 6.283185307179586 * a;
  double r = std::sqrt(b);
  return KvVector3(r * std::cos(phi), r * std::sin(phi), std::sqrt(1.0 - r * r));
}

// Unit normal of the corner triangle (o, p, q), (0, 0, 0) when degenerate.
KvVector3 TriangleNormal(const KvVector3 &o, const KvVector3 &p, const KvVector3 &q) {
  KvVector3 n;
  Cross(p - o, q - o, n);
  double length = n.Length();
  if (length != 0.0)
    n = n * (1.0 / length);
  return n;
}

double RandomJitter() { return static_cast<double>(std::rand()) * kRandScale; }

// The rectangle a sample was given, or the whole patch.
void Rectangle(const double *cell, double &ua, double &va, double &ub, double &vb) {
  if (cell) {
    ua = cell[0];
    va = cell[1];
    ub = cell[2];
    vb = cell[3];
  } else {
    ua = va = 0.0;
    ub = vb = 1.0;
  }
}

void Append(KvInstanceArray<KvLightElement> &elements, KvLight *light, double ua, double va,
            double ub, double vb) {
  long n = elements.GetSize();
  elements.SetSize(n + 1);
  KvLightElement &e = elements[n];
  e.light = light;
  e.domain[0] = ua;
  e.domain[1] = va;
  e.domain[2] = ub;
  e.domain[3] = vb;
  e.domain[4] = e.domain[5] = 0.0;
}

}  // namespace

KvAreaLight::KvAreaLight(KvScene *scene_)
    : KvLight(scene_),
      type(0),
      color(1.0, 1.0, 1.0),
      normal(0.0, 0.0, 0.0),
      normalValid(0),
      decay(2.0),
      shadows(1) {}

KvAreaLight::~KvAreaLight() {}

void KvAreaLight::SetPosition(const KvVector3 &p) {
  KvVector3 c = lcs ? lcs->Point(p) : p;
  for (KvVector3 &corner : corners)
    corner = c;
  normal = KvVector3(0.0, 0.0, 0.0);
  normalValid = 0;
}

void KvAreaLight::SetPosition(const KvVector3 &p0, const KvVector3 &p1, const KvVector3 &p2,
                              const KvVector3 &p3) {
  const KvVector3 *p[4] = {&p0, &p1, &p2, &p3};
  for (int i = 0; i < 4; ++i)
    corners[i] = lcs ? lcs->Point(*p[i]) : *p[i];
  // The first corner triangle whose sides are not parallel gives the normal.
  KvVector3 n = TriangleNormal(corners[0], corners[1], corners[2]);
  if (n.SqLength() < 0.5)
    n = TriangleNormal(corners[0], corners[1], corners[3]);
  if (n.SqLength() < 0.5)
    n = TriangleNormal(corners[0], corners[2], corners[3]);
  normal = n;
  normalValid = n.SqLength() > 0.5 ? 1 : 0;
}

void KvAreaLight::Interpolate(double u, double v, KvVector3 &out) const {
  // Parameters outside [0, 1] wrap around; 1 itself stays 1.
  if (u < 0.0 || u > 1.0) {
    u -= std::trunc(u);
    if (u < 0.0)
      u += 1.0;
  }
  if (v < 0.0 || v > 1.0) {
    v -= std::trunc(v);
    if (v < 0.0)
      v += 1.0;
  }
  out = (corners[0] * (1.0 - u) + corners[1] * u) * (1.0 - v) +
        (corners[2] * (1.0 - u) + corners[3] * u) * v;
}

double KvAreaLight::AreaShare(double ua, double va, double ub, double vb) const {
  double whole = ALQuadArea(corners[0], corners[1], corners[2], corners[3]);
  // A patch without area (one point, or corners on a line) shares its
  // light by the parameters alone.
  if (!(whole > 0.0))
    return (ub - ua) * (vb - va);
  KvVector3 k00, k10, k01, k11;
  Interpolate(ua, va, k00);
  Interpolate(ub, va, k10);
  Interpolate(ua, vb, k01);
  Interpolate(ub, vb, k11);
  return ALQuadArea(k00, k10, k01, k11) / whole;
}

void KvAreaLight::GetPosition(double *cell, KvVector3 &p) const {
  double ua, va, ub, vb;
  Rectangle(cell, ua, va, ub, vb);
  // The piece's centre: the distance, the way to the shaded point, the
  // cosine at the emitter and the shadow ray all start there.
  PieceCentre(ua, va, ub, vb, p);
}

void KvAreaLight::GetDirection(double *cell, const KvVector3 &point, KvVector3 &d) const {
  KvVector3 p;
  GetPosition(cell, p);
  d = point - p;
}

void KvAreaLight::Xform(const KvTransform &t) {
  for (KvVector3 &corner : corners)
    corner = t.Point(corner);
  normal = t.Direction(normal);
}

void KvAreaLight::Init() {
  KvVector3 centre;
  Interpolate(0.5, 0.5, centre);
  outer.SetSize(0);
  KvGetOuterMaterialStack(scene, centre, outer);
}

void KvAreaLight::GetProperty(char *name, double &value) {
  if (std::strcmp(name, "decay") == 0)
    value = decay;
  else if (std::strcmp(name, "energy") == 0)
    // Without a normal the patch lights every direction, whatever its type.
    value = (type == 1 && normalValid ? 2.0 : 4.0) * color.Length();
}

void KvAreaLight::Emit(double *cell, const KvVector3 &point, KvVector3 &out, long channel,
                       unsigned char flag, long tag) {
  double ua, va, ub, vb;
  Rectangle(cell, ua, va, ub, vb);
  // The point the integrator took the distance and direction at.
  KvVector3 q;
  GetPosition(cell, q);

  double cosine = 1.0;
  if (normalValid) {
    KvVector3 d = point - q;
    double length = d.Length();
    if (length != 0.0)
      d = d * (1.0 / length);
    cosine = Dot(normal, d);
  }
  if (cosine < 0.0) {
    if (type == 1) {
      out = KvVector3(0.0, 0.0, 0.0);
      return;
    }
    cosine = -cosine;
  }
  KvVector3 e = color * (AreaShare(ua, va, ub, vb) * cosine * KV_INV_PI);
  if (!(flag && shadows && KvAreShadowsOn(scene))) {
    out = e;
    return;
  }
  // Flag 1 traces through the surfaces; other flags ask for the media only.
  KvShadowSample(scene, outer, q, e, point, out, channel, tag, flag == 1);
}

void KvAreaLight::Emit(KvVector3 start, KvVector3 c, KvVector3 point, KvVector3 &out, long channel,
                       long, long tag) {
  KvShadowTrace(scene, start, c, point, out, channel, tag);
}

bool KvAreaLight::Adaptive(long channel) const {
  return scene->PathDepth(channel) < KvGetLightingDepth(scene) &&
         KvGetRadDepth(scene, channel) == 0 && !KvGetRadEvaluation(scene);
}

void KvAreaLight::Emit(double *domain, KvLightIntegrator *integrator, KvVector3 &out, long channel,
                       unsigned char flag) {
  double ua, va, ub, vb;
  Rectangle(domain, ua, va, ub, vb);
  if (Adaptive(channel)) {
    Emit(ua, va, ub, vb, integrator, out, channel, flag);
    return;
  }
  // Deep and irradiance-gathering paths take one sample of the whole domain.
  out = KvVector3(0.0, 0.0, 0.0);
  double s[4] = {ua, va, ub, vb};
  integrator->Illumination(this, domain ? domain : s, out, channel, flag);
}

void KvAreaLight::Emit(double ua, double va, double ub, double vb, KvLightIntegrator *integrator,
                       KvVector3 &out, long channel, unsigned char flag) {
  KvSubdivideCell(scene, this, *this, ua, va, ub, vb, integrator, out, channel, flag);
}

void KvAreaLight::Measures(double ua, double va, double ub, double vb,
                           KvLightIntegrator *integrator, double a, double &mu, double &mv,
                           double &amax, double &amin) const {
  KvCellMeasures(scene, *this, ua, va, ub, vb, integrator, a, mu, mv, amax, amin);
}

void KvAreaLight::Mesh(KvInstanceArray<KvLightElement> &elements, KvLightIntegrator *integrator,
                       long channel) {
  if (Adaptive(channel))
    Mesh(0.0, 0.0, 1.0, 1.0, elements, integrator, channel);
  else
    Append(elements, this, 0.0, 0.0, 1.0, 1.0);
}

void KvAreaLight::Mesh(double ua, double va, double ub, double vb,
                       KvInstanceArray<KvLightElement> &elements, KvLightIntegrator *integrator,
                       long channel) {
  Pieces(ua, va, ub, vb, elements, integrator, channel, 0, 0);
}

void KvAreaLight::Pieces(double ua, double va, double ub, double vb,
                         KvInstanceArray<KvLightElement> &elements, KvLightIntegrator *integrator,
                         long channel, int du, int dv) {
  double mu = 0.0, mv = 0.0, amax = 0.0, amin = 0.0;
  if (du < kMaxHalvings || dv < kMaxHalvings)
    Measures(ua, va, ub, vb, integrator, scene->GetADCValue(channel), mu, mv, amax, amin);
  if (du >= kMaxHalvings)
    mu = 0.0;
  if (dv >= kMaxHalvings)
    mv = 0.0;
  double um = (ua + ub) * 0.5, vm = (va + vb) * 0.5;
  if (mu > amax && mv > amax) {
    Pieces(ua, va, um, vm, elements, integrator, channel, du + 1, dv + 1);
    Pieces(um, va, ub, vm, elements, integrator, channel, du + 1, dv + 1);
    Pieces(ua, vm, um, vb, elements, integrator, channel, du + 1, dv + 1);
    Pieces(um, vm, ub, vb, elements, integrator, channel, du + 1, dv + 1);
  } else if (mu > amax) {
    Pieces(ua, va, um, vb, elements, integrator, channel, du + 1, dv);
    Pieces(um, va, ub, vb, elements, integrator, channel, du + 1, dv);
  } else if (mv > amax) {
    Pieces(ua, va, ub, vm, elements, integrator, channel, du, dv + 1);
    Pieces(ua, vm, ub, vb, elements, integrator, channel, du, dv + 1);
  } else {
    Append(elements, this, ua, va, ub, vb);
  }
}

void KvAreaLight::Spawn() {
  long channel = scene->ChannelOpen(-1, KvVector3(1.0, 1.0, 1.0));
  KvPhotonProgress progress(kSpawnLocation);
  Spawn(0.0, 0.0, 1.0, 1.0, channel);
  progress.End();
  scene->ChannelClose(channel);
}

void KvAreaLight::Spawn(double ua, double va, double ub, double vb, long channel) {
  double ratio = AreaShare(ua, va, ub, vb);
  double total = KvLightEnergySum(scene);
  long shot = 0;
  if (!normalValid) {
    // No normal: both hemispheres about z, as a point light shoots them.
    SpawnSide(ua, va, ub, vb, channel, ratio, total, KvVector3(0.0, 0.0, 1.0), shot);
    SpawnSide(ua, va, ub, vb, channel, ratio, total, KvVector3(0.0, 0.0, -1.0), shot);
    return;
  }
  SpawnSide(ua, va, ub, vb, channel, ratio, total, normal, shot);
  if (type == 1)
    return;
  SpawnSide(ua, va, ub, vb, channel, ratio, total, -normal, shot);
}

void KvAreaLight::SpawnSide(double ua, double va, double ub, double vb, long channel, double ratio,
                            double total, const KvVector3 &axis, long &shot) {
  // The first side erases the line before each row; both count on from
  // the photons shot before them.
  const bool front = shot == 0;
  const long before = shot;
  KvTransform orientation;
  orientation.AlignmentTo(KvVector3(0.0, 0.0, 1.0), axis);
  // With a normal the directions are cosine-distributed about it; without
  // one they cover the hemisphere evenly, as a point light's do.
  auto direction = [&](double a, double b) {
    KvVector3 local =
        normalValid ? ALCosineDirection(a, b) : KvHemisphereDirection(1.0, 1.0, 0, 0, a, b);
    return orientation.Direction(local);
  };
  auto origin = [&](KvVector3 &q) {
    patchSequence.GetNext(patchPoint);
    Interpolate(ua + patchPoint[0] * (ub - ua), va + patchPoint[1] * (vb - va), q);
  };
  KvRay ray;
  KvNode node;

  // Visibility probe: the share of 50 x 200 rays of the side that hit.
  double f = 0.0;
  for (long i = 0; i < 50; ++i) {
    for (long j = 0; j < 200; ++j) {
      origin(ray.origin);
      double r1 = RandomJitter();
      double r2 = RandomJitter();
      ray.direction = direction(0.005 * j + 0.005 * r1, 0.02 * i + 0.02 * r2);
      ray.lastHit = nullptr;
      if (scene->Trace(ray, node, 1e-6, 1e10))
        f += 0.0001;
    }
  }
  if (f < 1e-8)
    f = 1e-8;

  // Each side carries 2 |colour| of the light's energy.
  double share = 2.0 * color.Length();
  double quotient = ratio * static_cast<double>(KvGetPhotonCount(scene)) * share / (total * f);
  long n = KvPhotonBudget(scene, quotient, kSpawnLocation);
  long g = static_cast<long>(std::floor(std::sqrt(static_cast<double>(n)) / 2.0));
  long width = 4 * g, photons = 4 * g * g;
  shot += photons;
  KvPhotonRowLine(before, shot, true);

  double du = 1.0 / width, dv = 1.0 / g;
  // A hemisphere without a normal carries twice the colour.
  double w = du * dv * ratio * (normalValid ? 1.0 : 2.0);
  for (long i = 0; i < g; ++i) {
    for (long j = 0; j < width; ++j) {
      KvPoll();
      origin(ray.origin);
      double r1 = RandomJitter();
      double r2 = RandomJitter();
      KvVector3 d = direction(du * j + du * r1, dv * i + dv * r2);
      ray.direction = d;
      ray.lastHit = nullptr;
      if (!scene->Trace(ray, node, 1e-6, 1e10))
        continue;
      KvVector3 c = color * w;
      if (decay != 2.0)
        c = c * std::pow(node.distance, 2.0 - decay);
      KvDeliverPhoton(scene, node, d, c, channel);
    }
    KvPhotonRowLine(before + (i + 1) * width, shot, front);
  }
}

KvLight *KvPatchLightFactory::Create(const KvArgList &args) {
  KvLightParameterWalk walk(scene, args, "KvPatchLightFactory::Create()");
  if (walk.Refused())
    return nullptr;
  KvAreaLight *light = new KvAreaLight(scene);
  while (walk.Next()) {
    if (walk.Is("color")) {
      KvVector3 c;
      if (walk.Color(c))
        light->SetColor(c);
    } else if (walk.Is("position")) {
      // Four corners when four vectors follow, else one point.
      KvVector3 p[4];
      bool four = true;
      for (long k = 1; k <= 4; ++k)
        four = four && walk.Has(k, KV_ARG_VECTOR3);
      if (four && walk.Vectors(p, 4))
        light->SetPosition(p[0], p[1], p[2], p[3]);
      else if (!four && walk.Vector(p[0]))
        light->SetPosition(p[0]);
    } else if (walk.Is("type")) {
      if (walk.Has(1, KV_ARG_INT)) {
        unsigned char t;
        if (walk.Byte(t))
          light->SetType(t);
      } else if (walk.Has(1, KV_ARG_STRING)) {
        const char *word = walk.StringAt(1);
        walk.Take(1);
        if (std::strcmp(word, "one-sided") == 0)
          light->SetType(1);
        else if (std::strcmp(word, "two-sided") == 0)
          light->SetType(0);
        else
          walk.Report("wrong string for \"type\" parameter");
      } else {
        walk.WrongType();
      }
    } else if (!KvReadDecayParameter(walk, light) && !KvReadShadowsParameter(walk, light)) {
      walk.Unknown();
    }
  }
  if (!walk.CornersWithinReach(light))
    return nullptr;
  return light;
}

KV_FACTORY_MAKER(KvPatchLightFactory, KvLightFactory)
