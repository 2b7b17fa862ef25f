// A library compiled for an x86-64 level (VADODURIV_ARCH) may use
// instructions older processors lack.  When it is loaded on one of those,
// it stops with a message before any other of its code runs, instead of
// failing later on an unknown instruction.
//
// The levels are checked feature by feature from the processor's own
// identification (cpuid), the same way under every compiler: the compilers'
// built-in checks do not all know the levels by name.
#if defined(VADODURIV_ARCH_LEVEL) && defined(__x86_64__)

#include <cpuid.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The features of each level beyond the one below it, as bits of the cpuid
// words.  Level 1 (plain x86-64) is every 64-bit processor.
struct Words {
  unsigned l1_ecx = 0;    // leaf 1
  unsigned l7_ebx = 0;    // leaf 7, subleaf 0
  unsigned ext_ecx = 0;   // leaf 0x80000001
  unsigned long long xcr0 = 0;  // the register states the system saves
};

constexpr unsigned Bit(int n) { return 1u << n; }

// Level 2: CMPXCHG16B, LAHF/SAHF, POPCNT, SSE3, SSSE3, SSE4.1, SSE4.2.
constexpr unsigned kV2Leaf1 = Bit(0) | Bit(9) | Bit(13) | Bit(19) | Bit(20) | Bit(23);
constexpr unsigned kV2Ext = Bit(0);
// Level 3: AVX, AVX2, BMI1, BMI2, F16C, FMA, LZCNT, MOVBE, and a system that
// saves the SSE and AVX registers (OSXSAVE, XCR0 bits 1 and 2).
constexpr unsigned kV3Leaf1 = Bit(12) | Bit(22) | Bit(27) | Bit(28) | Bit(29);
constexpr unsigned kV3Leaf7 = Bit(3) | Bit(5) | Bit(8);
constexpr unsigned kV3Ext = Bit(5);
constexpr unsigned long long kV3State = 0x6;
// Level 4: AVX512F, AVX512DQ, AVX512CD, AVX512BW, AVX512VL, and the saving
// of the mask and 512-bit registers (XCR0 bits 5 to 7).
constexpr unsigned kV4Leaf7 = Bit(16) | Bit(17) | Bit(28) | Bit(30) | Bit(31);
constexpr unsigned long long kV4State = 0xe0;

// Everything below runs before the library's level is known to be there:
// the target attribute compiles it for the base level, and the cpuid
// macros expand to the instruction itself, with no call into code compiled
// for the build's level.
__attribute__((target("arch=x86-64"))) Words ReadWords() {
  Words w;
  unsigned a, b, c, d;
  __cpuid(0, a, b, c, d);
  const unsigned max_leaf = a;
  if (max_leaf >= 1) {
    __cpuid(1, a, b, c, d);
    w.l1_ecx = c;
  }
  if (max_leaf >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    w.l7_ebx = b;
  }
  __cpuid(0x80000000u, a, b, c, d);
  if (a >= 0x80000001u) {
    __cpuid(0x80000001u, a, b, c, d);
    w.ext_ecx = c;
  }
  if (w.l1_ecx & Bit(27)) {  // OSXSAVE: xgetbv may be used
    unsigned lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    w.xcr0 = (static_cast<unsigned long long>(hi) << 32) | lo;
  }
  return w;
}

__attribute__((target("arch=x86-64"))) bool Has(unsigned word, unsigned bits) {
  return (word & bits) == bits;
}

// The level of the processor: 1 to 4.
__attribute__((target("arch=x86-64"))) int Level(const Words &w) {
  if (!Has(w.l1_ecx, kV2Leaf1) || !Has(w.ext_ecx, kV2Ext))
    return 1;
  if (!Has(w.l1_ecx, kV3Leaf1) || !Has(w.l7_ebx, kV3Leaf7) || !Has(w.ext_ecx, kV3Ext) ||
      (w.xcr0 & kV3State) != kV3State)
    return 2;
  if (!Has(w.l7_ebx, kV4Leaf7) || (w.xcr0 & kV4State) != kV4State)
    return 3;
  return 4;
}

// Run before the library's other initialisers.
__attribute__((constructor(101), target("arch=x86-64"))) void KvCheckProcessor() {
  // "x86-64" is level 1, "x86-64-vN" level N.
  const char *name = VADODURIV_ARCH_LEVEL;
  const int needed = name[6] == '-' ? name[8] - '0' : 1;
  if (Level(ReadWords()) < needed) {
    std::fputs("libVadoduriv: this build needs an " VADODURIV_ARCH_LEVEL
               " processor, which this is not; configure the build with"
               " -DVADODURIV_ARCH=x86-64 to run here\n",
               stderr);
    std::_Exit(EXIT_FAILURE);
  }
}

}  // namespace

#endif
