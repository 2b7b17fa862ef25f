// "blend": shades each hit with other materials of the scene, picked and
// mixed by the value of a pattern at the hit through a keyed ramp of
// materials; a behaviour material answers the property queries that come
// without a hit.  Without a pattern the position is 1.0.  Photons that reach
// a blend material are absorbed.
// Parameters: "pattern" (pattern handle), "behaviour" (material handle),
// "gradient" (triples of a float and two material handles, a float array
// with one or two int arrays, or a list of [float, int] and
// [float, int, int] lists), "empty".
#ifndef VADODURIV_MATERIALS_BLEND_H
#define VADODURIV_MATERIALS_BLEND_H

#include "materials/material.h"
#include "patterns/framework/pattern_gradients.h"

class KvPattern;

class KvBlendMaterial : public KvMaterial {
 public:
  explicit KvBlendMaterial(KvScene *scene);
  ~KvBlendMaterial() override;

  KvVector3 &Light(const KvNode &node, KvVector3 &color, double &alpha, long channel) override;
  KvVector3 &Shadow(const KvNode &node, KvVector3 in, KvVector3 &out, long channel) override;
  KvVector3 &Diffuse(const KvNode &node, KvVector3 &color, long channel) override;
  using KvMaterial::Displace;
  KvVector3 &Displace(const KvNode &node, KvVector3 &point) override;
  KvVector3 &Bump(const KvNode &node, KvVector3 &normal) override;
  // Always true: the blended displacement is taken at every neighbour.
  unsigned char IsDisplaced(const KvNode &node) override;
  unsigned char IsDisplaced() override;
  void GetProperty(char *name, const KvNode &node, double &value) override;
  void GetProperty(char *name, const KvNode &node, KvVector3 &value) override;
  // Answered by the behaviour material; untouched without one.
  void GetProperty(char *name, double &value) override;
  void GetProperty(char *name, KvVector3 &value) override;

  void SetPattern(KvPattern *p) { pattern = p; }
  // The blend material itself is refused (it would shade itself without
  // end), as is a key beyond the ramp's 50: false, nothing changed.
  bool SetBehaviour(KvMaterial *m);
  bool SetGradient(double t, KvMaterial *below, KvMaterial *above);
  bool SetGradient(double t, KvMaterial *m) { return SetGradient(t, m, m); }

  KvMaterialGradient gradient;
  KvPattern *pattern = nullptr;
  KvMaterial *behaviour = nullptr;

 private:
  // The ramp position at the hit: the pattern's value for the incoming 1.0.
  double Position(const KvNode &node) const;
};

class KvBlendMaterialFactory : public KvMaterialFactory {
 public:
  explicit KvBlendMaterialFactory(KvScene *scene) : KvMaterialFactory(scene) {}
  ~KvBlendMaterialFactory() override;
  KvMaterial *Create(const KvArgList &args) override;
};

#endif
