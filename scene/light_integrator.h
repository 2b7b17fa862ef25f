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

  // Set by KvIntegrateLight for the length of one loop over the lights.
  // Within a loop the integrator's inputs (its own members, and the
  // lights) stay as they are, and a light is evaluated more than once (an
  // estimate without shadows, then the shadow-tested value), so an
  // integrator may keep per light the part of its work that the shadow flag
  // does not change (see KvKeptLights).  A shadow-tested sample of a light
  // without dimensions goes into nothing but the loop's sum and, by its
  // length, the loop's tally of tested light; as both start at +0 and are
  // never -0, a sample known to be a zero in every component (of either
  // sign) may be given as +0 without being worked out.
  // `lightsKept` counts the lights kept in the current loop.
  mutable bool inLightLoop = false;
  mutable int lightsKept = 0;
};

// Per-light work an integrator keeps over one loop of KvIntegrateLight, for
// up to N lights; the entries (records with a `light` member) hold nothing
// before they are added.  Outside a loop, or with the table full, nothing is
// kept and the work is done afresh on every call.
template <class Entry, int N = 8>
struct KvKeptLights {
  Entry entries[N];

  // The entry kept for the light in this loop, or null.
  Entry *Find(const KvLightIntegrator &in, const KvLight *light) {
    if (!in.inLightLoop)
      return nullptr;
    for (int i = 0; i < in.lightsKept; ++i)
      if (entries[i].light == light)
        return &entries[i];
    return nullptr;
  }
  // A new entry for the light, kept for the rest of the loop, or `spare`
  // when nothing can be kept.
  Entry *Add(const KvLightIntegrator &in, const KvLight *light, Entry *spare) {
    Entry *e = spare;
    if (in.inLightLoop && in.lightsKept < N)
      e = &entries[in.lightsKept++];
    e->light = light;
    return e;
  }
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

// Builds the scene's light grid unless built: what a loop of
// KvIntegrateLight over a non-empty set with an integrator that has a
// position does besides its sum, for a caller that knows the sum without
// the loop.
void KvBuildLightGrid(KvScene *scene);

// Single light at a point: leaves the result as it was.
void KvIntegrateLight(KvScene *scene, KvLight *light, const KvVector3 &point, KvVector3 &result);
