// KvStandardModel: the shading model of the "standard" and "physical"
// materials.  Both shade the same steps (ambient colour, photon-map and
// irradiance-cache light, mirror or blurred reflection, refraction through
// the media on both sides with Fresnel weights, direct light through the
// standard light integrator, glitter), filter shadow rays the same way,
// answer diffuse rays and scatter photons by the same roulettes.  They
// differ in the colour on the viewer's side ("standard": kc; "physical": kr,
// which kd then splits into a diffuse part kd and a specular part 1 - kd),
// in the highlight's gain curve, in their random sources, and in a few tests
// that the `split` flag selects.  The parameters both read ("kt", "kd",
// "km", "kb", "IOR", "fresnel", "transmission", "shinyness", "caustics",
// "glitter") are read once here.
#ifndef VADODURIV_MATERIALS_STANDARD_MODEL_H
#define VADODURIV_MATERIALS_STANDARD_MODEL_H

#include "materials/surface_material.h"

class KvPattern;
class KvMaterialParameterWalk;

class KvStandardModel : public KvSurfaceMaterial {
 public:
  // split: kd splits kr into diffuse and specular parts (the physical
  // model).
  KvStandardModel(KvScene *scene, long visibilityLimit, bool split);

  void React(const KvNode &node, KvPhoton photon, long channel) override;
  KvVector3 &Light(const KvNode &node, KvVector3 &color, double &alpha, long channel) override;
  KvVector3 &Shadow(const KvNode &node, KvVector3 in, KvVector3 &out, long channel) final;
  bool ShadowReadsHit() const final;
  bool ShadowAttenuates() const final;
  KvVector3 &Diffuse(const KvNode &node, KvVector3 &color, long channel) override;
  using KvSurfaceMaterial::GetProperty;
  // "IOR"; final, so that the model reads its own index in place.
  void GetProperty(char *name, double &value) final;

  void SetKt(const KvVector3 &c) { kt = c; }
  void SetKt(KvPattern *p) { ktPattern = p; }
  void SetKd(double v) { kd = v; }
  void SetKd(KvPattern *p) { kdPattern = p; }
  void SetKe(double v) { km = v; }
  void SetKe(KvPattern *p) { kmPattern = p; }
  void SetKb(double blur, long rays) {
    kb = blur;
    kbRayCount = rays;
  }
  void SetIOR(double v) { IOR = v; }
  void SetFresnel(long mode, double reflection, double transmission) {
    fresnelMode = mode;
    fresnelValues[0] = reflection;
    fresnelValues[1] = transmission;
  }
  void SetShinyness(double v) { shinyness = v; }
  void SetTransmission(unsigned char t) { transmission = t; }
  void SetCaustic(unsigned char reflection, unsigned char transmission_) {
    causticReflection = reflection;
    causticTransmission = transmission_;
  }
  void SetGlitter(unsigned char g) { glitter = g; }

  KvVector3 kt;
  double kd = 1.0;
  double km = 1.0;
  double kb = 0.0;
  long kbRayCount = 3;
  KvPattern *ktPattern = nullptr;
  KvPattern *kdPattern = nullptr;
  KvPattern *kmPattern = nullptr;
  double IOR = 1.0;
  long fresnelMode = 0;
  double fresnelValues[2] = {0.0, 0.0};
  double shinyness = 0.0;
  unsigned char transmission = 0;
  unsigned char causticReflection = 1;
  unsigned char causticTransmission = 1;
  unsigned char glitter = 0;

  // The coefficients at one hit: `front` is the colour of diffuse light and
  // of indirect light on the viewer's side (kc or kr).
  struct Coefficients {
    KvVector3 ka, front, kr, kt;
    double kd = 1.0, km = 1.0, ksg = 0.5;
  };
  // Which operation evaluates them, in its own order.
  enum class Use { kLight, kDiffuse, kReact };

 protected:
  virtual Coefficients At(const KvNode &node, Use use) const = 0;
  // One blurred direction about the unit axis from the type's own
  // quasi-random sequence.
  virtual KvVector3 NextBlurred(const KvVector3 &axis) = 0;
  // The type's state word of the photon directions.
  virtual long &DrawState() = 0;
  // Called at each blurred reflection that Light traces.
  virtual void BlurredReflection() {}

  const bool split;
};

// Reads the current name of the walk when it is one of the parameters the
// standard and physical materials share; false, with nothing read, for any
// other name.  A negative "kb" (the blur exponent kb / (1 + kb) is defined
// for kb >= 0) is clamped to 0 with a warning.
bool KvReadStandardModelParameter(KvMaterialParameterWalk &walk, KvStandardModel *m);

#endif
