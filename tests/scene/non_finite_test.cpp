// Every factory family refuses a parameter value that is not a finite number:
// the element is not built and the value is reported by name.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "foundation/arg_list.h"
#include "scene/scene.h"
#include "tests/support/reports.h"

using kvtest::List;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
}  // namespace

TEST(NonFiniteValues, EveryFamilyRefusesTheElementAndNamesTheParameter) {
  const KvVector3 bad[3] = {KvVector3(0, 0, 0), KvVector3(1, kInf, 0), KvVector3(0, 1, 0)};
  const double heights[4] = {0.0, kNaN, 0.5, 0.5};
  KvMatrix3 nanMatrix;
  nanMatrix.m[4] = kNaN;
  KvMatrix4 nanBasis;
  nanBasis.m[15] = -kInf;
  struct Case {
    const char *kind, *type;
    KvArgList args;
    const char *parameter;
  };
  const Case cases[] = {
      {"object", "sphere", List({"radius", kNaN}), "radius"},
      {"object", "sphere", List({"radius", 1.0, "texture", -kInf, 0.0}), "texture"},
      {"object", "cone", List({"height", kInf}), "height"},
      {"object", "cylinder", List({"region", 0.0, kNaN}), "region"},
      {"object", "disc", List({"hole", -kNaN}), "hole"},
      {"object", "triangle", List({"points", KvArgType(3, bad)}), "points"},
      {"object", "mesh", List({"points", KvArgType(3, bad)}), "points"},
      {"object", "torus", List({"radii", 1.0, kNaN}), "radii"},
      {"object", "blob", List({"blob", KvVector3(0, kInf, 0), 1.0}), "blob"},
      {"object", "blob", List({"threshold", -kInf}), "threshold"},
      {"object", "hfield", List({"size", 2L, 2L, "points", KvArgType(4, heights)}), "points"},
      {"object", "patch", List({"texture", 0.0, 0.0, 1.0, kNaN, 0.0, 1.0, 1.0, 1.0}), "texture"},
      {"object", "box", List({"position", KvVector3(0, 0, 0), KvVector3(kInf, 1, 1)}), "position"},
      {"object", "boundary", List({"surfaces", kNaN}), "surfaces"},
      {"object", "solid", List({"closure", -kInf}), "closure"},
      {"object", "surface-engine", List({"curvature", kNaN}), "curvature"},
      {"object", "bspline", List({"region", 0.0, 0.0, kNaN, 1.0}), "region"},
      {"object", "nurbs", List({"tolerance", kInf}), "tolerance"},
      {"object", "gsurface", List({"curvature", -kNaN}), "curvature"},
      {"light", "point", List({"position", KvVector3(0, kNaN, 0)}), "position"},
      {"light", "conic", List({"angle", kNaN, 0.5}), "angle"},
      {"light", "directional", List({"direction", KvVector3(0, kInf, 0)}), "direction"},
      {"light", "directional-patch", List({"color", KvVector3(kNaN, 1, 1)}), "color"},
      {"light", "ambient", List({"color", KvVector3(1, -kInf, 1)}), "color"},
      {"light", "patch",
       List({"position", KvVector3(0, 0, 0), KvVector3(1, 0, 0), KvVector3(0, kNaN, 0),
             KvVector3(1, 1, 0)}),
       "position"},
      {"light", "soft", List({"zbuffer", 8L, "bias", kNaN}), "bias"},
      {"light", "spherical", List({"radius", -kInf}), "radius"},
      {"light", "soft-conic", List({"zbuffer", 8L, "angle", 0.1, kNaN}), "angle"},
      {"light", "soft-directional", List({"direction", KvVector3(kNaN, 1, 0)}), "direction"},
      {"material", "diffuse", List({"kd", kNaN}), "kd"},
      {"material", "standard", List({"kb", kInf}), "kb"},
      {"material", "maya-phong", List({"Color", KvVector3(kNaN, 0, 0)}), "Color"},
      {"material", "blend", List({"gradient", 0.0, 0L, 0L, kInf, 0L, 0L}), "gradient"},
      {"material", "physical", List({"kr", KvVector3(0, 0, -kNaN)}), "kr"},
      {"material", "generic", List({"IOR", KvVector3(1.25, kInf, 1.75)}), "IOR"},
      {"interior", "fog", List({"density", kNaN}), "density"},
      {"interior", "halo", List({"distance", kInf}), "distance"},
      {"interior", "dust", List({"kaf", kNaN}), "kaf"},
      {"interior", "glow", List({"sampling", kInf}), "sampling"},
      {"interior", "emit", List({"density", -kInf}), "density"},
      {"interior", "cloud", List({"sampling", 2.0, 4L, kNaN}), "sampling"},
      {"interior", "hyper", List({"caching", 4L, KvVector3(0, 0, 0), KvVector3(kInf, 1, 1)}),
       "caching"},
      {"trimmer", "nurbs-loop", List({"curves", 1L, "knots", KvArgType(4, heights)}), "knots"},
      {"trimmer", "nurbs-loop", List({"tolerance", -kInf}), "tolerance"},
      {"trimmer", "nurbs-loop-set", List({"type", kNaN}), "type"},
      {"pattern", "gain", List({"gain", kNaN}), "gain"},
      {"pattern", "marble", List({"depth", kNaN}), "depth"},
      {"pattern", "marble", List({"color", 0.0, KvVector3(1, 1, 1), KvVector3(kInf, 0, 0)}),
       "color"},
      {"pattern", "envmap", List({"radius", kInf}), "radius"},
      {"pattern", "map", List({"scale", KvVector2(1, -kInf)}), "scale"},
      {"pattern", "map", List({"matrix", nanMatrix}), "matrix"},
      // A key deep in a ramp given as a list of lists.
      {"pattern", "marble", List({"value", List({List({0.0, 1.0}), List({kNaN, 0.5})})}), "value"},
      {"object", "bspline", List({"basis", KvMatrix4(), nanBasis}), "basis"},
      {"pattern", "wood", List({"turbulence.amount", kNaN}), "turbulence.amount"},
      {"pattern", "polarcrackle", List({"scale", kInf}), "scale"},
      {"pattern", "multifractal", List({"scale", kNaN}), "scale"},
      {"imager", "halo", List({"kr", kNaN}), "kr"},
      {"imager", "halo", List({"km", kNaN}), "km"},
      {"imager", "halo", List({"gain", -kInf}), "gain"},
      {"imager", "film", List({"grain", kNaN}), "grain"},
      {"imager", "dof", List({"radius", kInf}), "radius"},
      {"camera", "pinhole", List({"eye", KvVector3(0, kNaN, 0)}), "eye"},
  };
  for (const Case &c : cases) {
    KvScene scene(1024);
    scene.SetErrorHandler(kvtest::Record);
    kvtest::reports.clear();
    std::string kind = c.kind;
    long handle = kind == "object"     ? scene.NewObject(c.type, c.args)
                  : kind == "light"    ? scene.NewLight(c.type, c.args)
                  : kind == "material" ? scene.NewMaterial(c.type, c.args)
                  : kind == "trimmer"  ? scene.NewTrimmer(c.type, c.args)
                  : kind == "pattern"  ? scene.NewPattern(c.type, c.args)
                  : kind == "imager"   ? scene.NewImager(c.type, c.args)
                  : kind == "camera"   ? scene.NewCamera(c.type, c.args)
                                       : scene.NewInterior(c.type, c.args);
    EXPECT_EQ(-1, handle) << c.type << " " << c.parameter;
    // An old type name announces its remapping first, at level 0.
    if (!kvtest::reports.empty() && kvtest::reports[0].level == 0)
      kvtest::reports.erase(kvtest::reports.begin());
    ASSERT_EQ(1u, kvtest::reports.size()) << c.type << " " << c.parameter;
    EXPECT_EQ(std::string("non-finite value for \"") + c.parameter + "\" parameter",
              kvtest::reports[0].message);
    EXPECT_NE(std::string::npos, kvtest::reports[0].location.find("Factory::Create()"));
  }
  // Finite values of the same lists build as before.
  KvScene scene(1024);
  scene.SetErrorHandler(kvtest::Record);
  EXPECT_GE(scene.NewObject("sphere", List({"radius", 2.0})), 0);
  EXPECT_GE(scene.NewMaterial("diffuse", List({"kd", 0.5})), 0);
  EXPECT_GE(scene.NewPattern("gain", List({"gain", 0.25})), 0);
  EXPECT_GE(scene.NewImager("halo", List({"kr", 0.5, "gain", 2.0})), 0);
}
