// A 3 x 3 weighted quarter cylinder, a rational disc and a rational
// cylinder with one control point pulled 0 to 1e6 units out, rendered
// 64 x 64 traced (zbuffer 0) and through the z-buffer (zbuffer 1): the
// time of each, and as counters the lit pixels, the pieces diced, the
// pieces written uncut and the regions traced past the allowance of cuts.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/bench_support.h"
#include "camera/camera.h"
#include "camera/pinhole.h"
#include "scene/scene.h"
#include "tests/support/colours.h"
#include "tests/support/rational_shapes.h"

namespace {

using kvbench::Args;

// The shape's scene with its camera, whose imager keeps the pixels.
struct PulledScene {
  PulledScene(const kvtest::RationalView &view, double pull, long zbuffer) : scene(1024) {
    scene.MaterialBegin(scene.NewMaterial("diffuse", Args({"ka", KvVector3(1, 1, 1)})));
    scene.AddObject(scene.NewObject("nurbs", kvtest::NurbsArgs(view.make(pull, view.weight))));
    scene.MaterialEnd();
    colours = new kvtest::Colours(&scene);
    camera = scene.NewCamera(
        "pinhole", Args({"eye", view.eye, "aim", view.aim, "fov", 0.7, "zbuffer", zbuffer}));
    scene.GetCamera(camera)->imager = colours;
  }
  // The pixels the surface covers.
  long Lit() const {
    long lit = 0;
    for (const KvVector3 &c : colours->pixels)
      lit += c.x > 0.5;
    return lit;
  }
  KvScene scene;
  kvtest::Colours *colours;
  long camera;
};

// Arguments: the shape (0 quarter cylinder, 1 disc, 2 cylinder), the pull
// as a power of ten (-1 for none) and the zbuffer flag.  Each iteration
// renders a scene of its own once (a scene rendered again keeps what its
// first render prepared), its making left out of the measure.
void BM_RenderPulledSurface(benchmark::State &state) {
  kvbench::LoadTables();
  const double pull = state.range(1) < 0 ? 0.0 : std::pow(10.0, double(state.range(1)));
  const kvtest::RationalView &view = kvtest::kRationalViews[state.range(0)];
  kvbench::QuietStderr quiet;
  double lit = 0, pieces = 0, uncut = 0, traced = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto *made = new PulledScene(view, pull, state.range(2));
    state.ResumeTiming();
    made->scene.Render(made->camera, 64, 64, 0, 0, 1, 1);
    state.PauseTiming();
    auto *pinhole = static_cast<KvPinholeCamera *>(made->scene.GetCamera(made->camera));
    lit = double(made->Lit());
    pieces = double(pinhole->dicedPieces);
    uncut = double(pinhole->uncutPieces);
    traced = double(pinhole->tracedRegions);
    delete made;
    state.ResumeTiming();
  }
  state.counters["lit"] = lit;
  state.counters["pieces"] = pieces;
  state.counters["uncut"] = uncut;
  state.counters["traced"] = traced;
}
BENCHMARK(BM_RenderPulledSurface)
    ->ArgsProduct({{0, 1, 2}, {-1, 3, 4, 5, 6}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
