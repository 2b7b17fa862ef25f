// Rational surfaces as users bend and size them (a point pulled far out, a
// weight far from 1, a surface a ten-thousandth of a unit across), traced
// and through the z-buffer: the two paths show one outline, the z-buffer's
// work stays bounded, and a tolerance scaled with the surface keeps its
// picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/pinhole.h"
#include "foundation/arg_list.h"
#include "scene/scene.h"
#include "scene/scene_proxy.h"
#include "tests/support/colours.h"
#include "tests/support/rational_shapes.h"
#include "tests/support/reports.h"

using kvtest::List;

namespace {

using kvtest::RationalShape;
using kvtest::RationalView;

struct Picture {
  long w = 0, h = 0;
  std::vector<bool> lit;
  unsigned long long pieces = 0;
  long uncutWarnings = 0;
};

// The shape w x h pixels, its points scaled by `scale` about the origin
// (the eye and aim with them), with the "tolerance" fine, 50 fine, 0.1
// when fine is positive; lit pixels are those the surface covers.
Picture Render(const RationalShape &shape, KvVector3 eye, KvVector3 aim, long size, long zbuffer,
               double scale = 1.0, double fine = 0.0, long region = 0) {
  kvtest::reports.clear();
  KvScene scene(1024);
  scene.SetErrorHandler(kvtest::Record);
  scene.MaterialBegin(scene.NewMaterial("diffuse", List({"ka", KvVector3(1, 1, 1)})));
  KvArgList args = kvtest::NurbsArgs(shape, scale);
  if (fine > 0.0)
    for (const KvArgType &a : {KvArgType("tolerance"), KvArgType(fine), KvArgType(50.0 * fine),
                               KvArgType(0.1)})
      args.Add(a);
  scene.AddObject(scene.NewObject("nurbs", args));
  scene.MaterialEnd();
  auto *colours = new kvtest::Colours(&scene);
  KvArgList view = List({"eye", eye * scale, "aim", aim * scale, "fov", 0.7, "zbuffer", zbuffer});
  if (region > 0) {
    view.Add(KvArgType("region"));
    view.Add(KvArgType(region));
  }
  long camera = scene.NewCamera("pinhole", view);
  scene.GetCamera(camera)->imager = colours;
  testing::internal::CaptureStderr();
  scene.Render(camera, size, size, 0, 0, 1, 1);
  const std::string said = testing::internal::GetCapturedStderr();
  Picture picture;
  picture.w = picture.h = size;
  picture.pieces = static_cast<KvPinholeCamera *>(scene.GetCamera(camera))->dicedPieces;
  for (const KvVector3 &c : colours->pixels)
    picture.lit.push_back(c.x > 0.5);
  // The render's warnings go to the default handler.
  for (size_t at = said.find("past the z-buffer budget"); at != std::string::npos;
       at = said.find("past the z-buffer budget", at + 1))
    picture.uncutWarnings++;
  KvDeleteCameras(&scene);
  return picture;
}

long Lit(const Picture &p) { return std::count(p.lit.begin(), p.lit.end(), true); }

// How far the lit pixels of one picture lie from the nearest lit pixel of
// the other, at most, both ways (in pixels along either axis; the image's
// side when one is lit and the other not at all).
long OutlineDistance(const Picture &a, const Picture &b) {
  long worst = 0;
  for (int pass = 0; pass < 2; pass++) {
    const Picture &p = pass ? b : a, &q = pass ? a : b;
    for (long y = 0; y < p.h; y++)
      for (long x = 0; x < p.w; x++) {
        if (!p.lit[y * p.w + x])
          continue;
        long d = 0;
        for (bool found = false; !found && d < p.w; d += found ? 0 : 1)
          for (long j = std::max(0L, y - d); !found && j <= std::min(q.h - 1, y + d); j++)
            for (long i = std::max(0L, x - d); !found && i <= std::min(q.w - 1, x + d); i++)
              found = q.lit[j * q.w + i];
        worst = std::max(worst, d);
      }
  }
  return worst;
}

}  // namespace

// A point pulled out by up to a million units (a length typed in the wrong
// units) or weighing from a millionth to a million: the z-buffer shows the
// traced outline within 2 pixels, and its dicing stops within its
// allowance of cuts, saying so once where the allowance cut it; from a
// pull of 1e4 the allowance runs out and the region is traced.
TEST(RationalViews, TheZBufferFollowsThePulledAndWeightedSurfaceAtBoundedWork) {
  struct Case {
    double pull, weight;  // weight 0: the view's own
  };
  const Case cases[] = {{0, 0},    {1e3, 0},    {1e4, 0},   {1e5, 0},
                        {1e6, 0},  {1e6, 1e6},  {0, 1e-6},  {0, 1e6}};
  for (const RationalView &view : kvtest::kRationalViews)
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << view.name << ", pull " << c.pull << ", weight "
                                      << c.weight);
      const RationalShape shape = view.make(c.pull, c.weight > 0 ? c.weight : view.weight);
      const Picture traced = Render(shape, view.eye, view.aim, 48, 0);
      const Picture projected = Render(shape, view.eye, view.aim, 48, 1);
      ASSERT_GT(Lit(traced), 50);
      EXPECT_LE(OutlineDistance(traced, projected), 2)
          << Lit(traced) << " pixels traced, " << Lit(projected) << " projected";
      EXPECT_LT(projected.pieces, 1000000u);
      if (c.pull >= 1e4)
        EXPECT_EQ(1, projected.uncutWarnings);
      else
        EXPECT_LE(projected.uncutWarnings, 1);
      // Regions of 12 x 12 pixels: each one past the allowance is traced on
      // its own, the others keep their dicing.
      if (c.pull == 1e6 && c.weight == 0) {
        const Picture regions = Render(shape, view.eye, view.aim, 48, 1, 1.0, 0.0, 13);
        EXPECT_LE(OutlineDistance(traced, regions), 2)
            << Lit(traced) << " pixels traced, " << Lit(regions) << " in regions";
        EXPECT_EQ(1, regions.uncutWarnings);
      }
    }
}

// The disc, the cylinder and the quarter cylinder made a hundred to ten
// thousand times smaller with their "tolerance" scaled with them look as
// at their own size, traced.
TEST(RationalViews, ASmallSurfaceWithItsToleranceScaledKeepsItsPicture) {
  for (const RationalView &view : kvtest::kRationalViews) {
    const RationalShape shape = view.make(0.0, view.weight);
    const Picture home = Render(shape, view.eye, view.aim, 160, 0);
    ASSERT_GT(Lit(home), 1000);
    for (double scale : {1e-2, 1e-3, 1e-4}) {
      SCOPED_TRACE(testing::Message() << view.name << " at " << scale);
      const Picture small = Render(shape, view.eye, view.aim, 160, 0, scale, 0.002 * scale);
      EXPECT_LE(OutlineDistance(home, small), 2) << Lit(home) << " against " << Lit(small);
      EXPECT_NEAR(double(Lit(home)), double(Lit(small)), 0.01 * Lit(home));
    }
  }
}
