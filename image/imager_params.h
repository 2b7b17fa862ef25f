// The parameter walk shared by every imager factory: name entries, values of
// one expected kind, the family's messages ("wrong type for parameter id",
// "wrong type for \"<name>\" parameter", "unknown parameter %s\n") through
// the scene's installed error handler, and the inner-imager handle.
#ifndef VADODURIV_IMAGE_IMAGER_PARAMS_H
#define VADODURIV_IMAGE_IMAGER_PARAMS_H

#include "foundation/arg_list.h"
#include "foundation/error.h"

class KvScene;
class KvImager;

class KvImagerParams {
 public:
  KvImagerParams(KvScene *scene, const KvArgList &args, const char *location);

  // The next parameter name, or null at the end of the list.  A name entry
  // that is not a string is reported and then read as a string.
  const char *Next();

  // Values of the current parameter (entry after the name); each advances
  // past the value.  A value of another kind is reported as
  // "wrong type for \"<name>\" parameter" and then read with the getter of
  // the expected kind.
  long Int(const char *name);
  double Float(const char *name);
  const char *String(const char *name);

  // The "imager" value: the handle of an imager created before the one
  // being built.  Any other handle is reported and gives null.
  KvImager *Imager(KvImager *self);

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
};

#endif
