// "projection": evaluates a sub-pattern on a copy of the hit whose surface
// coordinates are the projection of the pattern-space point onto a plane, a
// sphere or a cylinder, and whose object is cleared.
//   "pattern"  int (pattern handle)                          none
//   "type"     int, or "plane" "sphere" "cylinder"           plane
//   "axes"     three strings, each "x" "y" or "z"            "x" "y" "z"
//   "u-angle"  float                                         2 pi
//   "v-angle"  float                                         pi
#ifndef VADODURIV_PATTERNS_FRAMEWORK_PROJECTION_H
#define VADODURIV_PATTERNS_FRAMEWORK_PROJECTION_H

#include "patterns/framework/pattern.h"
#include "scene/node.h"

class KvProjectionPattern : public KvPattern {
 public:
  enum { PLANE = 0, SPHERE = 1, CYLINDER = 2 };

  explicit KvProjectionPattern(KvScene *scene);
  ~KvProjectionPattern() override;
  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;
  KvVector3 &Displace(const KvNode &node, KvVector3 &point) override;

  void SetPattern(KvPattern *p) { pattern = p; }
  void SetType(long t) { type = t; }
  void SetXYZ(long a0, long a1, long a2) {
    axes[0] = a0;
    axes[1] = a1;
    axes[2] = a2;
  }
  void SetUAngle(double a) { uAngle = a; }
  void SetVAngle(double a) { vAngle = a; }

  // The projected coordinates of a hit, wrapped into [0, 1]; 0 where the
  // projection has none (on the sphere's polar axis, the cylinder's axis).
  void Project(const KvNode &node, double &u, double &v) const;

  KvPattern *pattern;
  long type;
  long axes[3];
  double uAngle;
  double vAngle;

 private:
  // The hit the sub-pattern sees.
  KvNode Projected(const KvNode &node) const;
};

class KvProjectionPatternFactory : public KvPatternFactory {
 public:
  explicit KvProjectionPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvProjectionPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
