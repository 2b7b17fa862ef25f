// Photon energy: whatever its coefficients in [0, 1], a surface sends on,
// on average, no more photon energy than reaches it, and as much as its
// lobes ask for while they ask for no more.
#include <algorithm>
#include <string>
#include <vector>

#include "materials/sampling.h"
#include "tests/materials/material_fixture.h"

using namespace mattest;

namespace {

struct Row {
  std::string what;
  const char *type;
  std::vector<KvArgType> list;
  // The share of the arriving energy the lobes ask for.
  double asked;
};

KvVector3 Grey(double v) { return KvVector3(v, v, v); }

std::string Name(const char *type, std::initializer_list<double> values) {
  std::string s = type;
  for (double v : values)
    s += " " + std::to_string(v).substr(0, 4);
  return s;
}

std::vector<Row> Rows() {
  std::vector<Row> rows;
  const double corners[] = {0.0, 1.0};
  // Fresnel off: every specular weight is 1, the largest it gets.
  for (double kd : {0.0, 0.5, 1.0})
    for (double front : corners)
      for (double kt : corners) {
        rows.push_back({Name("standard", {kd, front, kt}),
                        "standard",
                        {"kd", kd, "kc", Grey(front), "kt", Grey(kt), "fresnel", 0L, 0.0, 0.0},
                        front + kt});
        rows.push_back({Name("physical", {kd, front, kt}),
                        "physical",
                        {"kd", kd, "kr", Grey(front), "kt", Grey(kt), "fresnel", 0L, 0.0, 0.0},
                        front + kt});
      }
  // A mirror under its Fresnel weights, all diffuse: only the diffuse part.
  rows.push_back({"physical kd 1 kr 0.8", "physical", {"kd", 1.0, "kr", Grey(0.8)}, 0.8});
  for (double kdr : corners)
    for (double kdt : corners)
      for (double kr : corners)
        for (double kt : corners) {
          rows.push_back({Name("generic", {kdr, kdt, kr, kt}),
                          "generic",
                          {"kdr", Grey(kdr), "kdt", Grey(kdt), "kr", Grey(kr), "kt", Grey(kt),
                           "fresnel", 0L, 0.0, 0.0},
                          kdr + kdt + kr + kt});
        }
  // Indices that differ per channel: one photon per channel and lobe.
  rows.push_back(
      {"generic dispersive",
       "generic",
       {"kr", Grey(1), "kt", Grey(1), "IOR", KvVector3(1.2, 1.5, 1.8), "fresnel", 0L, 0.0, 0.0},
       2.0});
  for (double color : corners)
    for (double transparency : {0.0, 0.5, 1.0})
      for (double reflected : corners)
        for (double translucence : corners) {
          double diffuse = color * (1 - transparency) * (1 + translucence);
          rows.push_back({Name("maya-phong", {color, transparency, reflected, translucence}),
                          "maya-phong",
                          {"Color", Grey(color), "Diffuse", 1.0, "Transparency", Grey(transparency),
                           "ReflectedColor", Grey(reflected), "Translucence", translucence},
                          transparency + reflected + diffuse});
        }
  // Fully transparent with the default colour: it only refracts.
  rows.push_back({"maya-phong clear", "maya-phong", {"Transparency", Grey(1)}, 1.0});
  for (double kr : {0.0, 0.5, 1.0})
    rows.push_back({Name("diffuse", {kr}), "diffuse", {"kr", Grey(kr)}, kr});
  return rows;
}

class PhotonEnergyTest : public MaterialScene {};

}  // namespace

TEST_F(PhotonEnergyTest, NoSurfaceSendsOnMoreThanReachesIt) {
  // Every photon scatters once off the square and ends on the sphere round
  // it, which records without scattering.
  di->radiosityDepth = 1;
  di->radiosityTraceDepth = 1;
  Target &sky = *new Target(&scene, KvVector3());
  AddSphere(KvVector3(), 100, &sky);
  Square *square = AddSquare(0, 1, nullptr);
  const int photons = 2000;
  for (const Row &row : Rows()) {
    KvArgList args;
    for (const KvArgType &e : row.list)
      args.Add(e);
    long h = scene.NewMaterial(row.type, args);
    ASSERT_TRUE(reports.empty()) << row.what << ": " << reports[0];
    square->material = scene.GetMaterial(h);
    sky.photons.clear();
    for (int i = 0; i < photons; i++) {
      double x = -0.9 + 1.8 * (i % 40) / 39.0, y = -0.9 + 1.8 * (i / 40) / 49.0;
      Shoot(KvVector3(x, y, -1), KvVector3(0.05, 0.02, 1), KvVector3(1, 1, 1));
    }
    KvVector3 sent;
    for (const KvPhoton &p : sky.photons)
      sent += Decoded(p);
    double share = KvMeanComponent(sent) / photons;
    EXPECT_LE(share, 1.03) << row.what;
    EXPECT_NEAR(share, std::min(row.asked, 1.0), 0.03) << row.what;
  }
}
