// KvPatternGradient and KvMaterialGradient: keyed ramps of at most 50 keys
// whose keys hold patterns or materials.  At a position they pick the one or
// two entries next to it, ask them for their result at the hit and blend the
// results linearly.  A missing (null) entry acts as the base pattern or the
// base material.  The ramps point at patterns and materials the scene owns.
#ifndef VADODURIV_PATTERNS_FRAMEWORK_PATTERN_GRADIENTS_H
#define VADODURIV_PATTERNS_FRAMEWORK_PATTERN_GRADIENTS_H

#include "foundation/vector.h"
#include "patterns/framework/gradients.h"

class KvMaterial;
class KvNode;
class KvPattern;

struct KvPatternGradient {
  long count;
  double keys[KV_GRADIENT_KEYS];
  double widths[KV_GRADIENT_KEYS];
  KvPattern *below[KV_GRADIENT_KEYS];
  KvPattern *above[KV_GRADIENT_KEYS];

  KvPatternGradient();
  // Adds a key; a full ramp refuses it and returns false.
  bool SetEntry(double t, KvPattern *patternBelow, KvPattern *patternAbove);
  bool SetEntry(double t, KvPattern *pattern) { return SetEntry(t, pattern, pattern); }
  void Init();

  // Both neighbours are evaluated for every position inside the ramp, with
  // the caller's hit and incoming value.  An empty ramp returns the
  // incoming value or colour, the hit point or the shading normal.
  double &Evaluate(double t, const KvNode &node, double in, double &out) const;
  KvVector3 &Evaluate(double t, const KvNode &node, KvVector3 in, KvVector3 &out) const;
  KvVector3 &Displace(double t, const KvNode &node, KvVector3 &point) const;
  KvVector3 &Bump(double t, const KvNode &node, KvVector3 &normal) const;
};

struct KvMaterialGradient {
  long count;
  double keys[KV_GRADIENT_KEYS];
  double widths[KV_GRADIENT_KEYS];
  KvMaterial *below[KV_GRADIENT_KEYS];
  KvMaterial *above[KV_GRADIENT_KEYS];

  KvMaterialGradient();
  // Adds a key; a full ramp refuses it and returns false.
  bool SetEntry(double t, KvMaterial *materialBelow, KvMaterial *materialAbove);
  bool SetEntry(double t, KvMaterial *material) { return SetEntry(t, material, material); }
  void Init();

  // Within a thousandth of an interval from a key only the material of that
  // key shades.  Each material shades a copy of the hit that names it as
  // the hit's material; the caller's hit is never changed.
  KvVector3 &Light(double t, const KvNode &node, KvVector3 &color, double &alpha,
                   long channel) const;
  KvVector3 &Diffuse(double t, const KvNode &node, KvVector3 &color, long channel) const;
  KvVector3 &Shadow(double t, const KvNode &node, KvVector3 in, KvVector3 &out, long channel) const;
  KvVector3 &Displace(double t, const KvNode &node, KvVector3 &point) const;
  KvVector3 &Bump(double t, const KvNode &node, KvVector3 &normal) const;
  // A material that does not know the property contributes the caller's
  // value to the blend.
  void GetProperty(double t, char *name, const KvNode &node, double &value) const;
  void GetProperty(double t, char *name, const KvNode &node, KvVector3 &value) const;
};

#endif
