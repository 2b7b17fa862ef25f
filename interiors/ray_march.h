// The march shared by the ray-marched media ("dust", "glow", "emit"): a
// segment cut into equal steps with one sample per step, the working colour
// of a coefficient that a pattern may drive, the light integrator through
// which the scattering media gather the light of the scene's lights, and the
// one total that the shadow marches of such a gathering share.
#ifndef VADODURIV_INTERIORS_RAY_MARCH_H
#define VADODURIV_INTERIORS_RAY_MARCH_H

#include "interiors/interior.h"
#include "interiors/volume_sample.h"
#include "materials/sampling.h"
#include "patterns/framework/pattern.h"
#include "scene/light_integrator.h"
#include "scene/ray_budget.h"

// Most steps a segment is cut into.
const long KvMarchMaxSteps = 10000;

// Steps of a segment whose length times the step rate is `rate`:
// trunc(rate) + 2, at most KvMarchMaxSteps; 0 (no step) when that count is
// not positive or `rate` is not a number.
long KvMarchSteps(double rate);

// Most steps a crossing takes once the budget of its camera sample or of
// its pixel is spent (KvMarchBudgetSpent): the fewest KvMarchSteps gives.
const long KvMarchCutSteps = 2;

// The steps of a crossing whose own count is `n`: n, or at most
// KvMarchCutSteps once the budget is spent.
inline long KvMarchCut(long n) {
  return n > KvMarchCutSteps && KvMarchBudgetSpent() ? KvMarchCutSteps : n;
}

// Walks n equal steps from `to` towards `from`, calling visit(sample) once
// per step with the medium's hit record (volume sample, ray origin at
// `from`).  With `jitter` the record's hit and geometric point are placed
// at 0.25 + 0.5 r of the step, r a fresh draw of rand() in [0, 1], so in
// the middle half of the step; without it no number is drawn.  The steps
// are charged to the budgets.
template <class Visit>
void KvMarch(const KvVector3 &from, const KvVector3 &to, long n, bool jitter, Visit visit) {
  if (n <= 0)
    return;
  KvChargeMarchSamples(static_cast<unsigned long long>(n));
  KvNode sample = KvVolumeSample(from, to);
  KvVector3 s = (from - to) * (1.0 / n);
  KvVector3 c = to;
  for (long i = 0; i < n; i++) {
    KvVector3 e = c + s;
    if (jitter) {
      double t = 0.25 + 0.5 * KvRandClosed();
      sample.point = c * t + e * (1.0 - t);
      sample.geometricPoint = sample.point;
    }
    visit(static_cast<const KvNode &>(sample));
    c = e;
  }
}

// Most samples that the shadow marches sent by one crossing's light
// gathering take in all: every light, every shadow ray, every medium that
// marches its shadows ("cloud" and "hyper").
const long KvShadowMarchTotal = 1000000;

// Opened by a crossing that gathers the light of `lightSet` at up to
// `gathers` points, for the crossing's length.  While it is open a shadow
// march takes at most its share, KvShadowMarchTotal / (gathers x the
// shadow-casting lights of the set), and at most what the crossing's marches
// have left of KvShadowMarchTotal; at least one sample, so a march that
// finds the total spent costs no more than the shadow ray that carries it.
// A march within its share and the total is left as it is.  Scopes nest:
// a crossing within another's light gathering has a total of its own, and
// the outer crossing's is restored after it.
class KvShadowMarchScope {
 public:
  KvShadowMarchScope(long gathers, const KvPointerArray<KvLight *> *lightSet);
  ~KvShadowMarchScope();
  KvShadowMarchScope(const KvShadowMarchScope &) = delete;
  KvShadowMarchScope &operator=(const KvShadowMarchScope &) = delete;

 private:
  long share, left;  // the outer crossing's
};

// The samples a shadow march whose own count is `n` may take: n outside a
// crossing; within one, n held to the share and to what is left, at least 1
// (0 stays 0); at most 1 once the budget of the camera sample or of the
// pixel is spent (KvMarchBudgetSpent), inside a crossing or not.
long KvShadowMarchLimit(long n);

// Charges the samples a shadow march took to the crossing under way and to
// the budgets.
void KvShadowMarchCharge(long taken);

// A coefficient at a sample: the pattern's colour with the constant as its
// incoming colour, or the constant without a pattern.
inline KvVector3 KvMediumColor(KvPattern *pattern, const KvNode &sample, const KvVector3 &color) {
  KvVector3 c = color;
  if (pattern)
    pattern->Evaluate(sample, color, c);
  return c;
}

// The light of one light sample at a point of a medium: the light's colour
// arriving there (shadow-tested when asked), divided by its fall-off with
// distance for a light with a position.  It gives the light loop no position
// of its own, so every light of the set is considered.
class KvMediumIntegrator : public KvLightIntegrator {
 public:
  KvMediumIntegrator(KvScene *scene_, const KvVector3 &position_) : position(position_) {
    scene = scene_;
  }
  void Illumination(KvLight *light, double *params, KvVector3 &color, long channel,
                    unsigned char shadows) const override;

  KvVector3 position;  // world coordinates
};

// The light that the interior's lights send to `point` (world
// coordinates), gathered through an integrator of type I; black for an
// interior that belongs to no scene.
template <class I>
KvVector3 KvGatherLight(const KvInterior &interior, const KvVector3 &point, long channel) {
  KvVector3 light(0.0, 0.0, 0.0);
  if (interior.scene) {
    I integrator(interior.scene, point);
    KvIntegrateLight(interior.scene, interior.lightSet, integrator, light, channel);
  }
  return light;
}

// A point of the interior's own space carried to world space, and back.
inline KvVector3 KvInteriorToWorld(const KvInterior &interior, const KvVector3 &q) {
  return interior.lcs ? interior.lcs->Point(q) : q;
}
inline KvVector3 KvWorldToInterior(const KvInterior &interior, const KvVector3 &p) {
  return interior.ilcs ? interior.ilcs->Point(p) : p;
}

#endif
