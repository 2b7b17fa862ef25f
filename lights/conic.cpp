// Conic light: the cone fall-off of its sample, the cone tests of the light
// grid, the photon emission over the cone's cap, and the factory of "conic".
#include "lights/conic.h"

#include <cmath>
#include <cstring>

#include "foundation/arg_list.h"
#include "lights/light_params.h"
#include "lights/photon_emission.h"
#include "lights/shadow_trace.h"
#include "scene/node.h"
#include "scene/ray.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"

double KvConeFalloff(double c, double ci, double co) {
  // An inner angle wider than the outer one gives no light at all.
  if (!(ci >= co) || c <= co)
    return 0.0;
  if (c >= ci)
    return 1.0;
  double t = (c - co) / (ci - co);
  return t * t * (3.0 - 2.0 * t);
}

bool KvConeMeetsSphere(const KvVector3 &p, const KvVector3 &d, double co, const KvVector3 &center,
                       double radius) {
  KvVector3 m = center - p;
  // The apex lies in or near the sphere (compared with the radius itself).
  if (Dot(m, m) < radius)
    return true;
  // Moved forward along the axis by the radius: the sphere's farthest reach.
  KvVector3 shifted = m + d * radius;
  double t = Dot(shifted, d);
  if (t < 0.0)
    return false;
  // A cone wider than a half-space lights everything in front of the apex
  // plane, so every sphere not wholly behind it is kept.
  if (co < 0.0)
    return true;
  KvVector3 q = shifted - d * t;
  double theta = std::atan2(std::sqrt(1.0 - co * co), co);
  double v = q.Length() - t * std::tan(theta);
  return !(v > radius);
}

void KvConePhotons(KvScene *scene, const KvConeEmitter &cone, const char *header,
                   KvHilbertCellList &walker) {
  KvTransform frame;
  frame.AlignmentTo(KvVector3(0.0, 0.0, 1.0), cone.direction);
  double capHeight = 1.0 - cone.co;
  double omega = 2.0 * M_PI * capHeight;
  KvPhotonRandom random;
  double total = KvLightEnergySum(scene);
  KvRay ray;
  KvNode node;

  // Visibility probe: 200 x 50 rays over the cap.
  long hits = 0;
  {
    KvPhotonCells probe(walker, 200, 50);
    for (long i = 0; i < probe.Count(); ++i) {
      double r1, r2;
      random.Pair(r1, r2);
      ray.origin = cone.position;
      ray.direction = frame.Direction(
          KvHemisphereDirection(0.005, 0.02 * capHeight, probe.X(i), probe.Y(i), r1, r2));
      ray.lastHit = nullptr;
      if (scene->Trace(ray, node, 1e-6, 1e10))
        ++hits;
    }
  }
  double h = hits * 0.0001;
  if (h < 1e-8)
    h = 1e-8;
  double quotient = static_cast<double>(KvGetPhotonCount(scene)) * cone.color.Length() * omega /
                    (M_PI * total * h);
  long n = KvPhotonBudget(scene, quotient, header);
  long g = static_cast<long>(std::floor(std::sqrt(static_cast<double>(n)) / 2.0));
  long width = 4 * g, height = g, photons = width * height;

  KvPhotonProgress progress(header);
  long channel = scene->ChannelOpen(-1, KvVector3(1.0, 1.0, 1.0));
  progress.Start();
  double du = 1.0 / width, dv = 1.0 / height;
  double cell = du * dv * omega;
  KvPhotonCells cells(walker, width, height);
  if (cells.Ok()) {
    for (long i = 0; i < cells.Count(); ++i) {
      double r1, r2;
      random.Pair(r1, r2);
      KvVector3 local = KvHemisphereDirection(du, dv * capHeight, cells.X(i), cells.Y(i), r1, r2);
      // A cell outside the lit part of the cone carries a black photon;
      // pow is not asked for 0 to a power of 0 or below.
      double f = KvConeFalloff(local.z, cone.ci, cone.co);
      double w = f > 0.0 ? std::pow(f, cone.exponent) : 0.0;
      ray.origin = cone.position;
      ray.direction = frame.Direction(local);
      ray.lastHit = nullptr;
      if (scene->Trace(ray, node, 1e-6, 1e10)) {
        double power = w * cell;
        if (cone.decay != 2.0)
          power *= std::pow(node.distance, 2.0 - cone.decay);
        KvDeliverPhoton(scene, node, ray.direction, cone.color * (power * KV_INV_PI), channel);
      }
      progress.Step(i, i, photons);
    }
  } else {
    KvError error("out of memory", header, 0);
    scene->GetErrorHandler()(error);
  }
  scene->ChannelClose(channel);
  progress.Finish(photons);
}

