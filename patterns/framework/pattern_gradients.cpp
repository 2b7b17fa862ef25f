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

// One operation over the pattern ramp at t: `none` for an empty ramp, the
// chosen entry's result, or the two chosen entries' results blended (each
// starting from `seed`).  call(pattern, out) runs the operation.
template <class T, class Call>
T &OverPatterns(const KvPatternGradient &r, double t, T &out, const T &none, const T &seed,
                Call call) {
  KvPattern *a = nullptr, *b = nullptr;
  double w;
  switch (Choose(r, t, a, b, w)) {
    case 0:
      out = none;
      break;
    case 1:
      call(Use(a), out);
      break;
    default: {
      T ra = seed, rb = seed;
      call(Use(a), ra);
      call(Use(b), rb);
      out = Blend(ra, rb, w);
    }
  }
  return out;
}

// The same over the material ramp; call(material, hit, out) runs the
// operation on a copy of the hit naming the material.
template <class T, class Call>
T &OverMaterials(const KvMaterialGradient &r, double t, const KvNode &node, T &out, const T &none,
                 const T &seed, Call call) {
  KvMaterial *a = nullptr, *b = nullptr;
  double w;
  KvNode copy = node;
  switch (ChooseMaterials(r, t, a, b, w)) {
    case 0:
      out = none;
      break;
    case 1:
      call(Use(a, copy), copy, out);
      break;
    default: {
      T ra = seed, rb = seed;
      call(Use(a, copy), copy, ra);
      call(Use(b, copy), copy, rb);
      out = Blend(ra, rb, w);
    }
  }
  return out;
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
  return OverPatterns(*this, t, out, in, 0.0,
                      [&](KvPattern &p, double &r) { p.Evaluate(node, in, r); });
}

KvVector3 &KvPatternGradient::Evaluate(double t, const KvNode &node, KvVector3 in,
                                       KvVector3 &out) const {
  return OverPatterns(*this, t, out, in, KvVector3(),
                      [&](KvPattern &p, KvVector3 &r) { p.Evaluate(node, in, r); });
}

KvVector3 &KvPatternGradient::Displace(double t, const KvNode &node, KvVector3 &point) const {
  return OverPatterns(*this, t, point, node.point, KvVector3(),
                      [&](KvPattern &p, KvVector3 &r) { p.Displace(node, r); });
}

KvVector3 &KvPatternGradient::Bump(double t, const KvNode &node, KvVector3 &normal) const {
  // The blend is not renormalised.
  return OverPatterns(*this, t, normal, node.normal, KvVector3(),
                      [&](KvPattern &p, KvVector3 &r) { p.Bump(node, r); });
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
  return OverMaterials(
      *this, t, node, color, KvVector3(), KvVector3(),
      [&](KvMaterial &m, KvNode &hit, KvVector3 &r) { m.Diffuse(hit, r, channel); });
}

KvVector3 &KvMaterialGradient::Shadow(double t, const KvNode &node, KvVector3 in, KvVector3 &out,
                                      long channel) const {
  return OverMaterials(
      *this, t, node, out, in, KvVector3(),
      [&](KvMaterial &m, KvNode &hit, KvVector3 &r) { m.Shadow(hit, in, r, channel); });
}

KvVector3 &KvMaterialGradient::Displace(double t, const KvNode &node, KvVector3 &point) const {
  return OverMaterials(*this, t, node, point, node.point, KvVector3(),
                       [&](KvMaterial &m, KvNode &hit, KvVector3 &r) { m.Displace(hit, r); });
}

KvVector3 &KvMaterialGradient::Bump(double t, const KvNode &node, KvVector3 &normal) const {
  // The blend is not renormalised.
  return OverMaterials(*this, t, node, normal, node.normal, KvVector3(),
                       [&](KvMaterial &m, KvNode &hit, KvVector3 &r) { m.Bump(hit, r); });
}

void KvMaterialGradient::GetProperty(double t, char *name, const KvNode &node,
                                     double &value) const {
  const double given = value;
  OverMaterials(*this, t, node, value, given, given,
                [&](KvMaterial &m, KvNode &hit, double &r) { m.GetProperty(name, hit, r); });
}

void KvMaterialGradient::GetProperty(double t, char *name, const KvNode &node,
                                     KvVector3 &value) const {
  const KvVector3 given = value;
  OverMaterials(*this, t, node, value, given, given,
                [&](KvMaterial &m, KvNode &hit, KvVector3 &r) { m.GetProperty(name, hit, r); });
}
