// KvMaterialParameterWalk: the walk every material factory makes over its
// list of name and value entries.  The factory asks Next() for each name,
// tests it with Is() and reads the value with one typed form.  A form whose
// value entry is missing or of another kind reports "wrong type for
// \"<name>\" parameter" and the walk resumes at the entry right after the
// name, which is then read as a name.  A name entry that is not a string is
// reported as "wrong type for parameter id" and skipped; a pattern or
// material handle outside the scene's tables is reported and not applied.
// Every report is a level-1 KvError with the factory's location, handed to
// the scene's installed error handler; no entry past the list is read.
#ifndef VADODURIV_MATERIALS_MATERIAL_PARAMS_H
#define VADODURIV_MATERIALS_MATERIAL_PARAMS_H

#include <cmath>
#include <string>

#include "foundation/error.h"
#include "foundation/factor_ceiling.h"
#include "foundation/vector.h"

class KvArgList;
class KvMaterial;
class KvPattern;
struct KvMaterialGradient;
class KvScene;

// The least index of refraction a material takes: an index must be
// positive, and one at 0 or below is clamped up to this.  The largest is
// kKvLargestFactor: a shadow through a surface is filtered by a factor that
// grows with the index.
constexpr double kKvLeastIOR = 0.001;

class KvMaterialParameterWalk {
 public:
  // Takes the scene's error handler once.
  KvMaterialParameterWalk(KvScene *scene, const KvArgList &args, const char *location);
  // True when the list held a number that is not finite: each was reported
  // and the factory builds nothing.
  bool Refused() const { return refused_; }

  // Moves to the next name; false at the end of the list.
  bool Next();
  // Whole-string, case-sensitive comparison with the current name.
  bool Is(const char *name) const;
  const char *Name() const { return name_; }

  // Value forms: each hands the value to `set` and moves past its entries
  // when they exist and have the kind; otherwise it reports and returns
  // false.  `set` receives a KvVector3 or a KvPattern * (colour or
  // pattern), a double or a KvPattern * (scalar or pattern), and so on.
  // A colour is a factor of the light it passes on, clamped as
  // ClampFactor() does.
  template <class Set>
  bool ColorOrPattern(Set set) {
    KvVector3 color;
    KvPattern *pattern = nullptr;
    switch (ReadColorOrPattern(color, pattern)) {
      case 1:
        set(ClampFactor(color));
        return true;
      case 2:
        set(pattern);
        return true;
      default:
        return false;
    }
  }
  template <class Set>
  bool ScalarOrPattern(Set set) {
    double value = 0.0;
    KvPattern *pattern = nullptr;
    switch (ReadScalarOrPattern(value, pattern)) {
      case 1:
        set(value);
        return true;
      case 2:
        set(pattern);
        return true;
      default:
        return false;
    }
  }
  // ScalarOrPattern for a parameter whose formula is defined on [lo, hi]:
  // a scalar outside is clamped as Clamp() does.
  template <class Set>
  bool ScalarOrPatternIn(double lo, double hi, Set set) {
    double value = 0.0;
    KvPattern *pattern = nullptr;
    switch (ReadScalarOrPattern(value, pattern)) {
      case 1:
        set(Clamp(value, lo, hi));
        return true;
      case 2:
        set(pattern);
        return true;
      default:
        return false;
    }
  }
  // The value clamped into [lo, hi], the range where the current
  // parameter's formula is defined; a value outside is reported as a
  // level-0 warning naming the parameter.
  double Clamp(double value, double lo, double hi);
  // The same for a count that sizes work, kept within [lo, hi] (the
  // warning prints it as an integer).
  long ClampCount(long value, long lo, long hi);
  // A colour or coefficient that scales light, kept within the largest
  // factor (foundation/factor_ceiling.h) in magnitude, with the warning.
  double ClampFactor(double value) { return KvClampFactor(handler_, location_, name_, value); }
  KvVector3 ClampFactor(const KvVector3 &color) {
    return KvClampFactor(handler_, location_, name_, color);
  }
  bool Pattern(KvPattern *&pattern);
  // A material handle; `self`, when given, is the material being made,
  // which no parameter may name (it would shade itself without end): its
  // handle is refused with the parameter's wrong-type text.
  bool Material(KvMaterial *&material, const KvMaterial *self = nullptr);
  bool Int(long &value);
  bool Float(double &value);
  // A vector only (no pattern handle).
  bool Vector(KvVector3 &value);
  // A constant colour only, clamped as ColorOrPattern() does.
  bool Color(KvVector3 &value) {
    if (!Vector(value))
      return false;
    value = ClampFactor(value);
    return true;
  }
  // A ramp of material handles in any of the ramp forms of the pattern
  // walk (triples, three arrays, two arrays, a list of lists), each handle
  // checked as Material() does; a key with a refused handle is left out.
  bool MaterialRamp(KvMaterialGradient &ramp, const KvMaterial *self);
  // An int or a float as above, then `second` becomes the entry after it
  // when that is an int, taken as well; `second` is left as it was
  // otherwise.
  bool Int(long &value, long &second);
  bool Float(double &value, long &second);
  // A parameter that takes no value ("empty").
  void Flag() { Take(0); }
  // Two ints, both required ("caustics", "trace-depth"); anything else is
  // reported as the wrong type.
  bool IntPair(long &first, long &second);
  // An int and up to two floats ("fresnel"); a float not given is 0.
  bool IntFloats(long &value, double &first, double &second);

