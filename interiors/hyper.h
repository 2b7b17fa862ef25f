// "hyper" interior: the iso-surface of a density pattern inside an object,
// shaded by a material of its own, seen through a nested interior; an
// optional classification grid lets rays skip the cells the surface cannot
// cross.
#ifndef VADODURIV_INTERIORS_HYPER_H
#define VADODURIV_INTERIORS_HYPER_H

#include "interiors/grid_walk.h"
#include "interiors/interior.h"

class KvMaterial;
class KvNode;
class KvPattern;

// States of a cell of the classification grid.
enum : unsigned char { KvHyperUnclassified = 0, KvHyperMixed = 1, KvHyperUniform = 2 };

class KvHyperInterior : public KvInterior {
 public:
  explicit KvHyperInterior(KvScene *scene);
  ~KvHyperInterior() override;

  void SetMaterial(KvMaterial *material_) { material = material_; }
  void SetInterior(KvInterior *interior_) { interior = interior_; }
  void SetDensity(KvPattern *pattern) { densityPattern = pattern; }
  // The threshold: the density of the iso-surface.
  void SetDensity(double threshold_) { threshold = threshold_; }
  // Search steps per unit and refinement count (the bisection stops below
  // 1/count of a step; a count of 0 or less refines nothing).
  void SetSamples(long rate, long refinement);
  // Turns the classification grid on; it is built by the next Init.
  void SetCache(long budgetKiB, KvVector3 min, KvVector3 max);

  void Init() override;
  KvVector3 &Volume(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                    long channel) override;
  KvVector3 &Shadow(KvVector3 from, KvVector3 to, KvVector3 in, KvVector3 &out,
                    long channel) override;
  // The first threshold crossing seen from `from` towards `to`: true with
  // the hit record's points, normals and material filled.
  bool Intersect(const KvVector3 &from, const KvVector3 &to, KvNode &node, long channel);

  KvMaterial *material;  // not owned
  KvInterior *interior;  // nested; not owned
  double threshold;
  long samplingRate;
  long refinementCount;
  KvPattern *densityPattern;  // not owned
  long budget;                // KiB
  unsigned char caching;
  KvVector3 cacheMin, cacheMax;
  KvGrid grid;
  unsigned char *cells;  // owned; made by Init
  double tolerance;      // 1 / refinement count

 private:
  double F(KvNode &node, const KvVector3 &p) const;
  // Intersect's search at `rate` steps per unit.
  bool Search(const KvVector3 &from, const KvVector3 &to, KvNode &node, double rate);
  void Refine(KvNode &node, const KvVector3 &p, const KvVector3 &s, const KvVector3 &u,
              const KvVector3 &w, double f0, double f1);
  unsigned char Classify(long cell);
  void Shade(KvNode &node, const KvVector3 &from, KvVector3 &out, long channel);
  void Nested(const KvVector3 &from, const KvVector3 &to, const KvVector3 &in, KvVector3 &out,
              long channel);
};

class KvHyperInteriorFactory : public KvInteriorFactory {
 public:
  explicit KvHyperInteriorFactory(KvScene *scene) : KvInteriorFactory(scene) {}
  KvInterior *Create(const KvArgList &args) override;
};

#endif
