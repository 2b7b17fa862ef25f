// Value and colour ramps: sorted insertion of keys, stored reciprocal widths,
// and the lookup shared with the pattern and material ramps.
#include "patterns/framework/gradients.h"

long KvGradientInsertIndex(const double *keys, long count, double t) {
  long j = 0;
  while (j < count && !(keys[j] > t))
    j++;
  return j;
}

void KvGradientWidths(const double *keys, double *widths, long count) {
  for (long k = 0; k + 1 < count; k++)
    widths[k] = keys[k + 1] - keys[k];
  if (count > 0)
    widths[count - 1] = 1.0;
  for (long k = 0; k < count; k++)
    widths[k] = 1.0 / widths[k];
}

KvFloatGradient::KvFloatGradient() : count(0) {
  for (long k = 0; k < KV_GRADIENT_KEYS; k++) {
    keys[k] = 0.0;
    widths[k] = 1.0;
    below[k] = 0.0;
    above[k] = 0.0;
  }
}

bool KvFloatGradient::SetEntry(double t, double valueBelow, double valueAbove) {
  return KvGradientInsert(*this, t, valueBelow, valueAbove);
}

double KvFloatGradient::Get(double t) const {
  if (count == 0)
    return 0.0;
  double w;
  long i = KvGradientInterval(keys, widths, count, t, w);
  if (i < 0)
    return below[0];
  if (i == count - 1)
    return above[i];
  return w * below[i + 1] + (1.0 - w) * above[i];
}

void KvFloatGradient::Init() { KvGradientWidths(keys, widths, count); }

KvColorGradient::KvColorGradient() : count(0) {
  for (long k = 0; k < KV_GRADIENT_KEYS; k++) {
    keys[k] = 0.0;
    widths[k] = 1.0;
  }
}

bool KvColorGradient::SetEntry(double t, const KvVector3 &colorBelow, const KvVector3 &colorAbove) {
  return KvGradientInsert(*this, t, colorBelow, colorAbove);
}

KvVector3 &KvColorGradient::Get(double t, KvVector3 &color) const {
  if (count == 0) {
    color = KvVector3{0.0, 0.0, 0.0};
    return color;
  }
  double w;
  long i = KvGradientInterval(keys, widths, count, t, w);
  if (i < 0) {
    color = below[0];
  } else if (i == count - 1) {
    color = above[i];
  } else {
    const KvVector3 &a = above[i], &b = below[i + 1];
    color.x = a.x + w * (b.x - a.x);
    color.y = a.y + w * (b.y - a.y);
    color.z = a.z + w * (b.z - a.z);
  }
  return color;
}

void KvColorGradient::Init() { KvGradientWidths(keys, widths, count); }
