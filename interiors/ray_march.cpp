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

namespace {

// The shadow marches of the crossing under way: the samples one march may
// take (0: no crossing, a march keeps its own count) and what is left of
// the crossing's total.
long marchShare = 0;
long marchLeft = 0;

}  // namespace

KvShadowMarchScope::KvShadowMarchScope(long gathers, const KvPointerArray<KvLight *> *lightSet)
    : share(marchShare), left(marchLeft) {
  long lights = 0;
  if (lightSet)
    for (long i = 0; i < lightSet->GetSize(); i++)
      if ((*lightSet)[i]->HasShadows())
        lights++;
  // In doubles: gathers times lights may not fit a long.
  double marches = double(gathers > 1 ? gathers : 1) * double(lights > 1 ? lights : 1);
  double each = std::floor(double(KvShadowMarchTotal) / marches);
  marchShare = each > 1.0 ? static_cast<long>(each) : 1;
  marchLeft = KvShadowMarchTotal;
}

KvShadowMarchScope::~KvShadowMarchScope() {
  marchShare = share;
  marchLeft = left;
}

long KvShadowMarchLimit(long n) {
  if (n <= 1)
    return n;
  if (KvMarchBudgetSpent())
    return 1;
  if (marchShare <= 0)
    return n;
  long most = marchShare < marchLeft ? marchShare : marchLeft;
  if (most < 1)
    most = 1;
  return n < most ? n : most;
}

void KvShadowMarchCharge(long taken) {
  if (taken > 0)
    KvChargeMarchSamples(static_cast<unsigned long long>(taken));
  if (marchShare <= 0)
    return;
  marchLeft = taken < marchLeft ? marchLeft - taken : 0;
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
