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
  // Elements by the int handle at `offset`; null for a handle that names
  // no element of the scene.
  KvPattern *Pattern(long offset) const;
  KvMaterial *Material(long offset) const;
  KvInterior *Interior(long offset) const;

  // When the entry after the name is of the kind, takes the name and that
  // value (still readable at offset 1) and returns true.
  bool Take(long kind);
  // Takes the name and `count` values.  With `ok` false (a value of the
  // right kind that could not be used, such as a bad handle) the
  // parameter's error text is reported first.
  void Accept(long count, bool ok = true);
  // Reports the parameter's error text and resumes at the entry after
  // the name, which is read next as a parameter id.
  void WrongType();
  // Reports the name as unknown and resumes at the entry after it.
  void Unknown();

  void Report(const std::string &message) const;

 private:
  bool refused_ = false;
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
