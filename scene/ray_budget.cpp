// The ray budgets' state: the march samples charged, the counts at which
// the current camera sample's and pixel's budgets are spent, the cuts
// made and the pixel under way (see scene/ray_budget.h).  The rays traced
// are the scene's own count (KvTracedRayCount).
#include "scene/ray_budget.h"

#include "scene/scene_functions.h"

namespace {
// March samples charged to the budgets, KV_MARCH_SAMPLES_PER_RAY to a ray.
unsigned long long marchSamples = 0;
// The count at which the current camera sample's budget is spent, and the
// one at which its pixel's is (none outside a render), and the cuts made:
// those of a sample's budget, and the pixels cut by theirs (pixelCut says
// whether the current one is counted already).
unsigned long long budgetEnd = ~0ULL;
unsigned long long pixelEnd = ~0ULL;
unsigned long long budgetCuts = 0;
unsigned long long pixelCuts = 0;
bool pixelCut = false;
// The number of the pixel under way (0: none) and the last one given.
unsigned long long pixelSerial = 0, lastPixelSerial = 0;

void MarkPixelCut() {
  if (!pixelCut) {
    pixelCut = true;
    ++pixelCuts;
  }
}

// The work done so far, in rays: the rays traced and the march samples
// charged at their rate.
inline unsigned long long Work() {
  return KvTracedRayCount() + marchSamples / KV_MARCH_SAMPLES_PER_RAY;
}
}  // namespace

void KvChargeMarchSamples(unsigned long long samples) { marchSamples += samples; }

void KvPixelBudgetBegin() {
  pixelEnd = Work() + KV_PIXEL_RAY_BUDGET;
  pixelCut = false;
  pixelSerial = ++lastPixelSerial;
}

void KvRayBudgetBegin() {
  const unsigned long long end = Work() + KV_RAY_BUDGET;
  budgetEnd = end < pixelEnd ? end : pixelEnd;
}

void KvRayBudgetEnd() {
  budgetEnd = pixelEnd = ~0ULL;
  pixelSerial = 0;
}

unsigned long long KvPixelSerial() { return pixelSerial; }

bool KvRayBudgetSpent() {
  const unsigned long long work = Work();
  if (work < budgetEnd)
    return false;
  if (work < pixelEnd)
    ++budgetCuts;
  else
    MarkPixelCut();
  return true;
}

bool KvMarchBudgetSpent() {
  const unsigned long long work = Work();
  if (work < budgetEnd)
    return false;
  if (work >= pixelEnd)
    MarkPixelCut();
  return true;
}

bool KvPixelBudgetSpent() {
  if (Work() < pixelEnd)
    return false;
  MarkPixelCut();
  return true;
}

unsigned long long KvRayBudgetCuts() { return budgetCuts; }

unsigned long long KvPixelBudgetCuts() { return pixelCuts; }
