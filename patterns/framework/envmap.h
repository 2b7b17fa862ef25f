// "envmap": mirrors and transmits an environment pattern evaluated on a
// sphere around the scene, with colour or pattern weights and optional
// Fresnel factors.
//   "pattern"        int (pattern handle)              none
//   "center"         vector3                           (0, 0, 0)
//   "radius"         float                             1e10
//   "reflection"     vector3, or int (pattern handle)  (1, 1, 1)
//   "refraction"     vector3, or int (pattern handle)  (0, 0, 0)
//   "IOR"            float                             1.0
//   "fresnel"        int [float [float]]               0, 0, 0
//   "infinite-size"  int (switch)                      0
#ifndef VADODURIV_PATTERNS_FRAMEWORK_ENVMAP_H
#define VADODURIV_PATTERNS_FRAMEWORK_ENVMAP_H

#include "patterns/framework/environment.h"
#include "patterns/framework/pattern.h"

class KvEnvPattern : public KvPattern {
 public:
  explicit KvEnvPattern(KvScene *scene);
  ~KvEnvPattern() override;
  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;

  void SetPattern(KvPattern *p) { pattern = p; }
  void SetCenter(KvVector3 c) { center = c; }
  void SetRadius(double r) { radius = r; }
  void SetReflection(KvVector3 c) { terms.reflection = c; }
  void SetRefraction(KvVector3 c) { terms.refraction = c; }
  void SetReflection(KvPattern *p) { terms.reflectionPattern = p; }
  void SetRefraction(KvPattern *p) { terms.refractionPattern = p; }
  void SetIOR(double ior) { terms.ior = ior; }
  void SetFresnel(unsigned char flag, double reflectionFloor, double refractionFloor) {
    terms.SetFresnel(flag, reflectionFloor, refractionFloor);
  }
  void SetInfiniteSize(unsigned char flag) { infiniteSize = flag; }

  // Surface coordinates of the point h (relative to the centre) on a sphere
  // of radius r: u the azimuth about z from +x towards +y as a fraction of a
  // turn, v = (z / r + 1) / 2.
  static void SphereCoordinates(const KvVector3 &h, double r, double &u, double &v);

  KvPattern *pattern;
  KvVector3 center;
  double radius;
  KvEnvironmentTerms terms;
  unsigned char infiniteSize;

 private:
  // The pattern-space view direction, normal and hit point relative to the
  // centre.
  void Geometry(const KvNode &node, KvVector3 &d, KvVector3 &n, KvVector3 &q) const;
  // The lookup record of the unit pattern-space direction e from q; false
  // when a finite sphere lies off the ray.
  bool LookupRecord(const KvVector3 &q, const KvVector3 &e, KvNode &record) const;
};

class KvEnvPatternFactory : public KvPatternFactory {
 public:
  explicit KvEnvPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvEnvPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
