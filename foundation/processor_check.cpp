// A library compiled for an x86-64 level (VADODURIV_ARCH) may use
// instructions older processors lack.  When it is loaded on one of those,
// it stops with a message before any other of its code runs, instead of
// failing later on an unknown instruction.
#if defined(VADODURIV_ARCH_LEVEL) && defined(__x86_64__)

#include <cstdio>
#include <cstdlib>

namespace {

// Compiled for the base level, and run before the library's other
// initialisers.
__attribute__((constructor(101), target("arch=x86-64"))) void KvCheckProcessor() {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports(VADODURIV_ARCH_LEVEL)) {
    std::fputs("libVadoduriv: this build needs an " VADODURIV_ARCH_LEVEL
               " processor, which this is not; configure the build with"
               " -DVADODURIV_ARCH=x86-64 to run here\n",
               stderr);
    std::_Exit(EXIT_FAILURE);
  }
}

}  // namespace

#endif
