// The "maya-phong" material: surface shading with its light integrator,
// diffuse rays, the photon response, and its factory.
#include "materials/maya_phong.h"

#include <cstring>

#include "foundation/arg_list.h"
#include "foundation/random.h"
#include "gi/radiosity_reuse.h"
#include "materials/material_params.h"
#include "materials/maya_phong_integrator.h"
#include "materials/sampling.h"
#include "materials/scatter.h"
#include "scene/node.h"
#include "scene/object.h"
#include "scene/ray.h"
#include "scene/registry.h"
#include "scene/scene.h"
#include "scene/scene_functions.h"

long KvMayaPhongDrawState = 0;

namespace {

// Below this path weight the diffuse part of every light is skipped and
// indirect light comes from the precomputed irradiance maps only.
const double kSmallPathWeight = 0.01953125;

// Probability p = factor x x, lowered to `factor` when it is not below it.
double Roulette(double factor, double x) {
  double p = factor * x;
  return p < factor ? p : factor;
}

}  // namespace

KvMayaPhongMaterial::KvMayaPhongMaterial(KvScene *scene) : KvMaterial(scene) {}
KvMayaPhongMaterial::~KvMayaPhongMaterial() {}

void KvMayaPhongMaterial::Init() {
  const KvVector3 *colors[5] = {&AmbientColor, &Color, &Transparency, &SpecularColor,
                                &ReflectedColor};
  // A NaN component counts as present: NaN != 0.
  for (int k = 0; k < 5; k++)
    presence[k] = colors[k]->SqLength() != 0.0 ? 1 : 0;
}

KvVector3 KvMayaPhongMaterial::DiffuseColor() const {
  return KvMul(Color, KvVector3(1.0, 1.0, 1.0) - Transparency) * diffusion;
}

void KvMayaPhongMaterial::AddEstimate(const KvNode &node, long kind, bool flipped,
                                      const KvVector3 &d, long channel, KvVector3 &sum) const {
  KvVector3 fwd, bwd;
  node.object->FwdIrradiance(kind, node.u, node.v, channel, fwd);
  node.object->BwdIrradiance(kind, node.u, node.v, channel, bwd);
  const KvVector3 &front = flipped ? bwd : fwd;
  const KvVector3 &back = flipped ? fwd : bwd;
  sum += KvMul(front + back * Translucence, d);
}

KvVector3 &KvMayaPhongMaterial::Light(const KvNode &node, KvVector3 &color, double &alpha,
                                      long channel) {
  long depth = scene->PathDepth(channel);
  const KvVector3 &p = node.geometricPoint;

  KvMayaPhongIntegrator in;
  in.scene = scene;
  in.position = p;
  in.normal = node.normal;
  in.normal.Normalize();
  in.ambientColor = AmbientColor;
  in.diffuseColor = DiffuseColor();
  in.transparency = Transparency;
  in.translucence = Translucence;
  in.cosinePower = CosinePower;
  in.specularColor = SpecularColor;
  in.origin = node.origin;
  in.view = p - node.origin;
  in.view.Normalize();
  in.flags = presence;
  in.primitive = node.primitive;
  const KvVector3 &v = in.view;
  KvVector3 &n = in.normal;
  KvVector3 r = v - n * (2.0 * Dot(v, n));
  in.reflectedRay = KvRay(p, r, node.primitive);
  in.refractedRay = KvRay(p, in.refractedRay.direction, node.primitive);
  if (Translucence != 0.0 || presence[kHasTransparency]) {
    double nIn, nOut;
    KvMediaIndices(scene, channel, this, nIn, nOut);
    in.refractedRay.direction = KvRefractDirection(v, n, nIn / nOut, r);
  }
  // Seen from the back of its shading normal: the normal faces the viewer.
  bool flipped = Dot(r, n) < 0.0;
  if (flipped)
    n = -n;

  // Indirect diffuse light: photon estimates, else the irradiance cache.
  KvVector3 indirect;
  const KvVector3 &d = in.diffuseColor;
  if (d.SqLength() != 0.0) {
    long mode = KvGetRadMapsFlag(scene);
    if (scene->GetADCValue(channel) < kSmallPathWeight) {
      mode = 2;
      in.directLightOn = false;
    }
    if (node.object) {
      if (mode != 2 && depth < KvGetLightingDepth(scene))
        AddEstimate(node, 1, flipped, d, channel, indirect);
      if (mode != 0)
        AddEstimate(node, 0, flipped, d, channel, indirect);
    }
    if (mode == 0) {
      double reuse = KvClampedReuseDistance(scene);
      long element = reinterpret_cast<long>(node.primitive);
      double w = KvLargestComponent(d);
      KvVector3 a, b;
      KvRadiosityReuse(scene, p - v * reuse, n, a, channel, element, w);
      if (Translucence != 0.0)
        KvRadiosityReuse(scene, p, -n, b, channel, element, w * Translucence);
      indirect += KvMul(a + b * Translucence, d);
    }
  }

  long traceDepth = KvGetTraceDepth(scene);
  KvVector3 reflected;
  if (Reflectivity != 0.0 && presence[kHasReflectedColor] && depth < ReflectionLimit &&
      depth < traceDepth) {
    KvVector3 w = ReflectedColor * Reflectivity;
    KvVector3 seen;
    scene->ADCBegin(channel, w);
    KvTrace(scene, in.reflectedRay, seen, channel);
    scene->ADCEnd(channel);
    reflected = KvMul(w, seen);
  }
  KvVector3 transmitted;
  if (presence[kHasTransparency] && depth < RefractionLimit && depth < traceDepth) {
    KvVector3 seen;
    scene->TransmissionBegin(channel, this);
    scene->ADCBegin(channel, Transparency);
    KvTrace(scene, in.refractedRay, seen, channel);
    scene->ADCEnd(channel);
    transmitted = KvMul(seen, Transparency);
    scene->TransmissionEnd(channel);
  }

  KvVector3 direct;
  KvIntegrateLight(scene, lightSet, in, direct, channel);
  // The ambient colour fills in where the direct light is weak.
  double a = 1.0 - direct.Length();
  a = a < 0.0 ? 0.0 : (a > 1.0 ? 1.0 : a);

  color = Incandescence + indirect + reflected + transmitted + (AmbientColor * a + direct);
  alpha = 0.0;
  return color;
}

