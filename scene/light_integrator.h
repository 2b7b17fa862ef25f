// Direct-light integration: the callback through which a shading situation
// turns light from one light (or one light sample) into reflected colour,
// and the light loop with adaptive shadow testing.
#pragma once

#include "foundation/arrays.h"
#include "foundation/vector.h"

class KvScene;
class KvLight;

class KvLightIntegrator {
 public:
  KvScene *scene = nullptr;

  virtual ~KvLightIntegrator() = default;
  // Colour reflected towards the viewer from `light` for the sample at
  // `params` (null when the light has no area); `shadows` is 1 when shadow
  // tests are wanted.
  virtual void Illumination(KvLight *light, double *params, KvVector3 &color, long channel,
                            unsigned char shadows) const = 0;
  // Whether the integrator shades a point in space, and that point.
  virtual bool HasPosition() const { return false; }
  virtual void GetPosition(KvVector3 &) const {}
};

// Orders colours brightest first and keeps a light array in step.
class KvColorComparator : public KvInstanceComparator<KvVector3> {
 public:
  KvPointerArray<KvLight *> *lights = nullptr;

  explicit KvColorComparator(KvPointerArray<KvLight *> *l = nullptr) : lights(l) {}
  long Compare(const KvVector3 &a, const KvVector3 &b) override;
  void OnSwap(long i, long j) override;
};

// Sorts colours[first..last] brightest first, exchanging lights[] in step:
// the same order KvInstanceArray::Sort gives with a KvColorComparator over
// the lights (size is the number of colours), on plain arrays and without
// virtual calls.
void KvSortBrightestFirst(KvVector3 *colors, KvLight **lights, long size, long first, long last);

// Adds up into `sum` the light that reaches the integrator from the lights
// of `lightSet`, in the channel.
void KvIntegrateLight(KvScene *scene, const KvPointerArray<KvLight *> *lightSet,
                      KvLightIntegrator &integrator, KvVector3 &sum, long channel);

// Single light at a point: leaves the result as it was.
void KvIntegrateLight(KvScene *scene, KvLight *light, const KvVector3 &point, KvVector3 &result);
