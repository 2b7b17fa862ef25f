// KvGeneralMaterial: the "generic" surface material.  Every scattering lobe
// has its own coefficient: ambient ka, diffuse reflection kdr and
// transmission kdt, glossy reflection ksr and transmission kst (each a
// facing and a grazing colour blended by the viewing angle), mirror
// reflection kr and refraction kt; an index of refraction per colour
// channel (refracted photons split by channel when they differ); Fresnel
// weighting with floors; colours that stand in for the reflection and
// refraction rays beyond the material's own depth limits; "kb" takes a float
// and optionally the rays per axis (an int, 0 to 16), or a pattern.
// KvGeneralMaterialFactory builds it from a parameter list.
#ifndef VADODURIV_MATERIALS_GENERAL_H
#define VADODURIV_MATERIALS_GENERAL_H

#include "materials/surface_material.h"

class KvPattern;

class KvGeneralMaterial : public KvSurfaceMaterial {
 public:
  explicit KvGeneralMaterial(KvScene *scene);
  ~KvGeneralMaterial() override;

  // Sets the six lobe flags from the coefficients and patterns as they are
  // now.
  void Init() override;
  void React(const KvNode &node, KvPhoton photon, long channel) override;
  KvVector3 &Light(const KvNode &node, KvVector3 &color, double &alpha, long channel) override;
  KvVector3 &Shadow(const KvNode &node, KvVector3 in, KvVector3 &out, long channel) override;
  KvVector3 &Diffuse(const KvNode &node, KvVector3 &color, long channel) override;
  using KvSurfaceMaterial::GetProperty;
  // "IOR": the mean index; "HasCaustics": 1 when either caustic code is
  // not 0.
  void GetProperty(char *name, double &value) override;

  void SetKdr(const KvVector3 &c) { kdr = c; }
  void SetKdr(KvPattern *p) { kdrPattern = p; }
  void SetKsr(const KvVector3 &facing, const KvVector3 &grazing) {
    ksrFacing = facing;
    ksrGrazing = grazing;
  }
  void SetKsr(const KvVector3 &c) { SetKsr(c, c); }
  void SetKsr(KvPattern *p) { ksrPattern = p; }
  void SetKdt(const KvVector3 &c) { kdt = c; }
  void SetKdt(KvPattern *p) { kdtPattern = p; }
  void SetKst(const KvVector3 &facing, const KvVector3 &grazing) {
    kstFacing = facing;
    kstGrazing = grazing;
  }
  void SetKst(const KvVector3 &c) { SetKst(c, c); }
  void SetKst(KvPattern *p) { kstPattern = p; }
  void SetKt(const KvVector3 &c) { kt = c; }
  void SetKt(KvPattern *p) { ktPattern = p; }
  void SetKe(double v) { km = v; }
  void SetKe(KvPattern *p) { kmPattern = p; }
  void SetKsg(double v) { ksg = v; }
  void SetKsg(KvPattern *p) { ksgPattern = p; }
  void SetKb(double blur, long rays) {
    kb = blur;
    kbRayCount = rays;
  }
  void SetKb(KvPattern *p) { kbPattern = p; }
  void SetReflectedColor(KvVector3 c) { reflectedColor = c; }
  void SetReflectedColor(KvPattern *p) { reflectedColorPattern = p; }
  void SetTransmittedColor(KvVector3 c) { transmittedColor = c; }
  void SetTransmittedColor(KvPattern *p) { transmittedColorPattern = p; }
  void SetIOR(KvVector3 v) {
    IOR = v;
    meanIOR = (v.x + v.y + v.z) / 3.0;
  }
  void SetIOR(double v) {
    IOR = KvVector3(v, v, v);
    meanIOR = v;
  }
  void SetFresnel(long mode, double reflection, double transmission_) {
    fresnelMode = mode;
    fresnelValues[0] = reflection;
    fresnelValues[1] = transmission_;
  }
  void SetShinyness(double v) { shinyness = v; }
  // Seen from path depth v on.
  void SetVisibility(long v) { visibilityMin = v; }
  long GetVisibility() const { return visibilityMin; }
  void SetTransmission(unsigned char t) { transmission = t; }
  void SetCaustic(unsigned char reflection, unsigned char transmission_) {
    causticReflection = reflection;
    causticTransmission = transmission_;
  }
  void SetTraceDepth(long reflection, long refraction) {
    reflectionDepth = reflection;
    refractionDepth = refraction;
  }
  void SetGlitter(unsigned char g) { glitter = g; }

  // ka, kr, their patterns, displacement, bump, radiosity, visibility and
  // shadowing are the surface base's.
  KvVector3 kdr, ksrFacing, ksrGrazing, kdt, kstFacing, kstGrazing, kt;
  double km = 1.0;
  double ksg = 0.5;
  double kb = 0.0;
  long kbRayCount = 3;
  KvVector3 reflectedColor, transmittedColor;
  KvPattern *kdrPattern = nullptr;
  KvPattern *ksrPattern = nullptr;
  KvPattern *kdtPattern = nullptr;
  KvPattern *kstPattern = nullptr;
  KvPattern *ktPattern = nullptr;
  KvPattern *kmPattern = nullptr;
  KvPattern *ksgPattern = nullptr;
  KvPattern *kbPattern = nullptr;
  KvPattern *reflectedColorPattern = nullptr;
  KvPattern *transmittedColorPattern = nullptr;
  KvVector3 IOR{1.0, 1.0, 1.0};
  double meanIOR = 1.0;
  long fresnelMode = 0;
  double fresnelValues[2] = {0.0, 0.0};
  double shinyness = 0.0;
  unsigned char transmission = 0;
  unsigned char causticReflection = 1;
  unsigned char causticTransmission = 1;
  long reflectionDepth = 4;
  long refractionDepth = 9;
  unsigned char glitter = 0;
  // Lobe flags, false until Init.
  bool kdrActive = false;
  bool ksrActive = false;
  bool krActive = false;
  bool kdtActive = false;
  bool kstActive = false;
  bool ktActive = false;

 private:
  // The refracted and mirror directions of a photon travelling along d at
  // the normal n (facing the photon), with their Fresnel weights, for the
  // indices on both sides.
  struct SpecularLobe {
    KvVector3 t, mirror;
    double wr, wt;
  };
  SpecularLobe Lobe(const KvVector3 &d, const KvVector3 &n, double nIn, double nOut) const;
  // The refracted and the mirror photon of one lobe, each by its own
  // caustic gate and roulette capped at q, each colour masked by `mask`.
  void SpecularPhotons(const KvNode &node, const KvPhoton &photon, long channel, long depth,
                       const KvVector3 &c, const SpecularLobe &lobe, double q,
                       const KvVector3 &mask, const KvVector3 &kr_, const KvVector3 &kt_);
};

class KvGeneralMaterialFactory : public KvMaterialFactory {
 public:
  explicit KvGeneralMaterialFactory(KvScene *scene) : KvMaterialFactory(scene) {}
  ~KvGeneralMaterialFactory() override;
  KvMaterial *Create(const KvArgList &args) override;
};

// The "generic" material's uniform-generator state word (photon draws),
// and how many points its quasi-random sequence has given.
extern long KvGeneralDrawState;
long KvGeneralSequenceCount();

#endif
