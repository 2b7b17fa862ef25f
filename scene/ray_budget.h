// The ray budget of one camera sample.  The rays a camera sample's tree
// traces are counted from the sample's start; once they pass the budget,
// the work counts that multiply (the strata of a blurred bounce, the cells
// and pieces of an area light) take one ray each for the rest of that
// sample.  Outside a render no budget holds.
#ifndef KV_SCENE_RAY_BUDGET_H
#define KV_SCENE_RAY_BUDGET_H

// Rays a camera sample's tree may trace before its multiplying counts are
// cut; no example scene comes within a factor of ten of it (the largest
// tree among them has about 600 rays).
const unsigned long long KV_RAY_BUDGET = 10000;

// A camera sample starts: its budget runs from the rays traced so far.
void KvRayBudgetBegin();
// The render is over: no budget holds until the next sample starts.
void KvRayBudgetEnd();
// Whether the current sample has spent its budget; each true answer is
// counted as a cut.
bool KvRayBudgetSpent();
// Cuts made in this process, for the camera's report and for tests.
unsigned long long KvRayBudgetCuts();

#endif
