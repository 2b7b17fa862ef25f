// The scheme the turbulence patterns share.  A pattern carries the hit point
// into its own space, limits the octaves of its noise by the pixel footprint
// of the hit, reduces the result to one scalar t and uses t three ways:
// through the value ramp (times the incoming value), the colour ramp (times
// the incoming colour) and the depth ramp (a move along the unit normal).
// A pattern class holds a KvTurbulenceScheme member block and calls the free
// functions below; its factory reads the shared parameters through the
// KvTurbulenceBuild record and the entries of patterns/turbulence/params.h.
#ifndef VADODURIV_PATTERNS_TURBULENCE_SCHEME_H
#define VADODURIV_PATTERNS_TURBULENCE_SCHEME_H

#include <cmath>
#include <limits>

#include "foundation/vector.h"
#include "patterns/framework/gradients.h"
#include "patterns/framework/pattern.h"
#include "scene/node.h"
#include "scene/scene_functions.h"

// The fields every turbulence pattern holds.  In a flagged class a ramp that
// never received a key stands for t itself; in an unflagged one the ramps
// are always looked up (an empty ramp gives 0).
struct KvTurbulenceScheme {
  KvTurbulenceScheme(bool flagged, double omega, double lambda, long octaves);

  // Add a key (position, below, above) and mark the ramp given; false when
  // the ramp already holds its 50 keys.
  bool AddValue(double t, double below, double above);
  bool AddColor(double t, const KvVector3 &below, const KvVector3 &above);
  bool AddDepth(double t, double below, double above);

  KvFloatGradient value;
  KvColorGradient color;
  KvFloatGradient depth;
  unsigned char valueGiven = 0;
  unsigned char colorGiven = 0;
  unsigned char depthGiven = 0;
  const bool flagged;
  // Gain and lacunarity of the noise sums, and the octaves before the
  // footprint limit.
  double omega;
  double lambda;
  long octaves;
  // The pattern-space point is the inverse-transformed hit point / scale.
  double scale = 1.0;
  // Displacement length at a depth factor of 1.
  double depthAmount = 0.1;
  // Pattern-space size of one unit of footprint; set by Init.
  double footprint = 0.0;
  // ln(lambda) for the lambda it was taken of, set by Init; the octave
  // limit takes the logarithm anew when lambda has changed since.
  double logLambda = 0.0;
  double logLambdaOf = std::numeric_limits<double>::quiet_NaN();
};

// What every evaluation starts from: the pattern-space point and the octave
// limit of the hit.
struct KvTurbulenceHit {
  KvVector3 point;
  double octaves;
};

// Init: the footprint factor from the inverse transform and the scale.
void KvTurbulenceInit(const KvPattern &pattern, KvTurbulenceScheme &scheme);
// Octave limit of a footprint r: min(octaves, ln(0.5 / r) / ln(lambda)),
// fraction kept, when r < 0.5; 0 otherwise and for a NaN r.
inline double KvTurbulenceOctaveLimit(const KvTurbulenceScheme &scheme, double r) {
  if (!(r < 0.5))
    return 0.0;
  double logLambda =
      scheme.lambda == scheme.logLambdaOf ? scheme.logLambda : std::log(scheme.lambda);
  double limit = std::log(0.5 / r) / logLambda;
  double octaves = static_cast<double>(scheme.octaves);
  // A NaN quotient stays NaN: the noise sums count it as no octave.
  return limit > octaves ? octaves : limit;
}

// The octave limit of the hit alone, for the patterns that form their point
// another way.
inline double KvTurbulenceHitOctaves(const KvPattern &pattern, const KvTurbulenceScheme &scheme,
                                     const KvNode &node) {
  // A pattern made without a scene has no channels: no footprint.
  double r = pattern.scene ? KvGetPixelR(pattern.scene, node.channel) * scheme.footprint : 0.0;
  return KvTurbulenceOctaveLimit(scheme, r);
}

// The footprint of the hit's channel, its octave limit and the
// pattern-space point; inline, as every evaluation starts with it.
inline KvTurbulenceHit KvTurbulencePrologue(const KvPattern &pattern,
                                            const KvTurbulenceScheme &scheme, const KvNode &node) {
  KvTurbulenceHit hit;
  hit.octaves = KvTurbulenceHitOctaves(pattern, scheme, node);
  hit.point = pattern.PatternPoint(node.point) * (1.0 / scheme.scale);
  return hit;
}

// Whether a point may be handed to the noise (every component finite).
inline bool KvNoisePoint(const KvVector3 &p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The three uses of t; a non-finite t counts as 0.  Displace moves the hit
// point by direction (1 outwards, -1 inwards) times d along the unit normal.
double &KvTurbulenceValue(const KvTurbulenceScheme &scheme, double t, double in, double &out);
KvVector3 &KvTurbulenceColor(const KvTurbulenceScheme &scheme, double t, const KvVector3 &in,
                             KvVector3 &out);
KvVector3 &KvTurbulenceDisplace(const KvTurbulenceScheme &scheme, const KvNode &node, double t,
                                double direction, KvVector3 &out);

// The pattern operations of a class that holds its block as `scheme` and
// reduces a hit to t with `double Reduce(const KvNode &) const`; direction
// is that of the displacement (1 outwards, -1 inwards).
#define KV_TURBULENCE_OPERATIONS(direction)                                        \
  void Init() override { KvTurbulenceInit(*this, scheme); }                        \
  double &Evaluate(const KvNode &node, double in, double &out) override {          \
    return KvTurbulenceValue(scheme, Reduce(node), in, out);                       \
  }                                                                                \
  KvVector3 &Evaluate(const KvNode &node, KvVector3 in, KvVector3 &out) override { \
    return KvTurbulenceColor(scheme, Reduce(node), in, out);                       \
  }                                                                                \
  KvVector3 &Displace(const KvNode &node, KvVector3 &out) override {               \
    return KvTurbulenceDisplace(scheme, node, Reduce(node), (direction), out);     \
  }

// The setters every class shares: scale, depth amount and ramp keys (a ramp
// setter returns false when the ramp is full).
#define KV_TURBULENCE_SETTERS                                                                      \
  void SetScale(double s) { scheme.scale = s; }                                                    \
  void SetDepth(double amount) { scheme.depthAmount = amount; }                                    \
  bool SetValue(double t, double below, double above) { return scheme.AddValue(t, below, above); } \
  bool SetValue(double t, double v) { return scheme.AddValue(t, v, v); }                           \
  bool SetColor(double t, const KvVector3 &below, const KvVector3 &above) {                        \
    return scheme.AddColor(t, below, above);                                                       \
  }                                                                                                \
  bool SetColor(double t, const KvVector3 &c) { return scheme.AddColor(t, c, c); }                 \
  bool SetDepth(double t, double below, double above) { return scheme.AddDepth(t, below, above); } \
  bool SetDepth(double t, double d) { return scheme.AddDepth(t, d, d); }

#endif
