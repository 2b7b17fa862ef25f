// The parameter probe lists exactly what a factory accepts: for one type of
// each kind its names are the type's documented parameters; the probe records only while it is
// installed; and the value forms it finds are the ones the factory reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/parameter_name.h"
#include "tests/support/parameter_probe.h"

using kvtest::RegisteredType;

namespace {

const RegisteredType &Find(const std::vector<RegisteredType> &types, const std::string &kind,
                           const std::string &type) {
  for (const RegisteredType &t : types)
    if (kind == t.kindName && type == t.type)
      return t;
  static RegisteredType none{};
  ADD_FAILURE() << kind << " \"" << type << "\" is not registered";
  return none;
}

}  // namespace

TEST(ParameterProbe, ListsExactlyTheNamesEachFactoryAccepts) {
  struct Expected {
    const char *kind, *type;
    std::vector<std::string> names;
  };
  const Expected expected[] = {
      {"camera",
       "pinhole",
       {"eye", "aim", "up", "fov", "distance", "aspect", "aperture", "aa-samples", "aa-threshold",
        "aa-jitter", "region", "zbuffer", "clipping"}},
      {"imager", "halo", {"kr", "km", "shininess", "gain"}},
      {"interface", "volumetric-engine", {"caching"}},
      {"interior", "fog", {"kc", "kaf", "density"}},
      {"light", "point", {"color", "position", "decay", "shadows"}},
      {"material",
       "diffuse",
       {"ka", "kr", "displacement", "bump", "radiosity", "shadowing", "visibility", "empty"}},
      {"pattern", "tint", {"color", "value"}},
      {"object", "sphere", {"radius", "region", "texture"}},
      {"trimmer", "nurbs-loop-set", {"loops", "type"}},
  };
  std::vector<RegisteredType> types = kvtest::RegisteredTypes();
  kvtest::ProbeScene probe;
  for (const Expected &e : expected) {
    SCOPED_TRACE(std::string(e.kind) + " \"" + e.type + "\"");
    const RegisteredType &t = Find(types, e.kind, e.type);
    // The order of comparison makes no difference to what is read.
    std::vector<std::string> want = e.names, got = kvtest::ProbeNames(probe.scene, t);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(want, got);
  }
}

TEST(ParameterProbe, RecordsOnlyWhileInstalledAndRestoresTheOuterOne) {
  EXPECT_TRUE(KvParameterIs("radius", "radius"));
  EXPECT_FALSE(KvParameterIs("radius", "Radius"));
  KvParameterProbe outer;
  KvParameterIs("a", "first");
  {
    KvParameterProbe inner;
    EXPECT_FALSE(KvParameterIs("a", "second"));
    KvParameterIs("a", "second");
    EXPECT_EQ(std::vector<std::string>{"second"}, inner.Names());
  }
  KvParameterIs("a", "third");
  EXPECT_EQ((std::vector<std::string>{"first", "third"}), outer.Names());
  outer.Clear();
  EXPECT_TRUE(outer.Names().empty());
}

TEST(ParameterProbe, FindsTheValueFormsAFactoryReads) {
  struct Expected {
    const char *kind, *type, *name;
    std::vector<std::string> forms;
  };
  const Expected expected[] = {
      {"object", "sphere", "radius", {"F"}},       {"object", "sphere", "region", {"FFFF", "WW"}},
      {"object", "box", "position", {"VV"}},       {"light", "point", "position", {"V"}},
      {"light", "point", "shadows", {"I"}},        {"interior", "fog", "density", {"F", "I"}},
      {"camera", "pinhole", "aa-samples", {"II"}}, {"material", "diffuse", "visibility", {"II"}},
      {"pattern", "tint", "color", {"V"}},
  };
  std::vector<RegisteredType> types = kvtest::RegisteredTypes();
  kvtest::ProbeScene probe;
  for (const Expected &e : expected) {
    SCOPED_TRACE(std::string(e.kind) + " \"" + e.type + "\" \"" + e.name + "\"");
    EXPECT_EQ(e.forms, kvtest::ProbeForms(probe.scene, Find(types, e.kind, e.type), e.name));
  }
}
