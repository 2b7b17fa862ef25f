// "stars": five-pointed stars over the hit's surface coordinates, at most
// one per cell of a square grid of side scale.  A cell holds a star when
// its noise is at most the coverage; the centre is the cell's lower corner
// moved by a noise vector times the irregularity.  Inside a star the
// pattern gives its colour and value and moves the point out by its depth;
// outside it passes the incoming value, colour and point through.
//   "color"         vector3                    (1.0, 0.5161, 0.0)
//   "value"         float                      0.5
//   "depth"         float                      0.1
//   "scale"         float                      1.0
//   "radius"        float                      0.5
//   "coverage"      float, capped at 1.0       1.0
//   "irregularity"  float, capped at 1.0       0.0
#ifndef VADODURIV_PATTERNS_CELLULAR_STARS_H
#define VADODURIV_PATTERNS_CELLULAR_STARS_H

#include "foundation/vector.h"
#include "patterns/framework/pattern.h"

class KvStarPattern : public KvPattern {
 public:
  explicit KvStarPattern(KvScene *scene);
  ~KvStarPattern() override;

  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;
  KvVector3 &Displace(const KvNode &node, KvVector3 &out) override;

  void SetColor(KvVector3 c) { color = c; }
  void SetValue(double v) { value = v; }
  void SetScale(double s) { scale = s; }
  void SetDepth(double d) { depth = d; }
  void SetRadius(double r) { radius = r; }
  void SetCoverage(double c) { coverage = c < 1.0 ? c : 1.0; }
  void SetIrregularity(double v) { irregularity = v < 1.0 ? v : 1.0; }

  // Whether the hit lies inside a star; never for coordinates that are not
  // finite (a scale of 0).
  bool Inside(const KvNode &node) const;

  KvVector3 color;
  double value;
  double scale;
  double depth;
  double radius;
  double coverage;
  double irregularity;
};

class KvStarPatternFactory : public KvPatternFactory {
 public:
  explicit KvStarPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvStarPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
