// The step count of the march and the medium light integrator.
#include "interiors/ray_march.h"

#include <cmath>

#include "lights/light.h"
#include "materials/standard_integrator.h"

long KvMarchSteps(double rate) {
  // Compared as a double first: the count must fit before it is converted.
  if (!(rate > -2.0))
    return 0;
  if (rate >= double(KvMarchMaxSteps - 2))
    return KvMarchMaxSteps;
  long n = static_cast<long>(rate) + 2;
  return n > 0 ? n : 0;
}

void KvMediumIntegrator::Illumination(KvLight *light, double *params, KvVector3 &color,
                                      long channel, unsigned char shadows) const {
  light->Emit(params, position, color, channel, shadows, 0);
  if (!light->HasPosition())
    return;
  KvVector3 p(0.0, 0.0, 0.0);
  light->GetPosition(params, p);
  color *= KvFallOff((p - position).Length(), KvLightDecay(light));
}
