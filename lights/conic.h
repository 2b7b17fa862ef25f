// KvConicLight, type "conic": a spot light at a position, shining along a
// unit axis into a cone: full strength inside the inner angle, a smooth
// fall-off to the outer angle raised to an exponent, nothing beyond it or
// behind the apex.  Parameters: "color" (vector3, (1, 1, 1)), "position"
// (vector3 in the light's frame, its origin), "direction" (vector3 in the
// light's frame, its +y), "angle" (two floats, inner and outer in radians,
// 0 and pi/2), "exponent" (float, 1), "decay" (float, 2), "shadows" (int,
// low 8 bits, 1).  Shadow rays pass through transparent surfaces and media;
// photons cover the outer cone's cap.
#ifndef VADODURIV_LIGHTS_CONIC_H
#define VADODURIV_LIGHTS_CONIC_H

#include "lights/hilbert_sequence.h"
#include "lights/light.h"
#include "scene/material_stack.h"

// Fall-off inside a cone for the cosine c of the angle to the axis, given
// the cosines of the inner and outer angles: 0 on or outside the outer
// cone, 1 inside the inner one, the smoothstep between; 0 everywhere when
// the inner angle is the wider one.
double KvConeFalloff(double c, double ci, double co);

// Whether a sphere may hold points that a cone with apex p, unit axis d and
// outer cosine co reaches (conservative: it may accept spheres outside).
bool KvConeMeetsSphere(const KvVector3 &p, const KvVector3 &d, double co, const KvVector3 &center,
                       double radius);

// The photon emission of a cone light: its share of the scene's photons,
// corrected by a visibility probe, over a 4g x g grid of the outer cone's
// cap in Hilbert order (cells recorded by `walker`), each photon carrying
// the fall-off; `header` names the operation on stderr.
struct KvConeEmitter {
  KvVector3 position, direction, color;
  double ci, co, exponent, decay;
};
void KvConePhotons(KvScene *scene, const KvConeEmitter &cone, const char *header,
                   KvHilbertCellList &walker);

class KvConicLight : public KvLight {
 public:
  explicit KvConicLight(KvScene *scene);
  ~KvConicLight() override;

  long GetDimensions() const override { return 0; }
  unsigned char HasShadows() const override { return shadows; }
  unsigned char HasPosition() const override { return 1; }
  void GetPosition(double *cell, KvVector3 &p) const override;
  unsigned char HasDirection() const override { return 1; }
  void GetDirection(double *cell, const KvVector3 &point, KvVector3 &d) const override;
  void Xform(const KvTransform &t) override;
  void Init() override;
  using KvLight::Emit;
  // The light arriving at `point`: colour x fall-off / pi, shadow-tested
  // when `flag` is set.
  void Emit(double *cell, const KvVector3 &point, KvVector3 &out, long channel, unsigned char flag,
            long tag) override;
  void Spawn() override;
  void GetProperty(char *name, double &value) override;
  using KvLight::GetProperty;
  unsigned char IntersectBox(KvVector3 lower, KvVector3 upper) override;
  unsigned char IntersectSphere(KvVector3 center, double radius) override;

  // The shadow trace from `start` towards `point`.
  void Emit(KvVector3 start, KvVector3 color, KvVector3 point, KvVector3 &out, long channel,
            long tag);

  void SetColor(const KvVector3 &c) { color = c; }
  void SetPosition(const KvVector3 &p);
  void SetDirection(const KvVector3 &d);
  void SetInnerAngle(double a);
  void SetOuterAngle(double a);
  void SetExponent(double e) { exponent = e; }
  void SetDecay(double d) { decay = d; }
  void SetShadows(unsigned char s) { shadows = s; }
  void SetShadowsOn() { shadows = 1; }
  void SetShadowsOff() { shadows = 0; }

  const KvVector3 &GetColor() const { return color; }
  const KvVector3 &GetPositionValue() const { return position; }
  const KvVector3 &GetDirectionValue() const { return direction; }
  double GetInnerCosine() const { return ci; }
  double GetOuterCosine() const { return co; }
  double GetExponent() const { return exponent; }
  double GetDecay() const { return decay; }
  const KvMaterialStack &GetOuterMaterials() const { return outer; }

 protected:
  KvConeEmitter Cone() const;

  KvVector3 color;
  KvVector3 position;
  KvVector3 direction;
  double ci;
  double co;
  double exponent;
  double decay;
  unsigned char shadows;
  KvMaterialStack outer;
};

class KvLightParameterWalk;

// Reads the current name of a light factory's walk when it is one of the
// conic light's own parameters ("color", "position", "direction", "angle",
// "exponent", "decay"); false, with nothing read, for any other name.
bool KvReadConicParameter(KvLightParameterWalk &walk, KvConicLight *light);

class KvConicLightFactory : public KvLightFactory {
 public:
  explicit KvConicLightFactory(KvScene *scene) : KvLightFactory(scene) {}
  KvLight *Create(const KvArgList &args) override;
};

#endif
