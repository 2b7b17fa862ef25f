// A 3 x 3 weighted quarter cylinder, a rational disc and a rational
// cylinder with one control point pulled 0 to 1e6 units out, rendered
// 64 x 64 traced (zbuffer 0) and through the z-buffer (zbuffer 1): the
// time of each, and as counters the lit pixels, the pieces diced, the
// pieces written uncut and the regions traced past the allowance of cuts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/bench_support.h"
#include "camera/camera.h"
#include "camera/pinhole.h"
#include "image/imager.h"
#include "image/texture.h"
#include "scene/scene.h"

namespace {

using kvbench::Args;

const double kHalfRoot2 = std::sqrt(0.5);

struct Shape {
  long nu, nv, du, dv;
  std::vector<KvVector4> points;  // (x, y, z, w), not premultiplied
  std::vector<double> ku, kv;
  KvVector3 eye, aim;
};

// The quarter cylinder of radius 1 about z, 0 to 2 high; its middle point
// moved `pull` along the diagonal.
Shape Quarter(double pull) {
  Shape s{3, 3, 2, 2, {}, {0, 0, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 1}, {4, -3, 3}, {0.5, 0.5, 1}};
  for (int j = 0; j < 3; j++) {
    s.points.emplace_back(1, 0, j, 1);
    s.points.emplace_back(1, 1, j, kHalfRoot2);
    s.points.emplace_back(0, 1, j, 1);
  }
  s.points[4].x += pull * kHalfRoot2;
  s.points[4].y += pull * kHalfRoot2;
  return s;
}

// A full circle of radius 1 swept from the centre to the rim (the disc) or
// up to height 2 (the cylinder); the rim's point at (1, 1) moved.
Shape Circle(bool cylinder, double pull) {
  Shape s{9, 2, 2, 1, {}, {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1}, {0, 0, 1, 1},
          {3, -4, 3}, {0, 0, cylinder ? 1.0 : 0.0}};
  const double xy[9][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}};
  for (int j = 0; j < 2; j++)
    for (int i = 0; i < 9; i++) {
      double r = cylinder || j == 1 ? 1.0 : 0.0;
      s.points.emplace_back(r * xy[i][0], r * xy[i][1], cylinder ? 2.0 * j : 0.0,
                            i % 2 ? kHalfRoot2 : 1.0);
    }
  s.points[10].x += pull * kHalfRoot2;
  s.points[10].y += pull * kHalfRoot2;
  return s;
}

// Counts the lit pixels of the finished image.
class LitCount : public KvImager {
 public:
  explicit LitCount(KvScene *scene) : KvImager(scene) {}
  void ImageBegin(long w, long h, KvImagerData *) override {
    width = w;
    height = h;
  }
  void ImageEnd(KvTexture *image, KvImagerData *) override {
    lit = 0;
    for (long y = 0; y < height && image; y++)
      for (long x = 0; x < width; x++) {
        KvVector3 c;
        image->GetCPixel(x, y, c);
        lit += c.x > 0.5;
      }
  }
  long width = 0, height = 0, lit = 0;
};

// The shape's scene with its camera; `count` receives the lit pixels.
struct PulledScene {
  PulledScene(const Shape &shape, long zbuffer) : scene(1024) {
    scene.MaterialBegin(scene.NewMaterial("diffuse", Args({"ka", KvVector3(1, 1, 1)})));
    std::vector<KvVector4> given;
    for (const KvVector4 &p : shape.points)
      given.emplace_back(p.x * p.w, p.y * p.w, p.z * p.w, p.w);
    scene.AddObject(scene.NewObject(
        "nurbs", Args({"size", shape.nu, shape.nv, "degree", shape.du, shape.dv, "points",
                       KvArgType(long(given.size()), given.data()), "knots",
                       KvArgType(long(shape.ku.size()), shape.ku.data()),
                       KvArgType(long(shape.kv.size()), shape.kv.data())})));
    scene.MaterialEnd();
    count = new LitCount(&scene);
    camera = scene.NewCamera("pinhole", Args({"eye", shape.eye, "aim", shape.aim, "fov", 0.7,
                                              "zbuffer", zbuffer}));
    scene.GetCamera(camera)->imager = count;
  }
  KvScene scene;
  LitCount *count;
  long camera;
};

// Arguments: the shape (0 quarter cylinder, 1 disc, 2 cylinder), the pull
// as a power of ten (-1 for none) and the zbuffer flag.  Each iteration
// renders a scene of its own once (a scene rendered again keeps what its
// first render prepared), its making left out of the measure.
void BM_RenderPulledSurface(benchmark::State &state) {
  kvbench::LoadTables();
  const double pull = state.range(1) < 0 ? 0.0 : std::pow(10.0, double(state.range(1)));
  const Shape shape = state.range(0) == 0 ? Quarter(pull) : Circle(state.range(0) == 2, pull);
  kvbench::QuietStderr quiet;
  double lit = 0, pieces = 0, uncut = 0, traced = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto *made = new PulledScene(shape, state.range(2));
    state.ResumeTiming();
    made->scene.Render(made->camera, 64, 64, 0, 0, 1, 1);
    state.PauseTiming();
    auto *pinhole = static_cast<KvPinholeCamera *>(made->scene.GetCamera(made->camera));
    lit = double(made->count->lit);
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
