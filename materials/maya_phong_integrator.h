// KvMayaPhongIntegrator: the light integrator of the "maya-phong" material.
// A Lambert term and a cosine-power highlight about the mirror direction for
// light on the viewer's side; for a translucent surface the same two terms,
// scaled by the translucence, for light from behind, the highlight then
// about the refracted direction.  One distance fall-off serves both terms;
// there is no gain curve and no Fresnel weight.
#ifndef VADODURIV_MATERIALS_MAYA_PHONG_INTEGRATOR_H
#define VADODURIV_MATERIALS_MAYA_PHONG_INTEGRATOR_H

#include "foundation/vector.h"
#include "scene/light_integrator.h"
#include "scene/ray.h"

class KvMayaPhongIntegrator : public KvLightIntegrator {
 public:
  KvVector3 position;      // P, the shading point
  KvVector3 normal;        // N, unit, turned toward the viewer
  KvVector3 ambientColor;  // not read here: the material's own working copy
  KvVector3 diffuseColor;  // D = Color x diffusion x (1 - Transparency)
  KvVector3 transparency;  // not read here
  double translucence = 0;
  double cosinePower = 20;
  KvVector3 specularColor;
  KvVector3 origin;  // the viewing ray's origin
  KvVector3 view;    // V, unit, from the origin to P
  KvRay reflectedRay;
  KvRay refractedRay;
  // The material's five presence flags (ambient, colour, transparency,
  // specular, reflected); the fourth gates the highlight.
  const unsigned char *flags = nullptr;
  bool directLightOn = true;  // false where diffuse light comes from the maps only
  void *primitive = nullptr;

  void Illumination(KvLight *light, double *sample, KvVector3 &out, long channel,
                    unsigned char shadow) const override;
  bool HasPosition() const override { return true; }
  void GetPosition(KvVector3 &p) const override { p = position; }
};

#endif
