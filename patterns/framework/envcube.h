// "envcube": mirrors and transmits an environment of six face patterns on a
// cube at infinity, with the weights and Fresnel factors of "envmap".
//   "patterns"     six ints (pattern handles, faces +z +x +y -x -y -z)  none
//   "reflection"   vector3, or int (pattern handle)  (1, 1, 1)
//   "refraction"   vector3, or int (pattern handle)  (0, 0, 0)
//   "IOR"          float                             1.0
//   "fresnel"      int [float [float]]               0, 0, 0
//   "orientation"  two ints (mirror u, mirror v)     0, 0
#ifndef VADODURIV_PATTERNS_FRAMEWORK_ENVCUBE_H
#define VADODURIV_PATTERNS_FRAMEWORK_ENVCUBE_H

#include "patterns/framework/environment.h"
#include "patterns/framework/pattern.h"

class KvEnvCubePattern : public KvPattern {
 public:
  explicit KvEnvCubePattern(KvScene *scene);
  ~KvEnvCubePattern() override;
  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;

  void SetPattern(KvPattern *f0, KvPattern *f1, KvPattern *f2, KvPattern *f3, KvPattern *f4,
                  KvPattern *f5) {
    faces[0] = f0;
    faces[1] = f1;
    faces[2] = f2;
    faces[3] = f3;
    faces[4] = f4;
    faces[5] = f5;
  }
  void SetReflection(KvVector3 c) { terms.reflection = c; }
  void SetRefraction(KvVector3 c) { terms.refraction = c; }
  void SetReflection(KvPattern *p) { terms.reflectionPattern = p; }
  void SetRefraction(KvPattern *p) { terms.refractionPattern = p; }
  void SetIOR(double ior) { terms.ior = ior; }
  void SetFresnel(unsigned char flag, double reflectionFloor, double refractionFloor) {
    terms.SetFresnel(flag, reflectionFloor, refractionFloor);
  }
  void SetOrientation(unsigned char mirrorU_, unsigned char mirrorV_) {
    mirrorU = mirrorU_;
    mirrorV = mirrorV_;
  }

  // The face lookup of a pattern-space direction: the chosen face's pattern
  // evaluated at the face point with the incoming value or colour.  The
  // hit record is not consulted.
  double &Compute(const KvVector3 &e, const KvNode &node, double in, double &out);
  KvVector3 &Compute(const KvVector3 &e, const KvNode &node, const KvVector3 &in, KvVector3 &out);

  // The face a direction selects (ties go to z, then y) and the lookup
  // record of that face point.
  long Face(const KvVector3 &e, KvNode &record) const;

  KvPattern *faces[6];
  KvEnvironmentTerms terms;
  unsigned char mirrorU;
  unsigned char mirrorV;

 private:
  void Geometry(const KvNode &node, KvVector3 &d, KvVector3 &n) const;
};

class KvEnvCubePatternFactory : public KvPatternFactory {
 public:
  explicit KvEnvCubePatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvEnvCubePatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
