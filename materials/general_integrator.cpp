// Direct light of one light sample on a "generic" surface.
#include "materials/general_integrator.h"

#include <cmath>

#include "lights/light.h"
#include "materials/sampling.h"
#include "materials/standard_integrator.h"

void KvGeneralIntegrator::Illumination(KvLight *light, double *sample, KvVector3 &out, long channel,
                                       unsigned char shadow) const {
  long tag = reinterpret_cast<long>(primitive);
  KvVector3 c;
  // Ambient light: both diffuse colours, no normal, fall-off or highlight.
  if (!light->HasDirection()) {
    light->Emit(sample, position, c, channel, shadow, tag);
    out = KvMul(c, kdr + kdt);
    return;
  }
  KvVector3 l;
  light->GetDirection(sample, position, l);
  double fd, fs;
  KvLightFallOffs(light, sample, position, highlightDecay, fd, fs);
  l.Normalize();
  double cosine = Dot(l, normal);

  // The side the light arrives on picks the colours, lobe axis and weight.
  const KvVector3 *qd, *qs;
  KvVector3 axis;
  double w;
  if (cosine < 0.0 && litFront) {
    qd = &kdr;
    qs = &ksr;
    axis = reflectedRay.direction;
    w = fresnelReflectance;
  } else if (cosine > 0.0 && litBack) {
    qd = &kdt;
    qs = &kst;
    axis = refractedRay.direction;
    w = fresnelTransmittance;
  } else {
    out = KvVector3();
    return;
  }

  light->Emit(sample, position, c, channel, shadow, tag);
  double a = std::fabs(cosine);
  out = diffuseOn ? KvMul(c, *qd) * (a * fd) : KvVector3();
  double s = -Dot(l, axis);
  if (s > 0.0 && w != 0.0 && KvMeanComponent(c) != 0.0) {
    double g = KvGain(std::pow(s, highlightExponent), ksg);
    out += KvMul(c, *qs) * (a * g * w * fs);
  }
}
