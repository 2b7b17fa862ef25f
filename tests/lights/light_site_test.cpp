// Where a scene sits in the world: every light kind's photon emission, the
// photon map and the picture of a caustic, the same scene modelled at the
// origin and far from it along each axis and a diagonal.
#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "foundation/transform.h"
#include "gi/wcs_photon_tree.h"
#include "materials/diffuse.h"
#include "materials/standard.h"
#include "scene/internal_object.h"
#include "scene/scene_proxy.h"
#include "tests/lights/lights_fixture.h"
#include "tests/support/colours.h"

using namespace lighttest;

namespace {

// The photons each light shot in a photon pass's stderr, in the order the
// lights shot them: the count on the last progress line after each header
// (-1 for a light that prints none, as the area light).
std::vector<long> PhotonsPerLight(const std::string &err) {
  std::vector<long> counts;
  std::regex line("(::Spawn\\(\\)\n)|photon (\\d+) / \\d+");
  for (std::sregex_iterator it(err.begin(), err.end(), line), end; it != end; ++it) {
    if ((*it)[1].matched)
      counts.push_back(-1);
    else if (!counts.empty())
      counts.back() = std::stol((*it)[2]);
  }
  return counts;
}

struct SitePicture {
  std::vector<long> photons;
  // The photons every object received, over all lights.
  long received = 0;
  std::vector<KvVector3> pixels;
  std::vector<Report> reports;
  // The photon map's photons relative to the scene's place, in the order
  // they were stored.
  std::vector<KvVector3> mapped;
};

// The second light of each kind, placed relative to the scene at `at`: the
// parallel ones a faint sun coming in slantwise (whose share of the photons
// grows with the area it lights: `dim` keeps it as it is on a small site),
// the others beside and above the ball; the soft lights' maps kept small.
KvArgList SecondLight(const std::string &type, const KvVector3 &at, double dim) {
  const KvVector3 grey(3, 3, 3), faint = KvVector3(0.05, 0.05, 0.05) * dim, slant(0.3, 0.4, -1);
  const KvVector3 over = at + KvVector3(2, 1, 4), down(-0.4, -0.2, -1);
  if (type == "directional")
    return List({"color", faint, "direction", slant});
  if (type == "soft-directional")
    return List({"color", faint, "direction", slant, "zbuffer", 64L});
  if (type == "directional-patch")
    return List({"color", faint, "direction", slant, "position", at + KvVector3(-5, -5, 5),
                 at + KvVector3(5, -5, 5), at + KvVector3(-5, 5, 5), at + KvVector3(5, 5, 5)});
  if (type == "conic")
    return List({"color", grey * 4, "position", over, "direction", down, "angle", 0.4, 0.9});
  if (type == "soft-conic")
    return List({"color", grey * 4, "position", over, "direction", down, "angle", 0.4, 0.9,
                 "zbuffer", 32L});
  if (type == "soft")
    return List({"color", grey, "position", over, "zbuffer", 32L});
  if (type == "spherical")
    return List({"color", grey, "position", over, "radius", 0.3});
  if (type == "patch")
    return List({"color", grey, "position", over, over + KvVector3(1, 0, 0),
                 over + KvVector3(0, 1, 0), over + KvVector3(1, 1, 0)});
  return List({"color", grey, "position", over});
}

// The sites a scene stands on: the README's clear sky of radius 50 alone,
// or a site's own, a sky of radius 2e4 over a grey ground as wide.
enum class Site { kSmall, kWide };

// The README's scene moved by `at`: a "point" light of colour 6 three
// units over a glass ball on a white floor 8 x 8, inside the README's
// clear sky, with a second light of kind `type`; 2000 photons, then a
// 12 x 12 picture from above and in front.  The C library's generator and
// the materials' draws start from `seed` and 0: the photons' roulette at
// the glass and the floor draws on them, so that without this each
// picture would take up where the one before left them.
SitePicture SiteScene(const std::string &type, const KvVector3 &at, unsigned seed = 1,
                      Site site = Site::kSmall) {
  reports.clear();
  std::srand(seed);
  KvStandardDrawState = 0;
  KvDiffuseDrawState = 0;
  KvScene scene(1024);
  scene.SetErrorHandler(Record);
  scene.NewInterface("default", List({"photon-count", 2000L, "trace-depth", 4L}));
  scene.LightOn(scene.NewLight(
      "point", List({"position", at + KvVector3(0, 0, 3), "color", KvVector3(6, 6, 6)})));
  const double dim = site == Site::kWide ? (50.0 / 2e4) * (50.0 / 2e4) : 1.0;
  scene.LightOn(scene.NewLight(type.c_str(), SecondLight(type, at, dim)));
  KvTransform t;
  t.Translation(at);
  scene.TransformBegin(t);
  scene.MaterialBegin(scene.NewMaterial(
      "diffuse", List({"ka", KvVector3(0.5, 0.5, 0.55), "shadowing", 0.0, "empty"})));
  scene.AddObject(
      scene.NewObject("sphere", List({"radius", site == Site::kWide ? 2e4 : 50.0})));
  scene.MaterialEnd();
  if (site == Site::kWide) {
    scene.MaterialBegin(
        scene.NewMaterial("standard", List({"kc", KvVector3(0.4, 0.45, 0.4), "kd", 0.8})));
    KvTransform below;
    below.Translation(KvVector3(0, 0, -0.05));
    scene.TransformBegin(below);
    scene.AddObject(scene.NewObject("disc", List({"radius", 2e4})));
    scene.TransformEnd();
    scene.MaterialEnd();
  }
  scene.MaterialBegin(
      scene.NewMaterial("standard", List({"kc", KvVector3(1, 1, 1), "kd", 0.7, "km", 0.03})));
  scene.AddObject(
      scene.NewObject("patch", List({"points", KvVector3(-4, -4, 0), KvVector3(4, -4, 0),
                                     KvVector3(-4, 4, 0), KvVector3(4, 4, 0)})));
  scene.MaterialEnd();
  scene.MaterialBegin(scene.NewMaterial(
      "standard", List({"kc", KvVector3(0, 0, 0), "kt", KvVector3(0.95, 0.97, 0.95), "kr",
                        KvVector3(1, 1, 1), "kd", 0.0, "km", 0.01, "IOR", 1.5})));
  KvTransform up;
  up.Translation(KvVector3(0, 0, 0.7));
  scene.TransformBegin(up);
  scene.AddObject(scene.NewObject("sphere", List({"radius", 0.7})));
  scene.TransformEnd();
  scene.MaterialEnd();
  scene.TransformEnd();

  SitePicture picture;
  testing::internal::CaptureStderr();
  scene.Radiosity();
  picture.photons = PhotonsPerLight(testing::internal::GetCapturedStderr());
  for (long i = 0; i < scene.GetSceneObjectCount(); ++i)
    if (const KvInternalObject *held = scene.GetSceneObject(i)->photons)
      picture.received +=
          (held->front ? held->front->GetSize() : 0) + (held->back ? held->back->GetSize() : 0);
  if (const KvWCSPhotonTree *map = KvGetDefaultInterface(&scene)->photonMap)
    for (long i = 0; i < map->photons.GetSize(); ++i) {
      const float *q = map->photons[i].position;
      picture.mapped.push_back(KvVector3(q[0], q[1], q[2]) + map->anchor - at);
    }
  picture.pixels = kvtest::RenderColours(scene, at + KvVector3(0, -5, 4), at + KvVector3(0, 0, 0.3),
                                         0.9, 12, 12);
  picture.reports = reports;
  return picture;
}

// The largest difference of two pictures' pixels, each channel relative to
// the brighter of the two (plus 0.1, so that dark pixels count little).
double Worst(const SitePicture &a, const SitePicture &b) {
  double worst = 0;
  for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
    for (int c = 0; c < 3; ++c) {
      const double x = a.pixels[i][c], y = b.pixels[i][c];
      worst = std::fmax(worst, std::fabs(x - y) / (std::fmax(x, y) + 0.1));
    }
  return worst;
}

}  // namespace

