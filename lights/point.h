// KvPointLight, type "point": an omnidirectional light at one position.
// Parameters: "color" (vector3, default (1, 1, 1)), "position" (vector3 in
// the light's frame, default its origin), "decay" (float, 2.0), "shadows"
// (int, low 8 bits, 1).  One sample per shading point, shadow rays through
// transparent surfaces and media, photons over both hemispheres.
#ifndef VADODURIV_LIGHTS_POINT_H
#define VADODURIV_LIGHTS_POINT_H

#include <typeinfo>

#include "lights/light.h"
#include "scene/material_stack.h"
#include "scene/ray.h"

class KvPointLight : public KvLight {
 public:
  explicit KvPointLight(KvScene *scene);
  ~KvPointLight() override;

  long GetDimensions() const override { return 0; }
  unsigned char HasShadows() const override { return shadows; }
  unsigned char HasPosition() const override { return 1; }
  void GetPosition(double *cell, KvVector3 &p) const override;
  unsigned char HasDirection() const override { return 1; }
  void GetDirection(double *cell, const KvVector3 &point, KvVector3 &d) const override;
  void Xform(const KvTransform &t) override;
  void Init() override;
  void Mesh(KvInstanceArray<KvLightElement> &elements, KvLightIntegrator *integrator,
            long channel) override;
  using KvLight::Emit;
  // The light sample arriving at `point`: colour / pi, shadow-tested when
  // `flag` is set; black at the light (KvAtLight).
  void Emit(double *cell, const KvVector3 &point, KvVector3 &out, long channel, unsigned char flag,
            long tag) override;
  // The same sample without the virtual call, for callers that know the
  // light is exactly a KvPointLight.  Inline up to the shadow test.
  void EmitAt(const KvVector3 &point, KvVector3 &out, long channel, unsigned char flag, long tag) {
    KvVector3 d = point - position;
    EmitNear(KvAtLight(d.SqLength()), point, out, channel, flag, tag);
  }
  // What EmitAt gave: black at the light (KvAtLight), the radiance itself,
  // or the shadow-tested colour.
  enum class Emitted { kBlack, kRadiance, kTested };
  // EmitAt for a caller that knows whether the point is at the light,
  // KvAtLight((point - position).SqLength()) (`near`).
  // `ahead`, when given, is the shadow ray from the light's position to
  // `point` (KvShadowRayAheadOf).
  Emitted EmitNear(bool near, const KvVector3 &point, KvVector3 &out, long channel,
                   unsigned char flag, long tag, const KvShadowRayAhead *ahead = nullptr) {
    if (near) {
      out = out * 0.0;
      return Emitted::kBlack;
    }
    if (!(flag && shadows)) {
      out = radiance;
      return Emitted::kRadiance;
    }
    return EmitShadowed(point, out, channel, tag, ahead);
  }
  void Spawn() override;
  void GetProperty(char *name, double &value) override;
  using KvLight::GetProperty;

  // The shadow trace from `start` towards `point`, filtering `color` by
  // every surface and medium crossed.
  void Emit(KvVector3 start, KvVector3 color, KvVector3 point, KvVector3 &out, long channel,
            long tag);

  void SetColor(const KvVector3 &c);
  void SetPosition(const KvVector3 &p);
  void SetDecay(double d) { decay = d; }
  void SetShadows(unsigned char s) { shadows = s; }
  void SetShadowsOn() { shadows = 1; }
  void SetShadowsOff() { shadows = 0; }

  const KvVector3 &GetColor() const { return color; }
  // The unshadowed sample, color / pi.
  const KvVector3 &GetRadiance() const { return radiance; }
  const KvVector3 &GetPositionValue() const { return position; }
  // Whether every component of the radiance times 1 / 1e-8 (the largest
  // distance fall-off) is finite.
  bool RadianceBoundedByFallOff() const { return radianceBounded; }
  // KvMeanComponent(GetRadiance()) != 0.0.
  bool RadianceMeanIsNonZero() const { return radianceMeanNonZero; }
  double GetDecay() const { return decay; }
  const KvMaterialStack &GetOuterMaterials() const { return outer; }

 private:
  // EmitAt's sample with the shadow flag and the light's shadows on: the
  // shadow-tested colour, or the radiance when the scene's shadows are off.
  Emitted EmitShadowed(const KvVector3 &point, KvVector3 &out, long channel, long tag,
                       const KvShadowRayAhead *ahead);

  KvVector3 color;
  // color / pi, the unshadowed sample, made once per colour.
  KvVector3 radiance;
  bool radianceBounded;
  bool radianceMeanNonZero;
  KvVector3 position;
  double decay;
  unsigned char shadows;
  KvMaterialStack outer;
};

// The light as a KvPointLight when it is exactly one (not a type derived
// from it, which may answer otherwise), else null.
inline KvPointLight *KvExactPointLight(KvLight *light) {
  return typeid(*light) == typeid(KvPointLight) ? static_cast<KvPointLight *>(light) : nullptr;
}

class KvLightParameterWalk;

// Reads the current name of a light factory's walk when it is one of the
// point light's own parameters ("color", "position", "decay"); false, with
// nothing read, for any other name.
bool KvReadPointParameter(KvLightParameterWalk &walk, KvPointLight *light);

class KvPointLightFactory : public KvLightFactory {
 public:
  explicit KvPointLightFactory(KvScene *scene) : KvLightFactory(scene) {}
  KvLight *Create(const KvArgList &args) override;
};

#endif
