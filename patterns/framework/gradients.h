// KvFloatGradient and KvColorGradient: keyed ramps of at most 50 keys that
// map a position to a value or a colour, piecewise linear between keys.  Each
// key has a value approached from below and a value taken at and above it.
#ifndef VADODURIV_PATTERNS_FRAMEWORK_GRADIENTS_H
#define VADODURIV_PATTERNS_FRAMEWORK_GRADIENTS_H

#include "foundation/vector.h"

// Keys a ramp holds.
const long KV_GRADIENT_KEYS = 50;

// Insertion index of a key at position t: after every key at or below t.
long KvGradientInsertIndex(const double *keys, long count, double t);
// Recomputes the reciprocal widths of count keys (the last one 1.0).
void KvGradientWidths(const double *keys, double *widths, long count);
// Interval of a lookup at t among count keys: -1 below the first key (and
// for a NaN position), count - 1 at or above the last key, else the last key
// i <= count - 2 at or below t, with w its fraction in [0, 1).  Inline: it
// is the whole of every ramp lookup.
inline long KvGradientInterval(const double *keys, const double *widths, long count, double t,
                               double &w) {
  w = 0.0;
  // A NaN position compares false everywhere: it counts as below the ramp.
  if (count == 0 || !(t >= keys[0]))
    return -1;
  if (t >= keys[count - 1])
    return count - 1;
  long i = 0;
  while (i + 1 < count - 1 && !(keys[i + 1] > t))
    i++;
  w = (t - keys[i]) * widths[i];
  return i;
}

// Adds a key to any ramp with count, keys, widths, below and above members,
// after every key at its position; a full ramp refuses it and returns false.
template <class Ramp, class Value>
bool KvGradientInsert(Ramp &r, double t, const Value &valueBelow, const Value &valueAbove) {
  if (r.count >= KV_GRADIENT_KEYS)
    return false;
  long j = KvGradientInsertIndex(r.keys, r.count, t);
  // Move entries j.. up by one.
  for (long k = r.count; k > j; k--) {
    r.keys[k] = r.keys[k - 1];
    r.below[k] = r.below[k - 1];
    r.above[k] = r.above[k - 1];
  }
  r.keys[j] = t;
  r.below[j] = valueBelow;
  r.above[j] = valueAbove;
  r.count++;
  KvGradientWidths(r.keys, r.widths, r.count);
  return true;
}

struct KvFloatGradient {
  long count;
  double keys[KV_GRADIENT_KEYS];
  double widths[KV_GRADIENT_KEYS];
  double below[KV_GRADIENT_KEYS];
  double above[KV_GRADIENT_KEYS];

  KvFloatGradient();
  // Adds a key; a full ramp refuses it and returns false.
  bool SetEntry(double t, double valueBelow, double valueAbove);
  bool SetEntry(double t, double value) { return SetEntry(t, value, value); }
  double Get(double t) const;
  void Init();
};

struct KvColorGradient {
  long count;
  double keys[KV_GRADIENT_KEYS];
  double widths[KV_GRADIENT_KEYS];
  KvVector3 below[KV_GRADIENT_KEYS];
  KvVector3 above[KV_GRADIENT_KEYS];

  KvColorGradient();
  // Adds a key; a full ramp refuses it and returns false.
  bool SetEntry(double t, const KvVector3 &colorBelow, const KvVector3 &colorAbove);
  bool SetEntry(double t, const KvVector3 &color) { return SetEntry(t, color, color); }
  KvVector3 &Get(double t, KvVector3 &color) const;
  void Init();
};

#endif
