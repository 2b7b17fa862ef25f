// Allocation failure of the contiguous arrays.
#include "foundation/arrays.h"

#include "foundation/error.h"

void KvArrayOutOfMemory(const char *location) { KvReportError("out of memory", location, 1); }
