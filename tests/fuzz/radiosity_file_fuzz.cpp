// Fuzz target of the irradiance cache file: the input is loaded as a tree,
// then searched and grown.
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz_cleanup.h"
#include "fuzz_seeds.h"
#include "gi/rad_tree.h"

namespace {

KvRadSample Sample(double x, double y, double z, float radius, long depth) {
  KvRadSample s;
  s.position = KvVector3(x, y, z);
  s.normal = KvVector3(0, 0, 1);
  s.irradiance = KvVector3(0.5, 0.25, 0.125);
  s.radius = radius;
  s.invRadius = 1.0f / radius;
  s.depth = depth;
  s.weight = 1.0f - 0.01f * depth;
  return s;
}

}  // namespace

void FuzzSeeds(std::vector<std::vector<uint8_t>> &seeds) {
  KvRadTree tree(KvVector3(-4, -4, -4), KvVector3(4, 4, 4), 3);
  tree.Insert(Sample(0, 0, 0, 5.0f, 0));
  for (int i = 0; i < 12; i++)
    tree.Insert(Sample(-3 + 0.5 * i, 2.5 - 0.4 * i, 1, 0.2f, i % 2));
  FILE *f = std::tmpfile();
  if (!f)
    return;
  tree.Save(f);
  std::vector<uint8_t> bytes((size_t)std::ftell(f));
  std::rewind(f);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  seeds.push_back(bytes);
  // Counts that do not fit the file's 4-byte values.
  const char *huge = "3\n9223372036854775807\n0\n-4 -4 -4\n4 4 4\n0\n0\n";
  seeds.push_back(std::vector<uint8_t>(huge, huge + std::strlen(huge)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  FuzzRun run;
  FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "r");
  if (!f)
    return 0;
  FuzzMade([f] { std::fclose(f); });
  KvRadTree &tree = FuzzNew<KvRadTree>();
  tree.Load(f);
  KvPointerArray<KvRadSample *> out;
  tree.Search(KvVector3(0.1, 0.2, 0.3), 2.0, 3, 0.0, out, 1);
  tree.Search(KvVector3(-1, 1, 1), 0.5, 0, 1.0, out, 0);
  for (int i = 0; i < 25; i++)
    tree.Insert(Sample(0.1 * i, -0.05 * i, 0.5, 0.05f, 0));
  return out.GetSize() == 123456 ? 1 : 0;
}
