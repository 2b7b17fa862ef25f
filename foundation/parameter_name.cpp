// The recorder of the parameter names factories test.
#include "foundation/parameter_name.h"

#include <algorithm>

KvParameterProbe *KvParameterProbe::installed = nullptr;

KvParameterProbe::KvParameterProbe() : previous(installed) { installed = this; }

KvParameterProbe::~KvParameterProbe() { installed = previous; }

void KvParameterProbe::Record(const char *candidate) {
  if (std::find(names.begin(), names.end(), candidate) == names.end())
    names.push_back(candidate);
}
