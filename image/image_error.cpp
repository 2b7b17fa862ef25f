// Failure reports of the image code.
#include "image/image_error.h"

#include <cstdio>
#include <string>

#include "foundation/error.h"

void KvImageReport(const char *format, const char *arg, const char *location, long level) {
  if (!arg)
    arg = "";
  int n = std::snprintf(nullptr, 0, format, arg);
  std::string msg(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0)
    std::snprintf(&msg[0], msg.size() + 1, format, arg);
  KvError err(const_cast<char *>(msg.c_str()), const_cast<char *>(location), level);
  KvDefaultErrorHandler(err);
}