KvVector3 &KvMayaPhongMaterial::Diffuse(const KvNode &node, KvVector3 &color, long channel) {
  KvVector3 n = node.normal;
  n.Normalize();
  KvVector3 v = node.geometricPoint - node.origin;
  v.Normalize();
  KvVector3 r = v - n * (2.0 * Dot(v, n));
  bool flipped = Dot(r, n) < 0.0;
  KvVector3 d = DiffuseColor();
  color = Incandescence;
  if (d.SqLength() != 0.0 && node.object)
    AddEstimate(node, 0, flipped, d, channel, color);
  return color;
}

KvVector3 &KvMayaPhongMaterial::Shadow(const KvNode &, KvVector3 in, KvVector3 &out, long) {
  out = KvMul(in, Transparency);
  return out;
}

KvVector3 &KvMayaPhongMaterial::Displace(const KvNode &node, KvVector3 &point) {
  point = node.point;
  return point;
}

KvVector3 &KvMayaPhongMaterial::Bump(const KvNode &node, KvVector3 &normal) {
  normal = node.normal;
  return normal;
}

unsigned char KvMayaPhongMaterial::IsDisplaced(const KvNode &) { return 0; }
unsigned char KvMayaPhongMaterial::IsDisplaced() { return 0; }

void KvMayaPhongMaterial::GetProperty(char *name, const KvNode &, double &value) {
  if (std::strcmp(name, "opaqueness") == 0)
    value = 1.0;
}

void KvMayaPhongMaterial::GetProperty(char *name, double &value) {
  if (std::strcmp(name, "IOR") == 0)
    value = IOR;
}

void KvMayaPhongMaterial::React(const KvNode &node, KvPhoton photon, long channel) {
  KvVector3 c;
  KvFromRPixel(photon.color, c);
  if (c.SqLength() == 0.0)
    return;
  if (node.object)
    node.object->Register(photon);
  long depth = scene->PathDepth(channel);
  long radDepth = KvGetRadDepth(scene);
  long radTraceDepth = KvGetRadTraceDepth(scene);
  if (depth >= radDepth && depth >= radTraceDepth)
    return;

  const KvVector3 &p = node.geometricPoint;
  KvVector3 d = KvDecodeDirection(photon.azimuth, photon.elevation);
  KvVector3 n = node.normal;
  n.Normalize();
  // The normal faces the photon, so that the diffuse reflection goes back
  // to the side it came from and the diffuse transmission through.
  if (Dot(d, n) > 0.0)
    n = -n;
  KvVector3 mirror = d - n * (2.0 * Dot(d, n));
  long &state = KvMayaPhongDrawState;

  bool specular = depth < radTraceDepth && (photon.flag == 1 || depth == 0);
  bool diffuse = depth < radDepth;
  // The diffuse photons carry the surface's effective diffuse colour, what
  // the transparency leaves of it, as its shading does.
  KvVector3 effective = KvMul(Color * diffusion, KvVector3(1.0, 1.0, 1.0) - Transparency);
  // What the lobes that may fire carry on average, kept within what came.
  KvVector3 total;
  if (specular)
    total += Transparency + ReflectedColor;
  if (diffuse)
    total += effective * (1.0 + Translucence);
  KvVector3 carried = c * KvScatterWeight(total);

  if (specular) {
    double nIn, nOut;
    KvMediaIndices(scene, channel, this, nIn, nOut);
    KvVector3 t = KvRefractDirection(d, n, nIn / nOut, mirror);
    double u = KvMinStdRandom(state);
    double prob = Roulette(0.95, KvMeanComponent(Transparency));
    if (u < prob) {
      scene->TransmissionBegin(channel, this);
      KvSendPhoton(scene, p, t, node.primitive, 1, KvMul(carried, Transparency) * (1.0 / prob),
                   channel);
      scene->TransmissionEnd(channel);
    }
    u = KvMinStdRandom(state);
    prob = Roulette(0.95, KvMeanComponent(ReflectedColor));
    if (u < prob)
      KvSendPhoton(scene, p, mirror, node.primitive, 1,
                   KvMul(carried, ReflectedColor) * (1.0 / prob), channel);
  }

  if (diffuse) {
    double u = KvMinStdRandom(state);
    double prob = Roulette(0.9, KvMeanComponent(effective));
    if (u < prob)
      KvSendPhoton(scene, p, KvCosineDirectionAbout(state, n), node.primitive, 0,
                   KvMul(carried, effective) * (1.0 / prob), channel);
    u = KvMinStdRandom(state);
    prob = Roulette(0.9, KvMeanComponent(effective) * Translucence);
    if (u < prob)
      KvSendPhoton(scene, p, KvCosineDirectionAbout(state, -n), node.primitive, 0,
                   KvMul(carried, effective) * (Translucence / prob), channel);
  }
}

