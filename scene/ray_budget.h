// The ray budgets of a render: one for each camera sample and one for each
// pixel.  They count work in rays: the rays traced, and the samples that
// the media's marches take (along their crossings and their shadow rays),
// KV_MARCH_SAMPLES_PER_RAY to a ray.  The work of a camera sample's tree is
// counted from the sample's start, and that of all the samples of a pixel
// (its refinement included) from the pixel's start; once either budget is
// passed, the work counts that multiply (the strata of a blurred bounce,
// the cells and pieces of an area light) take one ray each and each march
// that starts takes its fewest samples (a crossing two steps and no
// re-sampling, a shadow march one sample) for the rest of that sample, and
// once the pixel's is passed, for every later sample of the pixel too, and
// the camera refines the pixel no further.  Outside a render no budget
// holds.
#ifndef KV_SCENE_RAY_BUDGET_H
#define KV_SCENE_RAY_BUDGET_H

// Rays a camera sample's tree may trace before its multiplying counts are
// cut; no example scene comes within a factor of ten of it (the largest
// tree among them has about 600 rays).
const unsigned long long KV_RAY_BUDGET = 10000;

// Rays all the samples of one pixel may trace together before its
// refinement stops and its multiplying counts are cut; the largest pixel
// of the example scenes has about 1500 rays, and a 32 x 32 image whose
// every pixel spends this budget takes about 20 seconds.
const unsigned long long KV_PIXEL_RAY_BUDGET = 20000;

// March samples that the budgets count as one ray: the samples a medium's
// march takes along a crossing (re-samples included) and those of its
// shadow marches, about what they cost against a ray.  The example scenes'
// largest pixel takes about 830 march samples (83 rays of work); a pixel of
// a cloud at the highest rate spends the budget with its rays and about
// 200000 march samples at most, plus the crossing under way.
const unsigned long long KV_MARCH_SAMPLES_PER_RAY = 10;

// Charges march samples to the budgets under way.
void KvChargeMarchSamples(unsigned long long samples);

// A pixel starts: its budget runs from the work done so far.
void KvPixelBudgetBegin();
// A camera sample starts: its budget runs from the work done so far, and
// ends no later than its pixel's.
void KvRayBudgetBegin();
// The render is over: no budget holds and no pixel is under way until the
// next pixel starts.
void KvRayBudgetEnd();
// Whether the current sample has spent its budget, or its pixel its own;
// each true answer is counted as a cut of the one spent.
bool KvRayBudgetSpent();
// Whether the current sample has spent its budget, or its pixel its own,
// asked by a march before it starts: a march then takes its fewest
// samples.  Uncounted as a cut of a sample's budget; a true answer marks
// the pixel as cut once its own budget is spent.
bool KvMarchBudgetSpent();
// Whether the current pixel has spent its budget: the camera then takes no
// further refining sample of it.  A true answer marks the pixel as cut.
bool KvPixelBudgetSpent();
// The number of the pixel under way, for work that a pixel's samples share
// (the surface engine keeps the cells of the current and the previous pixel
// open): each pixel's start takes the next number of the process, and the
// render's end gives 0, which no pixel has.
unsigned long long KvPixelSerial();
// Cuts made in this process, for the camera's report and for tests: those
// of a sample's budget, and the pixels cut by their own budget.
unsigned long long KvRayBudgetCuts();
unsigned long long KvPixelBudgetCuts();

#endif
