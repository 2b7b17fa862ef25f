// The error record passed to error handlers, and the default handler that
// prints it and ends the process on a fault.
#pragma once

#include <string>

class KvError {
 public:
  // Level 0 is a warning, 1 a fault.
  KvError(const char *message, const char *location, long level);
  KvError(const KvError &other);
  KvError &operator=(const KvError &other);
  virtual ~KvError();

  const char *GetString() const { return message_; }
  const char *GetLocation() const { return location_; }
  long GetLevel() const { return level_; }

 private:
  char *message_;
  char *location_;
  long level_;
};

// An installed error handler.
typedef void (*KvErrorHandler)(const KvError &);

// Prints the error to stderr under the stream lock; at level 1 releases every
// registered resource and ends the process with status 1.
void KvDefaultErrorHandler(const KvError &error);

// Builds a temporary error and hands it to KvDefaultErrorHandler.
void KvReportError(const char *message, const char *location, long level);

// printf-style formatting into a string of whatever length the text needs,
// for messages that carry client text ("unknown parameter %s").
std::string KvFormatMessage(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The level-0 warning of a parameter value outside the range its formula is
// defined on, or above the ceiling of a count that sizes work, with the
// value used instead: "value <v> of \"<name>\" parameter clamped to <used>",
// handed to `handler` at `location`.
void KvWarnClamped(KvErrorHandler handler, const char *location, const char *name, double value,
                   double used);

// A count parameter kept within [lo, hi]; a count outside is warned about
// as above (printed as an integer) and the nearer bound is returned.
long KvClampCount(KvErrorHandler handler, const char *location, const char *name, long value,
                  long lo, long hi);
