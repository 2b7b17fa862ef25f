#include "foundation/version.h"

// Exported so a program can check which library it loaded.
extern "C" const char *KvLibraryVersionString() { return VADODURIV_VERSION_STRING; }