KvMayaPhongMaterialFactory::~KvMayaPhongMaterialFactory() {}

KvMaterial *KvMayaPhongMaterialFactory::Create(const KvArgList &args) {
  KvMaterialParameterWalk walk(scene, args, "KvMayaPhongMaterialFactory::Create()");
  if (walk.Refused())
    return nullptr;
  KvMayaPhongMaterial *m = new KvMayaPhongMaterial(scene);
  // Every parameter takes one kind: a colour a vector (clamped to the
  // largest factor), a coefficient a float, a limit an int; no pattern
  // handles.
  static const struct {
    const char *name;
    KvVector3 KvMayaPhongMaterial::*field;
  } colors[] = {
      {"AmbientColor", &KvMayaPhongMaterial::AmbientColor},
      {"Color", &KvMayaPhongMaterial::Color},
      {"Transparency", &KvMayaPhongMaterial::Transparency},
      {"Incandescence", &KvMayaPhongMaterial::Incandescence},
      {"SpecularColor", &KvMayaPhongMaterial::SpecularColor},
      {"ReflectedColor", &KvMayaPhongMaterial::ReflectedColor},
  };
  // Each with the range its formula is defined on: the highlight power
  // is never negative, an index of refraction positive; a coefficient that
  // scales light, and the index, no larger than the largest factor.
  static const struct {
    const char *name;
    double KvMayaPhongMaterial::*field;
    double lo, hi;
  } scalars[] = {
      {"Diffuse", &KvMayaPhongMaterial::diffusion, -kKvLargestFactor, kKvLargestFactor},
      {"Translucence", &KvMayaPhongMaterial::Translucence, -kKvLargestFactor, kKvLargestFactor},
      {"CosinePower", &KvMayaPhongMaterial::CosinePower, 0.0, HUGE_VAL},
      {"Reflectivity", &KvMayaPhongMaterial::Reflectivity, -kKvLargestFactor, kKvLargestFactor},
      {"IOR", &KvMayaPhongMaterial::IOR, kKvLeastIOR, kKvLargestFactor},
  };
  static const struct {
    const char *name;
    long KvMayaPhongMaterial::*field;
  } limits[] = {
      {"ReflectionLimit", &KvMayaPhongMaterial::ReflectionLimit},
      {"RefractionLimit", &KvMayaPhongMaterial::RefractionLimit},
  };
  while (walk.Next()) {
    bool known = false;
    for (const auto &k : colors)
      if (!known && walk.Is(k.name)) {
        walk.Color(m->*k.field);
        known = true;
      }
    for (const auto &k : scalars)
      if (!known && walk.Is(k.name)) {
        double v;
        if (walk.Float(v))
          m->*k.field = walk.Clamp(v, k.lo, k.hi);
        known = true;
      }
    for (const auto &k : limits)
      if (!known && walk.Is(k.name)) {
        walk.Int(m->*k.field);
        known = true;
      }
    if (known)
      continue;
    if (walk.Is("empty")) {
      walk.Flag();
      m->SetEmpty();
    } else {
      walk.Unknown();
    }
  }
  return m;
}

KV_FACTORY_MAKER(KvMayaPhongMaterialFactory, KvMaterialFactory)
