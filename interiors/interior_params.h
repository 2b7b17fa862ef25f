// The parameter walk shared by the interior factories (and the
// "volumetric-engine" interface factory): alternating name and value
// entries, reports through the scene's installed handler at the factory's
// location with the family's texts ("wrong type for parameter id",
// "wrong type for \"<name>\" parameter", "unknown parameter %s\n"), and
// range-checked element handles.  The walk never reads past the list: a
// name whose value is missing, or a value of another kind, is reported and
// the walk resumes at the next entry.
#ifndef VADODURIV_INTERIORS_INTERIOR_PARAMS_H
#define VADODURIV_INTERIORS_INTERIOR_PARAMS_H

#include <string>

#include "foundation/arg_list.h"
#include "foundation/error.h"
#include "foundation/vector.h"

class KvScene;
class KvPattern;
class KvMaterial;
class KvInterior;

class KvInteriorParams {
 public:
  KvInteriorParams(KvScene *scene, const KvArgList &args, const char *location);
  // True when the list held a number that is not finite: each was reported
  // and the factory builds nothing.
  bool Refused() const { return refused_; }

  // Moves to the next parameter name; false at the end of the list.  An
  // id that is not a string is reported and skipped.
  bool Next();
  // True when the current name is `name` (whole, case-sensitive).
  bool Is(const char *name) const;
  const char *Name() const { return name; }

  // True when the entry `offset` places after the name exists and is of
  // the given kind.
  bool Has(long offset, long kind) const;
  long Int(long offset) const;
  double Float(long offset) const;
  KvVector3 Vector3(long offset) const;
  // Take the name and the int handle after it and return the element it
  // names.  A handle that names no element of the scene is reported as
  // "bad pattern handle N for \"x\" parameter" (material, interior
  // likewise) and gives null.
  KvPattern *TakePattern();
  KvMaterial *TakeMaterial();
  KvInterior *TakeInterior();

  // When the entry after the name is of the kind, takes the name and that
  // value (still readable at offset 1) and returns true.
  bool Take(long kind);
  // When the `count` entries after the name are all of the kind, takes the
  // name and them (readable at offsets 1 to count) and returns true.
  bool TakeAll(long kind, long count);
  // A float truncated toward zero to a long: true with the value taken;
  // a float that is not finite or whose truncation does not fit a 32-bit
  // long is reported as a bad value and passed over, any other kind is a
  // wrong type.
  bool TakeTruncated(long &value);
  // A colour (vector3) or a pattern (int handle), or a number (float) or
  // a pattern: `set` receives the KvVector3, double or KvPattern *.  A
  // wrong kind or a bad handle is reported and nothing is set.
  template <class Set>
  void ColorOrPattern(Set set) {
    if (Take(KV_ARG_VECTOR3))
      set(Vector3(1));
    else
      PatternOr(set);
  }
  template <class Set>
  void ScalarOrPattern(Set set) {
    if (Take(KV_ARG_FLOAT))
      set(Float(1));
    else
      PatternOr(set);
  }

  // Takes the name and `count` values.  With `ok` false (a value of the
  // right kind that could not be used, such as a bad handle) the
  // parameter's error text is reported first.
  void Accept(long count, bool ok = true);
  // Takes the name and `count` values of the right kind that make no
  // sense, reporting "bad value for \"<name>\" parameter".
  void BadValue(long count);
  // Reports the parameter's error text and resumes at the entry after
  // the name, which is read next as a parameter id.
  void WrongType();
  // Reports the name as unknown and resumes at the entry after it.
  void Unknown();

  void Report(const std::string &message) const;
  // A count that sizes work kept within [lo, hi]; one outside is reported
  // as a level-0 warning naming the parameter and the value used.
  long ClampCount(long value, long lo, long hi) const;
  // A float that sizes work kept at or below `hi`, reported the same way.
  double ClampAbove(double value, double hi) const;
  // A float truncated toward zero (its truncation fits a long) and held at
  // `lo` or above; one held is warned about with the float given.
  long TruncatedAtLeast(double value, long lo) const;
  // A rate that must be positive: one that is not is held at `held`, warned
  // about with the float given.
  double PositiveOr(double value, double held) const;

 private:
  bool refused_ = false;
  template <class Set>
  void PatternOr(Set set) {
    if (!Has(1, KV_ARG_INT)) {
      WrongType();
    } else if (KvPattern *pattern = TakePattern()) {
      set(pattern);
    }
  }
  // The handle after the name, taken with the name; false (reported) when
  // it is not below `count`.
  bool TakeHandle(const char *kind, long count, long &handle);

  KvScene *scene;
  const KvArgList &args;
  const char *location;
  KvErrorHandler handler;
  long size;
  long index;  // entry of the current name
  long next;   // where the walk resumes
  const char *name;
};

#endif
