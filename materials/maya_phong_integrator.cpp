// Direct light of one light sample on a "maya-phong" surface.
#include "materials/maya_phong_integrator.h"

#include <cmath>

#include "lights/light.h"
#include "materials/sampling.h"
#include "materials/standard_integrator.h"

void KvMayaPhongIntegrator::Illumination(KvLight *light, double *sample, KvVector3 &out,
                                         long channel, unsigned char shadow) const {
  long tag = reinterpret_cast<long>(primitive);
  KvVector3 c;
  // Ambient light: the diffuse colour alone.
  if (!light->HasDirection()) {
    light->Emit(sample, position, c, channel, shadow, tag);
    out = KvMul(c, diffuseColor);
    return;
  }
  KvVector3 l;
  light->GetDirection(sample, position, l);
  double f = 1.0;
  if (light->HasPosition()) {
    KvVector3 q;
    light->GetPosition(sample, q);
    f = KvFallOff((q - position).Length(), KvLightDecay(light));
  }
  l.Normalize();
  double cosine = Dot(l, normal);

  // The side the light arrives on picks the weight and the lobe axis.
  double a;
  const KvVector3 *axis;
  if (cosine < 0.0) {
    a = -cosine;
    axis = &reflectedRay.direction;
  } else if (cosine > 0.0 && translucence != 0.0) {
    a = cosine * translucence;
    axis = &refractedRay.direction;
  } else {
    out = KvVector3();
    return;
  }

  light->Emit(sample, position, c, channel, shadow, tag);
  out = directLightOn ? KvMul(c, diffuseColor) * (a * f) : KvVector3();
  double s = -Dot(l, *axis);
  if (s > 0.0 && flags && flags[3] && KvMeanComponent(c) != 0.0)
    out += KvMul(c, specularColor) * (a * std::pow(s, cosinePower) * f);
}
