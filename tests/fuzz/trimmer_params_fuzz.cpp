// Fuzz target of the trimmer factories: the input is decoded into three
// parameter lists (trimmer parameter names, small ints, reals, int and real
// arrays, arrays of (x, y, w) control points), the first two create
// "nurbs-loop" trimmers and the third a "nurbs-loop-set" under a handler that
// returns; every trimmer made is then prepared in creation order and asked
// for its box and for points across and around its region.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/arg_list.h"
#include "fuzz_cleanup.h"
#include "fuzz_seeds.h"
#include "fuzz_values.h"
#include "objects/parametric/trimmer.h"
#include "scene/scene.h"

namespace {

const char *const kNames[] = {"tolerance", "curves", "size", "degree", "points",
                              "knots",     "min",    "max",  "loops",  "type",
                              "oriented",  "nested", "",     "Curves"};
const long kNameCount = sizeof kNames / sizeof kNames[0];

using Reader = FuzzBytes;

KvArgType Value(Reader &r) {
  switch (r.Byte() % 7) {
    case 0:
      return KvArgType(kNames[r.Byte() % kNameCount]);
    case 1:
      return KvArgType(r.Int());
    case 2:
      return KvArgType(r.Real());
    case 3: {
      std::vector<long> v(r.Byte() % 9);
      for (long &e : v)
        e = r.Int();
      return KvArgType(static_cast<long>(v.size()), v.data());
    }
    case 4: {
      // Raw reals, or (odd flag) a rising sequence such as knots need.
      std::vector<double> v(r.Byte() % 33);
      const bool rising = r.Byte() & 1;
      double sum = 0.0;
      for (double &e : v) {
        const double x = r.Real();
        sum += std::fabs(x) * 0.25;
        e = rising ? sum : x;
      }
      return KvArgType(static_cast<long>(v.size()), v.data());
    }
    case 5: {
      // Control points (x, y, w), w near 1.
      std::vector<KvVector3> v(r.Byte() % 17);
      for (KvVector3 &e : v) {
        e.x = r.Real();
        e.y = r.Real();
        e.z = 1.0 + static_cast<int8_t>(r.Byte()) / 64.0;
      }
      return KvArgType(static_cast<long>(v.size()), v.data());
    }
    default:
      return KvArgType();
  }
}

// A loop is flattened into pieces no longer than its "tolerance", up to a
// million points: finer tolerances than 0.001 (the default) are raised to
// it, so that one input stays quick.
KvArgList List(Reader &r) {
  KvArgList list;
  const long count = r.Byte() % 32;
  for (long k = 0; k < count && r.More(); k++)
    list.Add(Value(r));
  for (long i = 0; i + 1 < list.GetSize(); i++) {
    const KvArgType &name = list.Get(i), &value = list.Get(i + 1);
    if (name.type == KV_ARG_STRING && name.GetString() &&
        std::strcmp(name.GetString(), "tolerance") == 0 && value.type == KV_ARG_FLOAT &&
        value.GetFloat() < 0.001)
      list.Set(i + 1, KvArgType(0.001));
  }
  return list;
}

void Ignore(const KvError &) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzRun run;
  Reader r(data, size);
  KvArgList &loop1 = FuzzNew<KvArgList>(List(r));
  KvArgList &loop2 = FuzzNew<KvArgList>(List(r));
  KvArgList &set = FuzzNew<KvArgList>(List(r));
  KvScene &scene = FuzzNew<KvScene>(256);
  scene.SetErrorHandler(Ignore);
  std::vector<long> &made = FuzzNew<std::vector<long>>();
  for (long h : {scene.NewTrimmer("nurbs-loop", loop1), scene.NewTrimmer("nurbs-loop", loop2),
                 scene.NewTrimmer("nurbs-loop-set", set)})
    if (h >= 0)
      made.push_back(h);
  for (long h : made)
    scene.GetTrimmer(h)->Init();
  for (long h : made) {
    KvTrimmer *t = scene.GetTrimmer(h);
    double u0, v0, u1, v1;
    t->HasBoundingBox();
    t->BoundingBox(u0, v0, u1, v1);
    for (int i = 0; i <= 8; ++i)
      for (int j = 0; j <= 8; ++j)
        t->IsContaining(-1.0 + 0.375 * i, -1.0 + 0.375 * j);
    t->IsContaining(u0, v0);
    t->IsContaining(u1, v1);
    t->IsContaining(std::nan(""), 0.5);
  }
  return 0;
}

void FuzzSeeds(std::vector<std::vector<uint8_t>> &seeds) {
  // A square loop of four degree-1 curves from the corners (in list
  // order), with "tolerance" when tol is not 0.
  auto square = [](std::vector<uint8_t> corners, uint8_t tol) {
    std::vector<uint8_t> s = {static_cast<uint8_t>(tol ? 16 : 14),
                              0,
                              1,
                              1,
                              4,  // "curves" 4
                              0,
                              2,
                              3,
                              4,
                              2,
                              2,
                              2,
                              2,  // "size"
                              0,
                              3,
                              3,
                              4,
                              1,
                              1,
                              1,
                              1,  // "degree"
                              0,
                              4,
                              5,
                              8};  // "points", 8
    for (int k = 0; k < 4; ++k)
      for (int e = 0; e < 2; ++e) {
        const int c = (k + e) % 4;
        s.insert(s.end(), {corners[2 * c], corners[2 * c + 1], 0});
      }
    s.insert(s.end(), {0, 5, 4, 16, 0});  // "knots" 0 0 1 1, four times
    for (int k = 0; k < 4; ++k)
      s.insert(s.end(), {128, 128, 160, 160});
    s.insert(s.end(), {0, 6, 4, 4, 0, 128, 128, 128, 128});  // "min"
    s.insert(s.end(), {0, 7, 4, 4, 0, 160, 160, 160, 160});  // "max"
    if (tol)
      s.insert(s.end(), {0, 0, 2, tol});
    return s;
  };
  const std::vector<uint8_t> outer = square({128, 128, 160, 128, 160, 160, 128, 160}, 0);
  // A clockwise hole [0.25, 0.75]^2 with tolerance 0.25.
  const std::vector<uint8_t> hole = square({136, 136, 136, 152, 152, 152, 152, 136}, 136);
  for (uint8_t type : {10, 11}) {
    std::vector<uint8_t> s = outer;
    s.insert(s.end(), hole.begin(), hole.end());
    // "loops" 0 1 "type" "oriented" or "nested".
    s.insert(s.end(), {5, 0, 8, 1, 0, 1, 1, 0, 9, 0, type});
    seeds.push_back(s);
  }
  // The hole before the outer loop, and a set of one int array with a bad
  // handle.
  std::vector<uint8_t> s = hole;
  s.insert(s.end(), outer.begin(), outer.end());
  s.insert(s.end(), {2, 0, 8, 3, 3, 1, 0, 7});
  seeds.push_back(s);
}
