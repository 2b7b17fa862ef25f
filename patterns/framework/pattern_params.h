// KvPatternParams: the parameter walk every pattern factory reads its list
// with.  A factory states its parameters in a table of (name, reader) pairs;
// the walk matches names whole and case-sensitively, lets the reader try the
// parameter's value forms, and makes the family's reports through the
// scene's installed handler at level 1:
//   "wrong type for parameter id"         a name entry that is not a string
//   "unknown parameter %s\n"              a name the factory does not know
//   "wrong type for \"<name>\" parameter" values that fit none of the forms
// After each report the walk resumes at the entry after the one at fault.
// A list holding a number that is not finite is refused whole: each such
// value is reported as "non-finite value for \"<name>\" parameter" when the
// walk is made, and the factory builds no pattern.
// Value forms never read past the list or call a getter of the wrong kind,
// and handles are range-checked against the scene's tables.  A factory:
//   static const KvPatternParam<KvTintPattern> kTintParams[] = {
//       {"color", [](KvPatternParams &p, KvTintPattern &t) { return p.Color(t.color); }},
//   };
//   return KvCreatePattern(scene, args, "KvTintPatternFactory::Create()", kTintParams);
// (or, for a factory that gathers more than the pattern, a KvPatternParams
// and its Walk over a build record of its own).
#ifndef VADODURIV_PATTERNS_FRAMEWORK_PATTERN_PARAMS_H
#define VADODURIV_PATTERNS_FRAMEWORK_PATTERN_PARAMS_H

#include <cstddef>

#include "foundation/arg_list.h"
#include "foundation/error.h"
#include "patterns/framework/gradients.h"

class KvScene;
class KvPattern;
class KvTexture;

class KvPatternParams;

// One parameter of a factory: its name and the reader of its value forms.
// The reader consumes its values and returns true when a form fits, or
// consumes nothing and returns false (the walk then reports the wrong type).
template <class Target>
struct KvPatternParam {
  const char *name;
  bool (*read)(KvPatternParams &params, Target &target);
};

// Element and array kinds of the values of a ramp.
template <class T>
struct KvRampKinds;

template <>
struct KvRampKinds<double> {
  static const long element = KV_ARG_FLOAT;
  static const long array = KV_ARG_FLOAT_ARRAY;
  static double Get(const KvArgType &v) { return v.GetFloat(); }
  static const double *Array(const KvArgType &v) { return v.GetFloatArray(); }
};

template <>
struct KvRampKinds<KvVector3> {
  static const long element = KV_ARG_VECTOR3;
  static const long array = KV_ARG_VECTOR3_ARRAY;
  static KvVector3 Get(const KvArgType &v) { return v.GetVector3(); }
  static const KvVector3 *Array(const KvArgType &v) { return v.GetVector3Array(); }
};

// Pattern handles, for the ramps whose keys hold patterns.
template <>
struct KvRampKinds<long> {
  static const long element = KV_ARG_INT;
  static const long array = KV_ARG_INT_ARRAY;
  static long Get(const KvArgType &v) { return v.GetInt(); }
  static const long *Array(const KvArgType &v) { return v.GetIntArray(); }
};

class KvPatternParams {
 public:
  // Fetches the scene's installed handler once; location is the factory's
  // class name followed by "::Create()".
  KvPatternParams(KvScene *scene, const KvArgList &args, const char *location);
  // True when the list held a number that is not finite: each was reported
  // and the factory builds nothing.
  bool Refused() const { return refused; }

  // Walks the whole list with the factory's parameter table.
  template <class Target, size_t N>
  void Walk(Target &target, const KvPatternParam<Target> (&table)[N]) {
    Walk(target, table, static_cast<long>(N));
  }
  template <class Target>
  void Walk(Target &target, const KvPatternParam<Target> *table, long count) {
    while (index < size) {
      if (!NextName())
        continue;
      long k = 0;
      while (k < count && !Is(table[k].name))
        k++;
      if (k == count)
        Unknown();
      else if (!table[k].read(*this, target))
        WrongType();
    }
  }

