// Pattern and material ramps: the key search of the value ramps, one or two
// chosen entries, and their results blended linearly.
#include "patterns/framework/pattern_gradients.h"

#include "materials/material.h"
#include "patterns/framework/pattern.h"
#include "scene/node.h"

namespace {

// The stand-ins of a missing entry: the base pattern passes everything
// through; the base material leaves colour and alpha as they are and lets
// all light through.
KvPattern &BasePattern() {
  static KvPattern base(nullptr);
  return base;
}

KvMaterial &BaseMaterial() {
  static KvMaterial base(nullptr);
  return base;
}

// Entries chosen at t: 0 for an empty ramp; 1 with the entry alone in
// first; 2 with the entry above key i in first, the entry below key i+1 in
// second and the weight w of the second.
template <class Ramp, class Entry>
int Choose(const Ramp &r, double t, Entry &first, Entry &second, double &w) {
  if (r.count == 0)
    return 0;
  long i = KvGradientInterval(r.keys, r.widths, r.count, t, w);
  if (i < 0) {
    first = r.below[0];
    return 1;
  }
  if (i == r.count - 1) {
    first = r.above[i];
    return 1;
  }
  first = r.above[i];
  second = r.below[i + 1];
  return 2;
}

// The material ramp shades only one material within 0.001 of a key.
int ChooseMaterials(const KvMaterialGradient &r, double t, KvMaterial *&first, KvMaterial *&second,
                    double &w) {
  int n = Choose(r, t, first, second, w);
  if (n == 2 && w <= 0.001)
    return 1;
  if (n == 2 && w >= 0.999) {
    first = second;
    return 1;
  }
  return n;
}

double Blend(double a, double b, double w) { return a + (b - a) * w; }
KvVector3 Blend(const KvVector3 &a, const KvVector3 &b, double w) {
  return KvVector3(a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.z + (b.z - a.z) * w);
}

KvPattern &Use(KvPattern *pattern) { return pattern ? *pattern : BasePattern(); }

// The hit a material shades: a copy naming the material itself.
KvMaterial &Use(KvMaterial *material, KvNode &copy) {
  copy.material = material;
  return material ? *material : BaseMaterial();
}

}  // namespace

KvPatternGradient::KvPatternGradient() : count(0) {
  for (long k = 0; k < KV_GRADIENT_KEYS; k++) {
    keys[k] = 0.0;
    widths[k] = 1.0;
    below[k] = nullptr;
    above[k] = nullptr;
  }
}

bool KvPatternGradient::SetEntry(double t, KvPattern *patternBelow, KvPattern *patternAbove) {
  return KvGradientInsert(*this, t, patternBelow, patternAbove);
}

void KvPatternGradient::Init() { KvGradientWidths(keys, widths, count); }

double &KvPatternGradient::Evaluate(double t, const KvNode &node, double in, double &out) const {
  KvPattern *a = nullptr, *b = nullptr;
  double w;
  switch (Choose(*this, t, a, b, w)) {
    case 0:
      out = in;
      break;
    case 1:
      Use(a).Evaluate(node, in, out);
      break;
    default: {
      double ra, rb;
      Use(a).Evaluate(node, in, ra);
      Use(b).Evaluate(node, in, rb);
      out = Blend(ra, rb, w);
    }
  }
  return out;
}

KvVector3 &KvPatternGradient::Evaluate(double t, const KvNode &node, KvVector3 in,
                                       KvVector3 &out) const {
  KvPattern *a = nullptr, *b = nullptr;
  double w;
  switch (Choose(*this, t, a, b, w)) {
    case 0:
      out = in;
      break;
    case 1:
      Use(a).Evaluate(node, in, out);
      break;
    default: {
      KvVector3 ra, rb;
      Use(a).Evaluate(node, in, ra);
      Use(b).Evaluate(node, in, rb);
      out = Blend(ra, rb, w);
    }
  }
  return out;
}

KvVector3 &KvPatternGradient::Displace(double t, const KvNode &node, KvVector3 &point) const {
  KvPattern *a = nullptr, *b = nullptr;
  double w;
  switch (Choose(*this, t, a, b, w)) {
    case 0:
      point = node.point;
      break;
    case 1:
      Use(a).Displace(node, point);
      break;
    default: {
      KvVector3 ra, rb;
      Use(a).Displace(node, ra);
      Use(b).Displace(node, rb);
      point = Blend(ra, rb, w);
    }
  }
  return point;
}

KvVector3 &KvPatternGradient::Bump(double t, const KvNode &node, KvVector3 &normal) const {
  KvPattern *a = nullptr, *b = nullptr;
  double w;
  switch (Choose(*this, t, a, b, w)) {
    case 0:
      normal = node.normal;
      break;
    case 1:
      Use(a).Bump(node, normal);
      break;
    default: {
      // The blend is not renormalised.
      KvVector3 ra, rb;
      Use(a).Bump(node, ra);
      Use(b).Bump(node, rb);
      normal = Blend(ra, rb, w);
    }
  }
  return normal;
}

KvMaterialGradient::KvMaterialGradient() : count(0) {
  for (long k = 0; k < KV_GRADIENT_KEYS; k++) {
    keys[k] = 0.0;
    widths[k] = 1.0;
    below[k] = nullptr;
    above[k] = nullptr;
  }
}

