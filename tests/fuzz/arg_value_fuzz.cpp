// Fuzz target of the parameter-value readers: the input is read as a run of
// values in the byte form, then again as text, and every value read is
// written back in both forms.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "foundation/arg_type.h"
#include "foundation/stream.h"
#include "foundation/value_forms.h"
#include "fuzz_cleanup.h"
#include "fuzz_seeds.h"
#include "tests/support/memory_streams.h"

namespace {

// Byte input over memory; a short read ends the process as a file stream's
// "reading error" does.
struct MemoryIB : KvIBStream {
  const uint8_t *data;
  size_t size, pos = 0;
  MemoryIB(const uint8_t *d, size_t n) : data(d), size(n) {}
  void Read(int n, void *out) override {
    if (n < 0 || size_t(n) > size - pos)
      _exit(1);
    std::copy(data + pos, data + pos + n, static_cast<uint8_t *>(out));
    pos += size_t(n);
  }
};

struct NullOB : KvOBStream {
  size_t total = 0;
  void Write(int n, const void *) override { total += size_t(n); }
};

void WriteBack(const KvArgType &a) {
  NullOB bytes;
  bytes << a;
  StringOA text;
  text << a;
  // The text form of a value reads back as a value of the same kind.
  StringIA again(text.text);
  KvArgType back;
  again >> back;
  if (a.type >= 0 && a.type <= 20 && back.type != a.type)
    abort();
}

void Put32(std::vector<uint8_t> &d, int32_t v) {
  for (int i = 0; i < 4; i++)
    d.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

void PutDouble(std::vector<uint8_t> &d, double v) {
  uint64_t u;
  memcpy(&u, &v, 8);
  for (int i = 0; i < 8; i++)
    d.push_back(uint8_t(u >> (8 * i)));
}

}  // namespace

void FuzzSeeds(std::vector<std::vector<uint8_t>> &seeds) {
  // Byte form: a list of an int and a string, then a float array and a vector3.
  std::vector<uint8_t> b;
  Put32(b, 1), Put32(b, 2), Put32(b, 2), Put32(b, 1), Put32(b, 3), Put32(b, 2);
  b.push_back('a'), b.push_back('b');
  Put32(b, 13), Put32(b, 2), PutDouble(b, 0.5), PutDouble(b, -3);
  Put32(b, 6), PutDouble(b, 1), PutDouble(b, 2), PutDouble(b, 3);
  seeds.push_back(b);
  // Text form.
  const char *texts[] = {
      "list 3 int 1 string \"two\\040words\" list 0  float 0.3",
      "int-array 2 4 5 transform 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1",
      "vector3-array 1 1 2.5 -3 matrix2-array 1 1 2 3 4 string plain none",
  };
  for (const char *t : texts)
    seeds.emplace_back(t, t + strlen(t));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzRun run;
  StringIA &text = FuzzNew<StringIA>(std::string(reinterpret_cast<const char *>(data), size));
  KvArgType &a = FuzzNew<KvArgType>();
  for (int i = 0; i < 64 && text.pos < size; i++) {
    a = KvArgType();
    text >> a;
    WriteBack(a);
  }
  MemoryIB bytes(data, size);
  for (int i = 0; i < 64 && bytes.pos < size; i++) {
    a = KvArgType();
    bytes >> a;
    WriteBack(a);
  }
  return 0;
}