  // The parameter being read, and the entries after its name.
  const char *Name() const { return name; }
  // Whether the k-th entry after the name exists (k from 1).
  bool Has(long k) const { return index + k < size; }
  // Kind of the k-th entry after the name, or -1 past the end of the list.
  long Kind(long k) const { return Has(k) ? args.Get(index + k).type : -1; }
  const KvArgType &Value(long k) const { return args.Get(index + k); }
  // Consumes the name and n values.
  void Take(long n) { index += n + 1; }

  // Single-entry value forms: true and the value consumed when the entry
  // after the name has the kind.  A colour (here, in Colors, in
  // ColorOrPattern and ColorsOrPatterns, and in a colour ramp) is a factor
  // of the light a surface passes on: each component is kept within the
  // largest factor (foundation/factor_ceiling.h), with the clamp warning.
  // Point and Points read vector3s that are places, as they are.
  bool Int(long &value);
  bool Number(double &value);
  bool Color(KvVector3 &value);
  bool Point(KvVector3 &value);
  bool Vector2(KvVector2 &value);
  bool Matrix3(KvMatrix3 &value);
  bool String(const char *&value);
  // A string equal to one of the keywords: its index.
  bool Keyword(const char *const *keywords, long count, long &value);
  // A type: an int, stored unchecked, or one of the names, giving its
  // index; any other string is consumed with the report "unknown type".
  bool Type(const char *const *names, long count, long &type);
  // An int naming a pattern created before; a handle outside the scene's
  // table is reported and leaves the pattern as it was.
  bool Pattern(KvPattern *&pattern);
  // An int naming a texture; checked like a pattern handle.
  bool Texture(KvTexture *&texture);
  // A constant (float) or a pattern (int); the other one is left as it is.
  bool NumberOrPattern(double &value, KvPattern *&pattern);
  bool ColorOrPattern(KvVector3 &value, KvPattern *&pattern);

  // Resolves a pattern handle read by a form of its own; false, with a
  // report, for a handle outside the scene's table.
  bool ResolvePattern(long handle, KvPattern *&pattern);

  // Forms of n entries of one kind: n ints, n floats, n colours (each
  // clamped as Color does), n places (vector3s as they are), n pattern
  // handles.  Patterns consumes its ints whatever their handles are, but
  // sets the patterns only when every handle names one (each bad handle is
  // reported).
  bool Ints(long *values, long n);
  bool Numbers(double *values, long n);
  bool Colors(KvVector3 *values, long n);
  bool Points(KvVector3 *values, long n);
  bool Patterns(KvPattern **patterns, long n);
  bool NumbersOrPatterns(double *values, KvPattern **patterns, long n) {
    return Numbers(values, n) || Patterns(patterns, n);
  }
  bool ColorsOrPatterns(KvVector3 *values, KvPattern **patterns, long n) {
    return Colors(values, n) || Patterns(patterns, n);
  }
  // An int followed by as many floats as follow it, up to n; the floats
  // not given are set to 0.
  bool IntAndNumbers(long &value, double *numbers, long n);
  // Reports the parameter's wrong type, consumes its name and n values and
  // returns true: for a value of the right kind that the parameter refuses.
  bool Refuse(long n);

  // The ramp forms of a value or colour ramp; DepthRamp adds the lone
  // float that sets an amount.
  bool Ramp(KvFloatGradient &ramp);
  bool Ramp(KvColorGradient &ramp);
  bool DepthRamp(KvFloatGradient &ramp, double &amount);

  // The ramp forms over values of kind T: triples, three arrays, two arrays
  // and a list of lists.  add(key, below, above) stores one key and returns
  // false when the ramp is full.
  template <class T, class Add>
  bool RampForms(Add add);

  // Reports a message at the factory's location through the handler.
  void Report(const char *message);

  // Another family's walk reading one parameter with these forms: places
  // the walk on the name entry `at`; Position() is then the entry the
  // other walk goes on at.
  void Seek(long at);
  long Position() const { return index; }

