// An imager for the render tests that keeps the colours of the finished
// image, row by row, and a render through a pinhole camera that returns
// them.
#pragma once

#include <vector>

#include "camera/camera.h"
#include "foundation/vector.h"
#include "image/imager.h"
#include "image/texture.h"
#include "scene/scene.h"
#include "scene/scene_proxy.h"
#include "tests/support/reports.h"

namespace kvtest {

class Colours : public KvImager {
 public:
  explicit Colours(KvScene *scene) : KvImager(scene) {}
  void ImageBegin(long w, long h, KvImagerData *) override {
    width = w;
    height = h;
  }
  void ImageEnd(KvTexture *image, KvImagerData *) override {
    pixels.clear();
    for (long y = 0; y < height && image; y++)
      for (long x = 0; x < width; x++) {
        KvVector3 c;
        image->GetCPixel(x, y, c);
        pixels.push_back(c);
      }
  }
  long width = 0, height = 0;
  std::vector<KvVector3> pixels;
};

// Renders the scene w x h through a "pinhole" camera at `eye` looking at
// `aim` with the given "fov" (on the z-buffer path when `zbuffer` is not
// 0); the colours, row by row.
inline std::vector<KvVector3> RenderColours(KvScene &scene, KvVector3 eye, KvVector3 aim,
                                            double fov, long w, long h, long zbuffer = 0) {
  Colours *colours = new Colours(&scene);
  long camera = scene.NewCamera(
      "pinhole", List({"eye", eye, "aim", aim, "fov", fov, "zbuffer", zbuffer}));
  scene.GetCamera(camera)->imager = colours;
  scene.Render(camera, w, h, 0, 0, 1, 1);
  std::vector<KvVector3> pixels = colours->pixels;
  KvDeleteCameras(&scene);
  return pixels;
}

}  // namespace kvtest
