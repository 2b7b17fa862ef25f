// Reading of an object factory's parameter list: names each followed by their
// values, reports as level-1 errors to the scene's handler under the
// factory's location, and the value forms shared by several object types.
#pragma once

#include "foundation/arg_list.h"
#include "foundation/error.h"
#include "foundation/vector.h"

class KvObject;
class KvScene;

class KvObjectArgs {
 public:
  // The handler is taken from the scene once, here.
  KvObjectArgs(KvScene *scene, const KvArgList &args, const char *location);
  // True when the list held a number that is not finite: each was reported
  // and the factory builds nothing.
  bool Refused() const { return refused_; }

  long Size() const { return size_; }
  const KvArgType &Get(long i) const { return args_.Get(i); }
  long Kind(long i) const { return args_.Get(i).type; }
  // True when the k entries i .. i + k - 1 exist and are all of the kind.
  bool AllOfKind(long i, long k, long kind) const;

  void Report(const char *message) const;
  // The same at level 0: a warning that never stops the scan.
  void Warn(const char *message) const;
  void Report(const std::string &message) const { Report(message.c_str()); }
  void ReportUnknown(const char *name) const;
  void ReportArraySize(const char *parameter) const;
  void ReportType(const char *parameter) const;
  void ReportValue(const char *parameter) const;

  // Entry i read as a parameter name.  An entry of another kind is reported
  // and null is returned: the caller skips it.
  const char *Name(long i) const;

  // A parameter of k two-dimensional values after the name at i: a
  // vector2-array (its size checked against k), k vector2 values or 2k
  // floats.  out holds 2k doubles; values a short array lacks keep what out
  // held.  Returns the index after the values, or reports the type and
  // returns i + 1.
  // A float after the name at i goes to out; another kind is reported and
  // out keeps what it held.  Returns the index after the value (after the
  // name when the list ends there).
  long ReadFloat(long i, const char *parameter, double &out) const;
  // A size ("radius", "height") after the name at i: a float that is
  // neither zero nor non-finite goes to out.  Another kind reports the type,
  // a zero or non-finite value reports "bad value for ..."; out then keeps
  // what it held.  Returns the index after the value (after the name when
  // the list ends there).  With positive set, a negative value is reported
  // and kept out as well.
  long ReadSize(long i, const char *parameter, double &out, bool positive = false) const;

  long ReadVector2s(long i, long k, const char *parameter, double *out) const;

  // Walks the list from its start: each name goes to read(name, i), which
  // returns the index after the parameter it read, or -1 for a name it does
  // not know (reported as unknown; the walk goes on after it).  Entries that
  // are not names are reported and passed over.
  template <class Read>
  void Walk(Read read) const {
    long i = 0;
    while (i < size_) {
      const char *name = Name(i);
      long next = name ? read(name, i) : i + 1;
      if (next < 0) {
        ReportUnknown(name);
        next = i + 1;
      }
      i = next;
    }
  }
  // The scene's object of a handle read for the parameter; a handle that
  // names no object is reported and gives null.
  KvObject *Object(long handle, const char *parameter) const;
  // The same for k three-dimensional values: a vector3-array of k, k
  // vector3 values or a float-array of 3k reals.
  long ReadVector3s(long i, long k, const char *parameter, KvVector3 *out) const;

 private:
  bool refused_ = false;
  KvScene *scene_;
  const KvArgList &args_;
  const char *location_;
  KvErrorHandler handler_;
  long size_;
};
