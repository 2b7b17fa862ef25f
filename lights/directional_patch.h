// KvDirectionalAreaLight, type "directional-patch": parallel light of one
// colour along one direction, confined to the beam through a four-cornered
// window (the bilinear patch with P0 at (0, 0), P1 at (1, 0), P2 at (0, 1)
// and P3 at (1, 1)).  Parameters: "color" (vector3, (1, 1, 1)), "position"
// (four vector3 corners in the light's frame, all (0, 0, 0)), "direction"
// (vector3 in the light's frame, its +y), "shadows" (int, low 8 bits, 1).
// A point is lit when the line through it along the direction crosses the
// window; photons start on the window.
#ifndef VADODURIV_LIGHTS_DIRECTIONAL_PATCH_H
#define VADODURIV_LIGHTS_DIRECTIONAL_PATCH_H

#include "lights/directional.h"
#include "lights/light.h"

class KvRay;

class KvDirectionalAreaLight : public KvLight {
 public:
  explicit KvDirectionalAreaLight(KvScene *scene);
  ~KvDirectionalAreaLight() override;

  long GetDimensions() const override { return 0; }
  unsigned char HasShadows() const override { return shadows; }
  unsigned char HasPosition() const override { return 0; }
  unsigned char HasDirection() const override { return 1; }
  void GetDirection(double *cell, const KvVector3 &point, KvVector3 &d) const override;
  void Xform(const KvTransform &t) override;
  // Measures the scene: the distance of the plane the shadow walk starts on.
  void Init() override;
  using KvLight::Emit;
  // The colour when the line through `point` crosses the window, else
  // black; shadow-tested from just outside the scene when `flag` is set.
  void Emit(double *cell, const KvVector3 &point, KvVector3 &out, long channel, unsigned char flag,
            long tag) override;
  void Spawn() override;
  void GetProperty(char *name, double &value) override;
  using KvLight::GetProperty;

  // The shadow step from `start` towards `point`.
  void Emit(KvVector3 start, KvVector3 color, KvVector3 point, KvVector3 &out, long channel,
            long tag);
  // Whether the line through the ray's origin along its direction crosses
  // the window, in either sense.
  bool Intersect(const KvRay &ray) const;
  // The window's bilinear point (u, v).
  void Interpolate(double u, double v, KvVector3 &out) const;

  void SetPosition(const KvVector3 &p0, const KvVector3 &p1, const KvVector3 &p2,
                   const KvVector3 &p3);
  void SetColor(const KvVector3 &c) { color = c; }
  void SetDirection(const KvVector3 &d);
  void SetShadows(unsigned char s) { shadows = s; }
  void SetShadowsOn() { shadows = 1; }
  void SetShadowsOff() { shadows = 0; }

  const KvVector3 &GetColor() const { return color; }
  const KvVector3 &GetCorner(int k) const { return corners[k]; }
  const KvVector3 &GetDirectionValue() const { return direction; }

 private:
  // Where the shadow walk towards p starts, up the unit direction d.
  KvVector3 ShadowStart(const KvVector3 &p, const KvVector3 &d) const;

  KvVector3 color;
  KvVector3 corners[4];
  KvVector3 direction;
  unsigned char shadows;
  // The plane beyond the scene where the shadow walk starts; set by Init.
  KvParallelStart start;
  KvParallelEnclosure enclosure;
};

class KvDirectionalPatchLightFactory : public KvLightFactory {
 public:
  explicit KvDirectionalPatchLightFactory(KvScene *scene) : KvLightFactory(scene) {}
  KvLight *Create(const KvArgList &args) override;
};

#endif
