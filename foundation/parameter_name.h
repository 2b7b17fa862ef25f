// KvParameterIs: the one test every factory makes of a parameter name read
// from its list.  It is a whole, case-sensitive comparison; while a
// KvParameterProbe is installed it also records each candidate name it is
// asked about.  A factory given a list whose only name it does not know
// compares that name with every name it accepts before it reports it, so the
// probe then holds exactly the names the factory accepts.  Names are tested
// only while an element is made, never while a scene is rendered.
#ifndef VADODURIV_FOUNDATION_PARAMETER_NAME_H
#define VADODURIV_FOUNDATION_PARAMETER_NAME_H

#include <cstring>
#include <string>
#include <vector>

class KvParameterProbe {
 public:
  // Installs the probe; the one installed before is put back by the
  // destructor.
  KvParameterProbe();
  ~KvParameterProbe();
  KvParameterProbe(const KvParameterProbe &) = delete;
  KvParameterProbe &operator=(const KvParameterProbe &) = delete;

  // The candidate names tested since the probe was installed or cleared,
  // each once, in the order they were first tested.
  const std::vector<std::string> &Names() const { return names; }
  void Clear() { names.clear(); }

  void Record(const char *candidate);

  // The installed probe, or null.
  static KvParameterProbe *installed;

 private:
  KvParameterProbe *previous;
  std::vector<std::string> names;
};

inline bool KvParameterIs(const char *name, const char *candidate) {
  if (KvParameterProbe::installed)
    KvParameterProbe::installed->Record(candidate);
  return std::strcmp(name, candidate) == 0;
}

#endif
