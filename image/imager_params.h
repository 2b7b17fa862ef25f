// The parameter walk shared by every imager factory: name entries, values of
// one expected kind, the family's messages ("wrong type for parameter id",
// "wrong type for \"<name>\" parameter", "unknown parameter %s\n") through
// the scene's installed error handler, and the inner-imager handle.  A list
// holding a number that is not finite is refused whole: each such value is
// reported as "non-finite value for \"<name>\" parameter" when the walk is
// made, and the factory builds nothing.
#ifndef VADODURIV_IMAGE_IMAGER_PARAMS_H
#define VADODURIV_IMAGE_IMAGER_PARAMS_H

#include "foundation/arg_list.h"
#include "foundation/error.h"

class KvScene;
class KvImager;

class KvImagerParams {
 public:
  KvImagerParams(KvScene *scene, const KvArgList &args, const char *location);
  // True when the list held a number that is not finite: each was reported
  // and the factory builds nothing.
  bool Refused() const { return refused; }

  // The next parameter name, or null at the end of the list.  An entry that
  // is not a string is reported as "wrong type for parameter id" and passed
  // over.
  const char *Next();

  // The value of the current parameter (the entry after its name); each
  // form moves past the name and the value.  A value of another kind, or a
  // name that ends the list, is reported as
  // "wrong type for \"<name>\" parameter"; out then keeps what it held and
  // false is returned.
  bool Int(const char *name, long &out);
  bool Float(const char *name, double &out);
  bool String(const char *name, const char *&out);

  // The "imager" value: the handle of an imager created before the one
  // being built.  Another handle is reported as
  // "bad imager handle N for \"imager\" parameter"; out then keeps what it
  // held and false is returned.
  bool Imager(KvImager *self, KvImager *&out);

  // Reports the current name as unknown and moves on by one entry.
  void Unknown(const char *name);

  // Reports a message through the scene's handler at the factory's location.
  void Report(const char *message);

  // Index of the current entry, and whether another entry follows it.
  long Index() const { return index; }
  bool Has(long i) const { return i < size; }
  const KvArgType &Entry(long i) const { return args.Get(i); }
  // Moves on to entry i (for parameters with more than one value).
  void Seek(long i) { index = i; }

  KvScene *scene;
  const KvArgList &args;
  const char *location;
  KvErrorHandler handler;
  long size;
  long index;

 private:
  bool refused;
  const KvArgType *Value(const char *name, long kind);
};

#endif
