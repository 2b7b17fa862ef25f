// Error records and the default error handler.
#include "foundation/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "foundation/lock.h"
#include "foundation/resource.h"

namespace {

char *CopyText(const char *text) {
  if (text == nullptr)
    text = "";
  size_t n = std::strlen(text);
  char *copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

// Set once a fatal error has begun to end the process.
bool g_exiting = false;

}  // namespace

KvError::KvError(const char *message, const char *location, long level)
    : message_(CopyText(message)), location_(CopyText(location)), level_(level) {}

KvError::KvError(const KvError &other)
    : message_(CopyText(other.message_)),
      location_(CopyText(other.location_)),
      level_(other.level_) {}

KvError &KvError::operator=(const KvError &other) {
  if (this != &other) {
    char *m = CopyText(other.message_);
    char *l = CopyText(other.location_);
    delete[] message_;
    delete[] location_;
    message_ = m;
    location_ = l;
    level_ = other.level_;
  }
  return *this;
}

KvError::~KvError() {
  delete[] message_;
  delete[] location_;
}

void KvDefaultErrorHandler(const KvError &error) {
  long level = error.GetLevel();
  KvStreamLocker.Lock();
  if (level == 1)
    std::fprintf(stderr, "\nError (KvFault):\n%s\n%s\n\n", error.GetLocation(), error.GetString());
  else if (level == 0)
    std::fprintf(stderr, "\nError (KvWarning):\n%s\n%s\n\n", error.GetLocation(),
                 error.GetString());
  else
    std::fprintf(stderr, "\nError (level %ld):\n%s\n%s\n\n", level, error.GetLocation(),
                 error.GetString());
  std::fflush(stderr);
  KvStreamLocker.UnLock();
  if (level != 1)
    return;
  // A fault raised while resources are being released, or while the process
  // is already ending, just ends it.
  if (g_exiting || KvFreeingResources()) {
    std::fflush(nullptr);
    _exit(1);
  }
  g_exiting = true;
  KvFreeResources();
  std::exit(1);
}

void KvReportError(const char *message, const char *location, long level) {
  KvError error(message, location, level);
  KvDefaultErrorHandler(error);
}

std::string KvFormatMessage(const char *format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (n > 0) {
    text.resize(static_cast<size_t>(n));
    std::vsnprintf(&text[0], static_cast<size_t>(n) + 1, format, again);
  }
  va_end(again);
  return text;
}

void KvWarnClamped(KvErrorHandler handler, const char *location, const char *name, double value,
                   double used) {
  std::string message =
      KvFormatMessage("value %g of \"%s\" parameter clamped to %g", value, name, used);
  handler(KvError(message.c_str(), location, 0));
}

long KvClampCount(KvErrorHandler handler, const char *location, const char *name, long value,
                  long lo, long hi) {
  if (value >= lo && value <= hi)
    return value;
  long used = value < lo ? lo : hi;
  std::string message =
      KvFormatMessage("value %ld of \"%s\" parameter clamped to %ld", value, name, used);
  handler(KvError(message.c_str(), location, 0));
  return used;
}
