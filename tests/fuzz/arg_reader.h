// Decodes fuzz input bytes into a parameter list: names from the target's
// table, ints (mostly small, so that they may be good or bad handles, or of
// any size), reals (mostly small, or any double), vectors, a matrix, arrays
// of any length and nested lists (three levels at most); vectors are built
// with braces, which take their values in input order under every compiler.
// Shared by the
// factory targets whose lists take all these kinds.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/arg_list.h"
#include "fuzz_values.h"

class FuzzArgReader {
 public:
  FuzzArgReader(const uint8_t *data, size_t size, const char *const *names, long nameCount)
      : in_(data, size), names_(names), nameCount_(nameCount) {}

  // Up to count entries, as long as the input lasts.
  KvArgList List(long count, int depth = 0) {
    KvArgList list;
    for (long k = 0; k < count && More(); k++)
      list.Add(Value(depth + 1));
    return list;
  }

  bool More() const { return in_.More(); }
  uint8_t Byte() { return in_.Byte(); }
  long Int() { return in_.Int(); }
  double Real() { return in_.Real(); }

  KvArgType Value(int depth) {
    uint8_t kind = Byte();
    long n = Byte() % 8;
    switch (kind % 12) {
      case 0:
      case 1:
      case 2:
        return KvArgType(names_[Byte() % nameCount_]);
      case 3:
        return KvArgType(Int());
      case 4:
      case 5:
        return KvArgType(Real());
      case 6:
        return KvArgType(KvVector3{Real(), Real(), Real()});
      case 7:
        return KvArgType(KvVector2{Real(), Real()});
      case 8: {
        KvMatrix3 m;
        for (double &e : m.m)
          e = Real();
        return KvArgType(m);
      }
      case 9: {
        std::vector<double> v(n);
        for (double &e : v)
          e = Real();
        return KvArgType(n, v.data());
      }
      case 10: {
        std::vector<KvVector3> v(n);
        for (KvVector3 &e : v)
          e = KvVector3{Real(), Real(), Real()};
        return KvArgType(n, v.data());
      }
      default:
        if (depth < 3)
          return KvArgType(List(n, depth));
        std::vector<long> v(n);
        for (long &e : v)
          e = Int();
        return KvArgType(n, v.data());
    }
  }

 private:
  FuzzBytes in_;
  const char *const *names_;
  long nameCount_;
};
