// KvStandardIntegrator: the light integrator of the "standard" material, a
// Lambert term plus a Phong lobe about the mirror (front) or refracted
// (back) direction shaped by the gain curve; KvPhysicalIntegrator, the same
// integrator with kr as the front colour and the lobe without gain curve
// (the "physical" material); and the distance fall-off and gain curve the
// material integrators share.
#ifndef VADODURIV_MATERIALS_STANDARD_INTEGRATOR_H
#define VADODURIV_MATERIALS_STANDARD_INTEGRATOR_H

#include <cmath>

#include "foundation/vector.h"
#include "scene/light_integrator.h"
#include "scene/ray.h"

class KvLight;
class KvPointLight;

// The light's "decay" exponent, 2.0 when it does not answer.
double KvLightDecay(KvLight *light);
// 1 / max(r^d, 1e-8).  Inline: every positioned light sample asks for it.
inline double KvFallOff(double r, double d) {
  // The default decay of 2 needs no pow.
  double q = d == 2.0 ? r * r : std::pow(r, d);
  return 1.0 / (q > 1e-8 ? q : 1e-8);
}
// The fall-offs of a light's diffuse (fd) and highlight (fs) terms at the
// shading point: 1 for a light without a position, else KvFallOff at the
// light's decay and at decay x highlightDecay (fs = fd when highlightDecay
// is 1).
void KvLightFallOffs(KvLight *light, double *sample, const KvVector3 &position,
                     double highlightDecay, double &fd, double &fs);
// Bias curve t^(ln b / ln 0.5), with b clamped to [0, 1]: 1 from b = 1 up
// and 0 from b = 0 down.
double KvBias(double t, double b);
// Gain curve (highlights, "gain" pattern); ksg = 0.5 leaves p unchanged,
// and a ksg outside [0, 1] acts as the nearer end.
double KvGain(double p, double ksg);

class KvStandardIntegrator : public KvLightIntegrator {
 public:
  KvVector3 position;            // shading point
  KvVector3 normal;              // unit normal facing the viewer
  double highlightExponent = 1;  // 1 / km
  double highlightDecay = 1;     // factor of the decay exponent for the highlight
  double fresnelReflectance = 1;
  double fresnelTransmittance = 1;
  double kd = 1;
  double specularFraction = 0;  // 1 - kd
  double km = 1;
  KvVector3 ka, kc, kr, kt;
  double ksg = 0.5;
  KvRay reflectedRay;
  KvRay refractedRay;
  bool litFront = false;
  bool litBack = false;
  void *primitive = nullptr;
  // The colour of light on the front: kc, or kr when set.
  bool krInFront = false;
  // Whether the highlight is shaped by the gain curve of ksg.
  bool gainCurve = true;

  void Illumination(KvLight *light, double *sample, KvVector3 &out, long channel,
                    unsigned char shadow) const override;
  bool HasPosition() const override { return true; }
  void GetPosition(KvVector3 &p) const override { p = position; }

  // KvIntegrateLight(scene, lightSet, *this, sum, channel) for this very
  // integrator; a set of up to eight lights that are all exactly point
  // lights is looped over without virtual calls, to the same sum.
  void IntegrateLights(const KvPointerArray<KvLight *> *lightSet, KvVector3 &sum, long channel);

  // What a point light's sample needs besides the light's colour: the side
  // it lights, the Lambert factor and, once a sample with colour asks for
  // it, the highlight factor.
  struct PointTerms {
    const KvLight *light;
    bool lit;       // false: black, and no sample asked for
    bool back;      // lit from behind: kt about the refracted direction
    bool specular;  // the highlight may add (given a coloured sample)
    bool highlightSet;
    bool near;  // at the light (KvAtLight): the sample is black
    double a, w, fs, s;
    double diffuse;    // |cos| kd fd
    double highlight;  // |cos| g (1 - kd) w fs
    // The shadow ray from the light to the position, worked out with the
    // terms of a lit light, ahead of its trace.
    KvShadowRayAhead shadowRay;
  };

 private:
  void PointGeometry(const KvLight *light, const KvVector3 &at, double decay, PointTerms &t) const;
  // The sample of a point light whose terms are `t`.
  // `estimate`, when given, is the sample with shadow flag 0 (worked out
  // from the same terms), for the sample with flag 1.
  void PointSample(KvPointLight *point, PointTerms &t, KvVector3 &out, long channel,
                   unsigned char shadow, const KvVector3 *estimate) const;
  // A kept light and room for its terms, written only once the light is
  // taken up: an integrator is made for every shaded hit, and most never
  // keep a light (the point-light loop keeps its terms itself).
  struct KeptTerms {
    const KvLight *light;
    alignas(PointTerms) unsigned char room[sizeof(PointTerms)];
    PointTerms &Terms() { return *reinterpret_cast<PointTerms *>(room); }
  };
  mutable KvKeptLights<KeptTerms> kept_;
};

// The physical material's integrator: kr in front, no gain curve.
class KvPhysicalIntegrator : public KvStandardIntegrator {
 public:
  KvPhysicalIntegrator() {
    krInFront = true;
    gainCurve = false;
  }
};

#endif
