// "linear-u", "linear-v" and "linear-z": one class body over the
// coordinate that becomes t.  The point is (tu / scale, tv / scale, 0) from
// the hit surface's texture coordinates for linear-u and linear-v (all
// octaves, no transform, no footprint), and the scheme's pattern-space
// point with its octave limit for linear-z.  A non-zero amount adds amount
// times a vector turbulence of the point times the frequency; t is then the
// point's x (u), y (v) or z, clamped (tiling 0) or wrapped (any other
// tiling) into [0, 1].  With the ramp-given flags.
//   "color", "value", "depth"  ramp forms (depth also: amount)   no keys; 0.1
//   "tiling"                  int                                0
//   "scale"                   float                              1.0
//   "turbulence.amount"       float                              0.0
//   "turbulence.frequency"    float                              1.0
//   "turbulence.omega"        float                              0.5
//   "turbulence.lambda"       float                              2.0
//   "turbulence.octaves"      int                                6
#ifndef VADODURIV_PATTERNS_TURBULENCE_LINEAR_H
#define VADODURIV_PATTERNS_TURBULENCE_LINEAR_H

#include "patterns/framework/pattern.h"
#include "patterns/turbulence/scheme.h"

// The coordinate that becomes t.
enum KvLinearCoordinate { kLinearU = 0, kLinearV = 1, kLinearZ = 2 };

template <int Coordinate>
class KvLinearPattern : public KvPattern {
 public:
  explicit KvLinearPattern(KvScene *scene);
  ~KvLinearPattern() override;
  KV_TURBULENCE_OPERATIONS(1.0)
  KV_TURBULENCE_SETTERS

  void SetTurbulence(double amount, double frequency, double omega, double lambda, long octaves);
  // 0 clamps t, any other value wraps it.
  void SetTiling(long t) { tiling = t; }
  // The point before the turbulence and its octave count.
  KvTurbulenceHit Start(const KvNode &node) const;
  double Reduce(const KvNode &node) const;

  KvTurbulenceScheme scheme;
  double amount;
  double frequency;
  long tiling;
};

typedef KvLinearPattern<kLinearU> KvLinearUPattern;
typedef KvLinearPattern<kLinearV> KvLinearVPattern;
typedef KvLinearPattern<kLinearZ> KvLinearZPattern;

// The Create the three factories share.
template <int Coordinate>
KvPattern *KvCreateLinearPattern(KvScene *scene, const KvArgList &args, const char *location);

class KvLinearUPatternFactory : public KvPatternFactory {
 public:
  explicit KvLinearUPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvLinearUPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

class KvLinearVPatternFactory : public KvPatternFactory {
 public:
  explicit KvLinearVPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvLinearVPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

class KvLinearZPatternFactory : public KvPatternFactory {
 public:
  explicit KvLinearZPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvLinearZPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
