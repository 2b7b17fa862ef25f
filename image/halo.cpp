// "halo" imager, its light integrator and its factory.
#include "image/halo.h"

#include <cmath>
#include <cstring>

#include "foundation/factor_ceiling.h"
#include "foundation/parameter_name.h"
#include "image/imager_params.h"
#include "lights/light.h"
#include "materials/standard_integrator.h"
#include "scene/node.h"
#include "scene/registry.h"

KvHaloImager::KvHaloImager(KvScene *scene)
    : KvImager(scene),
      kr(0.02),
      km(0.01),
      shininess(0.0),
      gain(0.5),
      exponent(100.0),
      decayFactor(1.0) {}

KvHaloImager::~KvHaloImager() {}

void KvHaloImager::SetKm(double value) {
  km = value;
  exponent = 1.0 / value;
  decayFactor = (1.0 - shininess) + shininess * value / (value + 1.0);
}

void KvHaloImager::SetShininess(double value) {
  shininess = value;
  decayFactor = value * km / (km + 1.0) + (1.0 - value);
}

void KvHaloImager::SubPixel(long, long, double, double, const KvNode &node, KvVector3 &color,
                            double &, double &) {
  if (!scene || !lightSet)
    return;
  KvHaloIntegrator integrator(scene);
  integrator.position = node.origin;
  integrator.view = node.origin - node.point;
  integrator.view.Normalize();
  integrator.exponent = exponent;
  integrator.decayFactor = decayFactor;
  integrator.kr = kr;
  integrator.gain = gain;
  KvVector3 sum;
  KvIntegrateLight(scene, lightSet, integrator, sum, node.channel);
  color = color + sum;
}

KvHaloIntegrator::KvHaloIntegrator(KvScene *scene_)
    : exponent(1.0), decayFactor(1.0), kr(1.0), gain(0.5) {
  scene = scene_;
}

void KvHaloIntegrator::Illumination(KvLight *light, double *sample, KvVector3 &out, long channel,
                                    unsigned char flag) const {
  out = KvVector3();
  if (!light->HasDirection())
    return;
  KvVector3 L;
  light->GetDirection(sample, position, L);
  double attenuation = 1.0;
  if (light->HasPosition()) {
    KvVector3 P;
    light->GetPosition(sample, P);
    attenuation = KvFallOff((P - position).Length(), KvLightDecay(light) * decayFactor);
  }
  L.Normalize();
  const double ca = L.x * view.x + L.y * view.y + L.z * view.z;
  if (!(ca > 0.0))
    return;
  KvVector3 c;
  light->Emit(sample, position, c, channel, flag, 0);
  if (c.SqLength() == 0.0)
    return;
  // An infinite exponent (km 0) keeps only the ray that meets the light
  // head-on: pow gives 1 at ca = 1 and 0 below.
  const double T = std::pow(ca, exponent);
  out = c * (kr * KvGain(T, gain) * attenuation);
}

KvImager *KvHaloImagerFactory::Create(const KvArgList &args) {
  KvImagerParams p(scene, args, "KvHaloImagerFactory::Create()");
  if (p.Refused())
    return nullptr;
  KvHaloImager *h = new KvHaloImager(scene);
  while (const char *name = p.Next()) {
    double f;
    if (KvParameterIs(name, "kr")) {
      // The halo adds kr times each light's colour.
      if (p.Float(name, f))
        h->kr = KvClampFactor(p.handler, p.location, name, f);
    } else if (KvParameterIs(name, "km")) {
      // The exponent 1 / km needs km >= 0 (0 gives an infinite one).
      if (p.Float(name, f)) {
        if (f < 0.0) {
          KvWarnClamped(p.handler, p.location, name, f, 0.0);
          f = 0.0;
        }
        h->SetKm(f);
      }
    } else if (KvParameterIs(name, "shininess")) {
      if (p.Float(name, f))
        h->SetShininess(f);
    } else if (KvParameterIs(name, "gain")) {
      if (p.Float(name, f))
        h->gain = f;
    } else {
      p.Unknown(name);
    }
  }
  return h;
}

KV_FACTORY_MAKER(KvHaloImagerFactory, KvImagerFactory)
