// Every light that is symmetric about the vertical through a point lights
// a symmetric pool on a floor under it: a light cut into pieces ("patch",
// "spherical") takes every term of a piece at one point of it, and the
// depth-map lights ("soft", "soft-conic", "soft-directional") and the
// window of "directional-patch" read their shadows where they light from.
// Four balls set symmetrically about the light cast shadows into the pool.
#include <cmath>
#include <string>
#include <vector>

#include "lights/spherical.h"
#include "scene/scene_proxy.h"
#include "tests/lights/lights_fixture.h"
#include "tests/support/colours.h"

using namespace lighttest;

namespace {

struct Pool {
  std::vector<double> pixels;  // the floor's red, row by row
  double weights = 1.0;        // the sum of a spherical light's cell shares
};

// The light over a white "diffuse" floor (the plane y = 0, the light on
// the -y side), seen straight on from y = -3 at n x n (the floor from -2
// to 2 across), each pixel the mean of its four corners (no jitter, no
// refinement, so that the samples lie as symmetrically as the scene),
// four opaque balls of radius 0.2 half a unit over it at (+-0.8, +-0.8).
// `turn` sets the light in a frame turned a quarter about x and moved
// `height` up, so that its local -z points at the floor.
Pool LightOverFloor(const char *kind, const KvArgList &args, bool turn, double height, long n) {
  LightScene s;
  Pool pool;
  if (turn) {
    KvTransform t;
    t.RotationAroundX(M_PI / 2);
    t(1, 3) = -height;
    s.scene.TransformBegin(t);
  }
  long h = s.Light(kind, args);
  if (turn)
    s.scene.TransformEnd();
  EXPECT_NE(s.scene.GetLight(h), nullptr) << kind;
  if (KvSphericalLight *ball = s.Get<KvSphericalLight>(h)) {
    pool.weights = 0;
    const long nu = ball->GetUCells(), nv = ball->GetVCells();
    for (long i = 0; i < nu; ++i)
      for (long j = 0; j < nv; ++j)
        pool.weights +=
            ball->Weight(double(i) / nu, double(j) / nv, double(i + 1) / nu, double(j + 1) / nv);
  }
  s.scene.MaterialBegin(
      s.scene.NewMaterial("diffuse", List({"kr", KvVector3(1, 1, 1), "radiosity", 0L})));
  s.scene.AddObject(
      s.scene.NewObject("patch", List({"points", KvVector3(-4, 0, -4), KvVector3(4, 0, -4),
                                       KvVector3(-4, 0, 4), KvVector3(4, 0, 4)})));
  for (double x : {-0.8, 0.8})
    for (double z : {-0.8, 0.8}) {
      KvTransform t;
      t.Translation(KvVector3(x, -0.5, z));
      s.scene.TransformBegin(t);
      s.scene.AddObject(s.scene.NewObject("sphere", List({"radius", 0.2})));
      s.scene.TransformEnd();
    }
  s.scene.MaterialEnd();
  kvtest::Colours *colours = new kvtest::Colours(&s.scene);
  long camera = s.scene.NewCamera(
      "pinhole", List({"eye", KvVector3(0, -3, 0), "aim", KvVector3(0, 0, 0), "fov",
                       2 * std::atan(2.0 / 3.0), "aa-jitter", 0.0, "aa-threshold", 1e9}));
  s.scene.GetCamera(camera)->imager = colours;
  // The depth-map lights report their progress as they build.
  testing::internal::CaptureStderr();
  s.scene.Render(camera, n, n, 0, 0, 1, 1);
  testing::internal::GetCapturedStderr();
  for (const KvVector3 &c : colours->pixels)
    pool.pixels.push_back(c.x);
  KvDeleteCameras(&s.scene);
  EXPECT_TRUE(reports.empty()) << kind << ": " << reports[0].message;
  return pool;
}

}  // namespace

