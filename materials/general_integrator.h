// KvGeneralIntegrator: the light integrator of the "generic" material.  Four
// independent colours: a Lambert term (kdr) and a gained highlight about
// the mirror direction (ksr) for light on the viewer's side, the same pair
// (kdt, kst) about the refracted direction for light from behind; the
// diffuse terms can be switched off for rays whose diffuse light comes from
// the photon maps.
#ifndef VADODURIV_MATERIALS_GENERAL_INTEGRATOR_H
#define VADODURIV_MATERIALS_GENERAL_INTEGRATOR_H

#include "foundation/vector.h"
#include "scene/light_integrator.h"
#include "scene/ray.h"

class KvLight;

class KvGeneralIntegrator : public KvLightIntegrator {
 public:
  KvVector3 position;                 // shading point
  KvVector3 normal;                   // unit normal facing the viewer
  double highlightExponent = 1.0;     // 1 / km
  double highlightDecay = 1.0;        // factor of the decay exponent for the highlight
  double fresnelReflectance = 1.0;    // weight of the front highlight
  double fresnelTransmittance = 1.0;  // weight of the back highlight
  KvVector3 ka, kdr, ksr, kdt, kst, kr, kt;
  double km = 1.0;
  double ksg = 0.5;
  KvRay incidentRay;
  KvRay reflectedRay;
  KvRay refractedRay;
  bool litFront = false;
  bool litBack = false;
  bool diffuseOn = true;
  void *primitive = nullptr;

  void Illumination(KvLight *light, double *sample, KvVector3 &out, long channel,
                    unsigned char shadow) const override;
  bool HasPosition() const override { return true; }
  void GetPosition(KvVector3 &p) const override { p = position; }
};

#endif