  // Building blocks for optional further values.
  bool Has(long offset, long kind) const;  // entry at name + offset exists and has kind
  long IntAt(long offset) const;
  double FloatAt(long offset) const;
  KvVector3 VectorAt(long offset) const;
  void Take(long values);  // moves past the name and `values` entries
  void WrongType();        // "wrong type for \"<name>\" parameter", resumes after the name
  void Unknown();          // "unknown parameter <name>\n", resumes after the name
  void Report(const std::string &message);

 private:
  bool refused_ = false;
  int ReadColorOrPattern(KvVector3 &color, KvPattern *&pattern);
  int ReadScalarOrPattern(double &value, KvPattern *&pattern);
  bool ReadPatternHandle(KvPattern *&pattern);
  bool ResolveMaterial(long handle, const KvMaterial *self, KvMaterial *&material);
  void OptionalInt(long &second);

  KvScene *scene_;
  const KvArgList &args_;
  const char *location_;
  KvErrorHandler handler_;
  long size_;
  long index_;  // the current name's entry
  long next_;   // where the walk goes on
  const char *name_;
};

// Reads the current name of the walk when it is "displacement" or "bump" (a
// pattern handle) or "empty" (no value), the parameters that shape a surface
// material and a stylised one alike, through the material's setters; false,
// with nothing read, for any other name.
template <class Material>
bool KvReadSurfaceShapeParameter(KvMaterialParameterWalk &walk, Material *m) {
  KvPattern *pattern;
  if (walk.Is("displacement")) {
    if (walk.Pattern(pattern))
      m->SetDisplacement(pattern);
  } else if (walk.Is("bump")) {
    if (walk.Pattern(pattern))
      m->SetBump(pattern);
  } else if (walk.Is("empty")) {
    walk.Flag();
    m->SetEmpty();
  } else {
    return false;
  }
  return true;
}

// Reads the current name of the walk when it is one of the parameters the
// general material and the standard model read alike ("kt", "km",
// "fresnel", "transmission", "shinyness", "caustics", "glitter"), through
// the material's setters; false, with nothing read, for any other name.
template <class Material>
bool KvReadCommonModelParameter(KvMaterialParameterWalk &walk, Material *m) {
  if (walk.Is("kt")) {
    walk.ColorOrPattern([m](auto v) { m->SetKt(v); });
  } else if (walk.Is("km")) {
    // The highlight exponent 1 / km needs km >= 0.
    walk.ScalarOrPatternIn(0.0, HUGE_VAL, [m](auto v) { m->SetKe(v); });
  } else if (walk.Is("fresnel")) {
    // The floors f weigh the reflectance as f + (1 - f) R.
    long mode;
    double a, b;
    if (walk.IntFloats(mode, a, b)) {
      a = walk.ClampFactor(a);
      b = walk.ClampFactor(b);
      m->SetFresnel(mode, a, b);
    }
  } else if (walk.Is("transmission")) {
    long v;
    if (walk.Int(v))
      m->SetTransmission(v != 0 ? 1 : 0);
  } else if (walk.Is("shinyness")) {
    double v;
    if (walk.Float(v))
      m->SetShinyness(v);
  } else if (walk.Is("caustics")) {
    long reflection, transmission;
    if (walk.IntPair(reflection, transmission))
      m->SetCaustic(static_cast<unsigned char>(reflection & 0xff),
                    static_cast<unsigned char>(transmission & 0xff));
  } else if (walk.Is("glitter")) {
    long v;
    if (walk.Int(v))
      m->SetGlitter(v != 0 ? 1 : 0);
  } else {
    return false;
  }
  return true;
}

#endif