 private:
  // Reads the entry at the index as a name; false (reported, skipped)
  // when it is not a string.
  bool NextName();
  bool Is(const char *candidate) const;
  void Unknown();
  void WrongType();
  // Reports the list-element errors and keys that do not fit the ramp.
  void RampReport(const char *format);
  // One entry of the kind, read with its getter.
  template <class T>
  bool Single(long kind, T (KvArgType::*get)() const, T &value);

  KvScene *scene;
  const KvArgList &args;
  const char *location;
  KvErrorHandler handler;
  long size;
  long index;
  const char *name;
  bool refused;
};

template <class T, class Add>
bool KvPatternParams::RampForms(Add add) {
  typedef KvRampKinds<T> K;
  bool full = false;
  auto key = [&](double t, const T &below, const T &above) {
    if (!add(t, below, above))
      full = true;
  };
  if (Kind(1) == KV_ARG_FLOAT && Kind(2) == K::element && Kind(3) == K::element) {
    // Triples, repeated while a float starts a further complete triple.
    long i = index;
    do {
      key(args.Get(i + 1).GetFloat(), K::Get(args.Get(i + 2)), K::Get(args.Get(i + 3)));
      i += 3;
    } while (i + 3 < size && args.Get(i + 1).type == KV_ARG_FLOAT &&
             args.Get(i + 2).type == K::element && args.Get(i + 3).type == K::element);
    index = i + 1;
  } else if (Kind(1) == KV_ARG_FLOAT_ARRAY && Kind(2) == K::array && Kind(3) == K::array) {
    const KvArgType &keys = Value(1), &below = Value(2), &above = Value(3);
    long n = keys.GetArraySize();
    long m =
        below.GetArraySize() < above.GetArraySize() ? below.GetArraySize() : above.GetArraySize();
    if (m < n) {
      RampReport("value arrays shorter than the key array in \"%s\" parameter");
      n = m;
    }
    const double *k = keys.GetFloatArray();
    const T *b = K::Array(below), *a = K::Array(above);
    for (long j = 0; j < n; j++)
      key(k[j], b[j], a[j]);
    Take(3);
  } else if (Kind(1) == KV_ARG_FLOAT_ARRAY && Kind(2) == K::array) {
    const KvArgType &keys = Value(1), &values = Value(2);
    long n = keys.GetArraySize();
    if (values.GetArraySize() < n) {
      RampReport("value arrays shorter than the key array in \"%s\" parameter");
      n = values.GetArraySize();
    }
    const double *k = keys.GetFloatArray();
    const T *v = K::Array(values);
    for (long j = 0; j < n; j++)
      key(k[j], v[j], v[j]);
    Take(2);
  } else if (Kind(1) == KV_ARG_LIST) {
    const KvArgList *list = Value(1).GetList();
    long n = list ? list->GetSize() : 0;
    for (long j = 0; j < n; j++) {
      const KvArgType &element = list->Get(j);
      if (element.type != KV_ARG_LIST || !element.GetList()) {
        RampReport("wrong type in \"%s\" list");
        continue;
      }
      const KvArgList &e = *element.GetList();
      long items = e.GetSize();
      if (items != 3 && items != 2) {
        RampReport("wrong list size in \"%s\" list");
        continue;
      }
      bool kinds = e.Get(0).type == KV_ARG_FLOAT;
      for (long m = 1; m < items; m++)
        kinds = kinds && e.Get(m).type == K::element;
      if (!kinds) {
        RampReport("wrong types in \"%s\" list");
        continue;
      }
      T below = K::Get(e.Get(1));
      key(e.Get(0).GetFloat(), below, items == 3 ? K::Get(e.Get(2)) : below);
    }
    Take(1);
  } else {
    return false;
  }
  if (full)
    RampReport("too many keys in \"%s\" parameter");
  return true;
}

// The Create of a factory whose pattern reads its own parameter table.
template <class P, size_t N>
P *KvCreatePattern(KvScene *scene, const KvArgList &args, const char *location,
                   const KvPatternParam<P> (&table)[N]) {
  KvPatternParams params(scene, args, location);
  if (params.Refused())
    return nullptr;
  P *pattern = new P(scene);
  params.Walk(*pattern, table);
  return pattern;
}

#endif