bool KvMaterialGradient::SetEntry(double t, KvMaterial *materialBelow, KvMaterial *materialAbove) {
  return KvGradientInsert(*this, t, materialBelow, materialAbove);
}

void KvMaterialGradient::Init() { KvGradientWidths(keys, widths, count); }

KvVector3 &KvMaterialGradient::Light(double t, const KvNode &node, KvVector3 &color, double &alpha,
                                     long channel) const {
  KvMaterial *a = nullptr, *b = nullptr;
  double w;
  KvNode copy = node;
  switch (ChooseMaterials(*this, t, a, b, w)) {
    case 0:
      color = KvVector3(0, 0, 0);
      break;
    case 1:
      Use(a, copy).Light(copy, color, alpha, channel);
      break;
    default: {
      // Both alphas start at the caller's, so a material that leaves alpha
      // alone contributes it unchanged.
      KvVector3 ca(0, 0, 0), cb(0, 0, 0);
      double aa = alpha, ab = alpha;
      Use(a, copy).Light(copy, ca, aa, channel);
      Use(b, copy).Light(copy, cb, ab, channel);
      color = Blend(ca, cb, w);
      alpha = Blend(aa, ab, w);
    }
  }
  return color;
}

KvVector3 &KvMaterialGradient::Diffuse(double t, const KvNode &node, KvVector3 &color,
                                       long channel) const {
  KvMaterial *a = nullptr, *b = nullptr;
  double w;
  KvNode copy = node;
  switch (ChooseMaterials(*this, t, a, b, w)) {
    case 0:
      color = KvVector3(0, 0, 0);
      break;
    case 1:
      Use(a, copy).Diffuse(copy, color, channel);
      break;
    default: {
      KvVector3 ca(0, 0, 0), cb(0, 0, 0);
      Use(a, copy).Diffuse(copy, ca, channel);
      Use(b, copy).Diffuse(copy, cb, channel);
      color = Blend(ca, cb, w);
    }
  }
  return color;
}

KvVector3 &KvMaterialGradient::Shadow(double t, const KvNode &node, KvVector3 in, KvVector3 &out,
                                      long channel) const {
  KvMaterial *a = nullptr, *b = nullptr;
  double w;
  KvNode copy = node;
  switch (ChooseMaterials(*this, t, a, b, w)) {
    case 0:
      out = in;
      break;
    case 1:
      Use(a, copy).Shadow(copy, in, out, channel);
      break;
    default: {
      KvVector3 ca(0, 0, 0), cb(0, 0, 0);
      Use(a, copy).Shadow(copy, in, ca, channel);
      Use(b, copy).Shadow(copy, in, cb, channel);
      out = Blend(ca, cb, w);
    }
  }
  return out;
}

KvVector3 &KvMaterialGradient::Displace(double t, const KvNode &node, KvVector3 &point) const {
  KvMaterial *a = nullptr, *b = nullptr;
  double w;
  KvNode copy = node;
  switch (ChooseMaterials(*this, t, a, b, w)) {
    case 0:
      point = node.point;
      break;
    case 1:
      Use(a, copy).Displace(copy, point);
      break;
    default: {
      KvVector3 pa(0, 0, 0), pb(0, 0, 0);
      Use(a, copy).Displace(copy, pa);
      Use(b, copy).Displace(copy, pb);
      point = Blend(pa, pb, w);
    }
  }
  return point;
}

KvVector3 &KvMaterialGradient::Bump(double t, const KvNode &node, KvVector3 &normal) const {
  KvMaterial *a = nullptr, *b = nullptr;
  double w;
  KvNode copy = node;
  switch (ChooseMaterials(*this, t, a, b, w)) {
    case 0:
      normal = node.normal;
      break;
    case 1:
      Use(a, copy).Bump(copy, normal);
      break;
    default: {
      // The blend is not renormalised.
      KvVector3 na(0, 0, 0), nb(0, 0, 0);
      Use(a, copy).Bump(copy, na);
      Use(b, copy).Bump(copy, nb);
      normal = Blend(na, nb, w);
    }
  }
  return normal;
}

void KvMaterialGradient::GetProperty(double t, char *name, const KvNode &node,
                                     double &value) const {
  KvMaterial *a = nullptr, *b = nullptr;
  double w;
  KvNode copy = node;
  switch (ChooseMaterials(*this, t, a, b, w)) {
    case 0:
      break;
    case 1:
      Use(a, copy).GetProperty(name, copy, value);
      break;
    default: {
      double va = value, vb = value;
      Use(a, copy).GetProperty(name, copy, va);
      Use(b, copy).GetProperty(name, copy, vb);
      value = Blend(va, vb, w);
    }
  }
}

void KvMaterialGradient::GetProperty(double t, char *name, const KvNode &node,
                                     KvVector3 &value) const {
  KvMaterial *a = nullptr, *b = nullptr;
  double w;
  KvNode copy = node;
  switch (ChooseMaterials(*this, t, a, b, w)) {
    case 0:
      break;
    case 1:
      Use(a, copy).GetProperty(name, copy, value);
      break;
    default: {
      KvVector3 va = value, vb = value;
      Use(a, copy).GetProperty(name, copy, va);
      Use(b, copy).GetProperty(name, copy, vb);
      value = Blend(va, vb, w);
    }
  }
}