// Per case: the worst difference of a pixel from its mirror images across
// the pool's two axes, relative to the brighter of the two, the ratios of
// the pool's halves (the middle row and column left out), and, where it is
// known, the light under the middle against its value: a point light's
// colour / (pi D^2) at height D; a ball of isotropic emitters, by the shell
// theorem, that of a point at its centre carrying the ball's cell shares;
// a parallel light its colour.
TEST(SymmetricPoolTest, ASymmetricLightLightsASymmetricPool) {
  const long n = 31, c = n / 2;
  const KvVector3 four(4, 4, 4);
  const double pi = M_PI;
  struct Case {
    const char *name;
    const char *kind;
    KvArgList args;
    bool turn;
    double height;
    double middleTolerance;  // 0: the middle is not checked
    double mirror = 1e-6;    // the worst mirrored pixel (the image keeps floats)
    double halves = 1e-9;
  } cases[] = {
      // A 2 x 2 lamp; its middle is checked by PatchLightRenderTest.
      {"patch", "patch",
       List({"position", KvVector3(-1, -1.5, -1), KvVector3(1, -1.5, -1), KvVector3(-1, -1.5, 1),
             KvVector3(1, -1.5, 1), "color", four}),
       false, 1.5, 0},
      // A small ball far up, its poles across the floor and then one of
      // them towards it, and a large ball near the floor, coarse and fine:
      // its middle comes within 3% at 4 x 2 cells and within 1% at 16 x 8
      // (2.4% and 0.7% off), the cells' light nearing the ball's as they
      // shrink.
      {"small ball", "spherical",
       List({"position", KvVector3(0, -2, 0), "radius", 0.1, "samples", 3L, "color", four}), false,
       2, 0.001},
      {"small ball, pole down", "spherical", List({"radius", 0.1, "samples", 3L, "color", four}),
       true, 2, 0.001},
      {"large ball", "spherical",
       List({"position", KvVector3(0, -1.5, 0), "radius", 0.6, "color", four}), false, 1.5, 0.03},
      {"large ball, pole down", "spherical", List({"radius", 0.6, "color", four}), true, 1.5, 0.03},
      {"large ball, pole down, fine", "spherical",
       List({"radius", 0.6, "samples", 7L, "color", four}), true, 1.5, 0.01},
      {"soft", "soft", List({"position", KvVector3(0, -2, 0), "zbuffer", 64L, "color", four}),
       false, 2, 1e-6},
      {"soft-conic", "soft-conic",
       List({"position", KvVector3(0, -2, 0), "direction", KvVector3(0, 1, 0), "angle", 0.5, 0.7,
             "zbuffer", 64L, "color", four}),
       false, 2, 1e-6},
      // The map's texels do not lie symmetrically about the beam's middle:
      // the beam takes the upper quarter of the map, its middle at node
      // 0.75 (zbuffer - 1), a quarter of a texel off a node or a middle
      // between two for an even "zbuffer" (an odd one is exact), and a
      // shadow a few texels across shifts by part of a texel.  At
      // "zbuffer" 64 the worst pixel was 44% off its mirror image and the
      // halves 3.3%; at 1024, 0.8% and 6e-5.
      {"soft-directional", "soft-directional",
       List({"direction", KvVector3(0, 1, 0), "zbuffer", 1024L, "color", four}), false, 0, 1e-9,
       0.01, 1e-4},
      {"directional-patch", "directional-patch",
       List({"position", KvVector3(-1.5, -2, -1.5), KvVector3(1.5, -2, -1.5),
             KvVector3(-1.5, -2, 1.5), KvVector3(1.5, -2, 1.5), "direction", KvVector3(0, 1, 0),
             "color", four}),
       false, 0, 1e-9},
  };
  for (const Case &k : cases) {
    const Pool pool = LightOverFloor(k.kind, k.args, k.turn, k.height, n);
    ASSERT_EQ(pool.pixels.size(), size_t(n * n)) << k.name;
    auto at = [&](long i, long j) { return pool.pixels[size_t(j * n + i)]; };
    double worst = 0, left = 0, right = 0, top = 0, bottom = 0;
    for (long j = 0; j < n; ++j)
      for (long i = 0; i < n; ++i) {
        const double a = at(i, j);
        for (double b : {at(n - 1 - i, j), at(i, n - 1 - j)}) {
          const double m = std::fmax(a, b);
          if (m > 0)
            worst = std::fmax(worst, std::fabs(a - b) / m);
        }
        if (i != c)
          (i < c ? left : right) += a;
        if (j != c)
          (j < c ? top : bottom) += a;
      }
    const std::string figures =
        std::string(k.name) + ": worst mirrored pixel " + std::to_string(100 * worst) +
        "%, left/right " + std::to_string(left / right) + ", top/bottom " +
        std::to_string(top / bottom) + ", middle " + std::to_string(at(c, c));
    EXPECT_LT(worst, k.mirror) << figures;
    EXPECT_NEAR(left / right, 1.0, k.halves) << figures;
    EXPECT_NEAR(top / bottom, 1.0, k.halves) << figures;
    if (k.middleTolerance > 0) {
      // The middle pixel's four corners lie half a pixel (of 4 / n) off
      // the middle along both axes.
      const double h = 2.0 / n, d = k.height;
      const double spread =
          d > 0 ? std::pow(d / std::sqrt(d * d + 2 * h * h), 3) / (pi * d * d) : 1;
      const double expected = 4 * pool.weights * spread;
      EXPECT_NEAR(at(c, c) / expected, 1.0, k.middleTolerance) << figures;
    }
  }
}
