// Shared steps of the materials that trace specular rays and scatter
// photons.
#include "materials/scatter.h"

#include <cmath>

#include "scene/ray_budget.h"
#include "scene/scene.h"

long KvBlurStrata(double a, long rays) {
  double n = std::sqrt(a * static_cast<double>(rays) * static_cast<double>(rays));
  if (!(n < static_cast<double>(KV_MAX_BLUR_RAYS)))
    return KV_MAX_BLUR_RAYS;
  return n < 1.0 ? 1 : static_cast<long>(n);
}

long KvTracedBlurStrata(double a, long rays) {
  // A bounce of one ray costs the budget nothing and is no cut.
  long strata = KvBlurStrata(a, rays);
  return strata > 1 && KvRayBudgetSpent() ? 1 : strata;
}

KvVector3 KvWeightedTrace(KvScene *scene, KvRay &ray, const KvVector3 &w, long channel,
                          KvTraceFunction trace) {
  KvVector3 seen;
  scene->ADCBegin(channel, w);
  trace(scene, ray, seen, channel);
  scene->ADCEnd(channel);
  return KvMul(w, seen);
}

bool KvCausticAllows(unsigned char code, long flag, long depth) {
  return code != 0 && (code > 2 || flag == 1 || depth == 0);
}

bool KvCausticTraces(unsigned char code) { return code == 2 || code == 4; }

double KvScatterWeight(const KvVector3 &total) {
  double largest = std::fmax(total.x, std::fmax(total.y, total.z));
  return largest > 1.0 ? 1.0 / largest : 1.0;
}

bool KvRoulette(double u, double x, double cap, double &p) {
  p = cap * x < cap ? cap * x : cap;
  return u < p;
}