// A scene modelled far from the origin behaves as at the origin, for every
// light kind: each light takes the same share of the photons, the objects
// receive as many, the photon map holds them at the same places relative
// to the scene (it keeps them relative to the scene's middle, where a float
// 1e7 from the origin is a unit coarse), and the picture, a caustic under
// the ball included, is the same.  The photons' own noise, measured by
// starting the generator from another seed at the origin, moves the
// caustic's pixels by 5% to 8%; a place in the world moves them by
// rounding only, less than 2e-4 and less than 1e-6 from 1e5 on.  A site
// whose sky and ground reach 2e4 holds so from 1e6 to 5e6, where plain
// floats 1/16 to 1/2 coarse smeared the caustic into a dim blur (up to 51
// of 255 at 1e6).  The area light takes its photons' starts from a
// sequence that every photon pass continues, so each of its passes is a
// sample of its own: its pictures agree within that noise only.
TEST(LightSiteTest, AScenesPlaceInTheWorldChangesNeitherSharesNorPicture) {
  const KvVector3 ways[] = {KvVector3(1, 0, 0), KvVector3(0, -1, 0), KvVector3(0, 0, 1),
                            KvVector3(-1, 0.5, 0.25)};
  struct Row {
    Site site;
    std::vector<double> offsets;
  };
  const Row rows[] = {{Site::kSmall, {1e3, 1e5, 1e7}}, {Site::kWide, {1e6, 2e6, 5e6}}};
  for (const char *type : {"point", "conic", "soft", "soft-conic", "spherical", "patch",
                           "directional", "soft-directional", "directional-patch"})
    for (const Row &row : rows) {
      SCOPED_TRACE(testing::Message() << type << (row.site == Site::kWide ? " wide" : " small"));
      const bool repeats = std::string(type) != "patch";
      const SitePicture home = SiteScene(type, KvVector3(0, 0, 0), 1, row.site);
      ASSERT_TRUE(home.reports.empty()) << home.reports[0].message;
      ASSERT_EQ(home.photons.size(), 2u);
      // The point light shoots most of the photons; the second light its
      // share (a parallel one over a whole site's ground the most).
      if (row.site == Site::kSmall) {
        EXPECT_GT(home.photons[0], 1000);
        EXPECT_GT(home.photons[1], 64);
        EXPECT_GT(home.mapped.size(), 100u);
      }
      EXPECT_GT(home.mapped.size(), 10u);
      const double noise = Worst(home, SiteScene(type, KvVector3(0, 0, 0), 2, row.site));
      EXPECT_GT(noise, 0.03);
      for (const KvVector3 &way : ways)
        for (double offset : row.offsets) {
          SCOPED_TRACE(testing::Message()
                       << way.x << " " << way.y << " " << way.z << " x " << offset);
          const SitePicture away = SiteScene(type, way * offset, 1, row.site);
          EXPECT_TRUE(away.reports.empty()) << away.reports[0].message;
          EXPECT_EQ(away.photons, home.photons);
          ASSERT_EQ(away.pixels.size(), home.pixels.size());
          const double worst = Worst(away, home);
          if (!repeats) {
            EXPECT_NEAR(away.received, home.received, 0.02 * home.received);
            EXPECT_LT(worst, noise);
            continue;
          }
          EXPECT_EQ(away.received, home.received);
          ASSERT_EQ(away.mapped.size(), home.mapped.size());
          double moved = 0;
          for (size_t i = 0; i < away.mapped.size(); ++i)
            moved = std::fmax(moved, (away.mapped[i] - home.mapped[i]).Length());
          // A photon's place on its surface is kept in 16 bits of (u, v),
          // 1.2e-4 apart across the floor: a hit that rounds across one
          // such step moves by it.
          EXPECT_LT(moved, 2e-4);
          EXPECT_LT(worst, 1e-3);
        }
    }
}
