// KvAmbientLight, type "ambient": light that reaches every shading point
// from no place or direction, in a constant colour or in the colour of a
// pattern at the point.  Parameter: "color" (vector3, (1, 1, 1), or an int
// pattern handle: the pattern sees the colour as its incoming colour).  No
// shadows, no photons, no "energy" or "decay".
#ifndef VADODURIV_LIGHTS_AMBIENT_H
#define VADODURIV_LIGHTS_AMBIENT_H

#include "lights/light.h"

class KvPattern;

class KvAmbientLight : public KvLight {
 public:
  explicit KvAmbientLight(KvScene *scene);
  ~KvAmbientLight() override;

  long GetDimensions() const override { return 0; }
  unsigned char HasShadows() const override { return 0; }
  unsigned char HasPosition() const override { return 0; }
  unsigned char HasDirection() const override { return 0; }
  using KvLight::Emit;
  // The colour, or the pattern's colour at `point`; never shadowed.
  void Emit(double *cell, const KvVector3 &point, KvVector3 &out, long channel, unsigned char flag,
            long tag) override;

  void SetColor(const KvVector3 &c) { color = c; }
  // Null switches back to the constant colour.
  void SetColor(KvPattern *p) { pattern = p; }

  const KvVector3 &GetColor() const { return color; }
  KvPattern *GetPattern() const { return pattern; }

 private:
  KvVector3 color;
  KvPattern *pattern;  // the scene's
};

class KvAmbientLightFactory : public KvLightFactory {
 public:
  explicit KvAmbientLightFactory(KvScene *scene) : KvLightFactory(scene) {}
  KvLight *Create(const KvArgList &args) override;
};

#endif
