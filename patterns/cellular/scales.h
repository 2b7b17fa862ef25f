// "scales": a solid texture of rounded scales.  Every unit cell of pattern
// space holds one centre, the cell's lower corner moved by a fixed offset
// times the irregularity; t = 1 - m / sqrt(2), m the squared distance to the
// nearest centre of the 27 cells around the point (at most sqrt(2)).  The
// centres of a block come from a least-recently-used cache keyed by cell.
//   "color", "value", "depth"  ramp forms (depth also: amount)   no keys; 0.1
//   "irregularity"            float, capped at 1.0               0.8
//   "scale"                   float                              1.0
//   "turbulence.amount"       float                              0.4
//   "turbulence.frequency"    float                              1.0
//   "turbulence.omega"        float                              0.5
//   "turbulence.lambda"       float                              2.0
//   "turbulence.octaves"      int (limited by the footprint)     2
#ifndef VADODURIV_PATTERNS_CELLULAR_SCALES_H
#define VADODURIV_PATTERNS_CELLULAR_SCALES_H

#include "patterns/cellular/cell_cache.h"
#include "patterns/cellular/frame.h"
#include "patterns/framework/pattern.h"

// The hash of a cell key: the byte hash of its three doubles.
long KvScalesHasher(KvVector3 key);

class KvScalesPattern : public KvPattern {
 public:
  explicit KvScalesPattern(KvScene *scene);
  ~KvScalesPattern() override;

  // The footprint factor, and an empty cache with a fresh key table.
  void Init() override;
  double &Evaluate(const KvNode &node, double in, double &out) override;
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override;
  KvVector3 &Displace(const KvNode &node, KvVector3 &out) override;
  KV_TURBULENCE_SETTERS

  void SetIrregularity(double v) { irregularity = KvCapAtOne(v); }
  void SetTurbulence(double amount, double frequency, double omega, double lambda, long octaves);
  // A cache of kib KiB of centre arrays (648 bytes each): at least one
  // entry, sizes capped at 4194303 KiB.
  void SetCache(long kib);

  // The 27 centres of the block around a cell, through the cache; valid
  // until the entry is reused or the cache reset.
  const KvVector3 *Cache(const KvVector3 &cell);
  // t at a point (X: geometric point for Evaluate, hit point for Displace);
  // 0 for a point that is not finite.
  double Reduce(const KvNode &node, bool displace);

  KvTurbulenceScheme scheme;
  double amount;
  double frequency;
  double irregularity;
  KvCellCache<KvVector3, KvScalesCache> cache;
};

class KvScalesPatternFactory : public KvPatternFactory {
 public:
  explicit KvScalesPatternFactory(KvScene *scene) : KvPatternFactory(scene) {}
  ~KvScalesPatternFactory() override;
  KvPattern *Create(const KvArgList &args) override;
};

#endif