KvConicLight::KvConicLight(KvScene *scene_)
    : KvLight(scene_),
      color(1.0, 1.0, 1.0),
      position(0.0, 0.0, 0.0),
      direction(0.0, 1.0, 0.0),
      ci(1.0),
      co(0.0),
      exponent(1.0),
      decay(2.0),
      shadows(1) {
  if (lcs) {
    position = lcs->Point(KvVector3(0.0, 0.0, 0.0));
    direction = lcs->Direction(KvVector3(0.0, 1.0, 0.0));
    direction.Normalize();
  }
}

KvConicLight::~KvConicLight() {}

void KvConicLight::GetPosition(double *, KvVector3 &p) const { p = position; }

void KvConicLight::GetDirection(double *, const KvVector3 &point, KvVector3 &d) const {
  d = point - position;
}

void KvConicLight::Xform(const KvTransform &t) {
  position = t.Point(position);
  direction = t.Direction(direction);
}

void KvConicLight::Init() {
  outer.SetSize(0);
  KvGetOuterMaterialStack(scene, position, outer);
}

void KvConicLight::SetPosition(const KvVector3 &p) { position = lcs ? lcs->Point(p) : p; }

void KvConicLight::SetDirection(const KvVector3 &d) {
  direction = lcs ? lcs->Direction(d) : d;
  direction.Normalize();
}

void KvConicLight::SetInnerAngle(double a) { ci = std::cos(a); }

void KvConicLight::SetOuterAngle(double a) { co = std::cos(a); }

void KvConicLight::GetProperty(char *name, double &value) {
  if (std::strcmp(name, "decay") == 0)
    value = decay;
  else if (std::strcmp(name, "energy") == 0)
    value = color.Length() * 2.0 * (1.0 - co);
}

unsigned char KvConicLight::IntersectSphere(KvVector3 center, double radius) {
  return KvConeMeetsSphere(position, direction, co, center, radius) ? 1 : 0;
}

unsigned char KvConicLight::IntersectBox(KvVector3 lower, KvVector3 upper) {
  KvVector3 m = (lower + upper) * 0.5;
  return IntersectSphere(m, (lower - m).Length());
}

void KvConicLight::Emit(double *, const KvVector3 &point, KvVector3 &out, long channel,
                        unsigned char flag, long tag) {
  // Cheap rejections first: the apex, the apex plane, the outer cone.
  KvVector3 d = point - position;
  double s = Dot(d, d);
  double a = Dot(d, direction);
  if (s < 1e-6 || a <= 0.0) {
    out = KvVector3(0.0, 0.0, 0.0);
    return;
  }
  double len = std::sqrt(s);
  double f = a <= co * len ? 0.0 : KvConeFalloff(a / len, ci, co);
  if (!(f > 0.0)) {
    out = KvVector3(0.0, 0.0, 0.0);
    return;
  }
  KvVector3 radiance = color * (std::pow(f, exponent) * KV_INV_PI);
  if (!(flag && shadows && KvAreShadowsOn(scene))) {
    out = radiance;
    return;
  }
  KvShadowSample(scene, outer, position, radiance, point, out, channel, tag);
}

void KvConicLight::Emit(KvVector3 start, KvVector3 c, KvVector3 point, KvVector3 &out, long channel,
                        long tag) {
  KvShadowTrace(scene, start, c, point, out, channel, tag);
}

KvConeEmitter KvConicLight::Cone() const {
  return {position, direction, color, ci, co, exponent, decay};
}

void KvConicLight::Spawn() {
  CLHilbertSequence walker;
  KvConePhotons(scene, Cone(), "KvConicLight::Spawn()", walker);
}

bool KvReadConicParameter(KvLightParameterWalk &walk, KvConicLight *light) {
  if (walk.Is("color")) {
    KvVector3 c;
    if (walk.Color(c))
      light->SetColor(c);
  } else if (walk.Is("position")) {
    KvVector3 p;
    if (walk.Vector(p))
      light->SetPosition(p);
  } else if (walk.Is("direction")) {
    KvVector3 d;
    if (walk.NonZeroVector(d))
      light->SetDirection(d);
  } else if (walk.Is("angle")) {
    double inner, outer;
    if (walk.Floats(inner, outer)) {
      light->SetInnerAngle(inner);
      light->SetOuterAngle(outer);
    }
  } else if (walk.Is("exponent")) {
    double e;
    if (walk.Float(e))
      light->SetExponent(e);
  } else {
    return KvReadDecayParameter(walk, light);
  }
  return true;
}

KvLight *KvConicLightFactory::Create(const KvArgList &args) {
  KvLightParameterWalk walk(scene, args, "KvConicLightFactory::Create()");
  if (walk.Refused())
    return nullptr;
  KvConicLight *light = new KvConicLight(scene);
  while (walk.Next())
    if (!KvReadConicParameter(walk, light) && !KvReadShadowsParameter(walk, light))
      walk.Unknown();
  if (!walk.WithinReach(&light->GetPositionValue(), 1))
    return nullptr;
  return light;
}

KV_FACTORY_MAKER(KvConicLightFactory, KvLightFactory)
