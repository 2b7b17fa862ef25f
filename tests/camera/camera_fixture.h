// Helpers of the camera tests: parameter lists, an error recorder, an imager
// that records what the camera hands it, scenes of test spheres, and a look
// at the temporary-file directory.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "camera/pinhole.h"
#include "foundation/arg_list.h"
#include "foundation/arg_type.h"
#include "foundation/error.h"
#include "image/imager.h"
#include "image/texture.h"
#include "tests/scene/trace_fixtures.h"
#include "tests/support/reports.h"
#include "scene/scene_proxy.h"

namespace camtest {

using kvtest::List;
using kvtest::Record;
using kvtest::Report;
using kvtest::reports;

struct Sample {
  long x, y;
  double u, v;
  KvVector3 color;
};

struct Rect {
  long x, y, w, h;
};

// Records every call of the imager chain.
class RecordingImager : public KvImager {
 public:
  explicit RecordingImager(KvScene *scene) : KvImager(scene) {}
  void ImageBegin(long w, long h, KvImagerData *data) override {
    begins.push_back({w, h});
    double n = -1;
    data->GetValue(const_cast<char *>("NearClippingPlane"), n);
    nears.push_back(n);
    if (onBegin)
      onBegin(this);
  }
  void SubPixel(long x, long y, double u, double v, const KvNode &, KvVector3 &color, double &,
                double &) override {
    samples.push_back({x, y, u, v, color});
    if (onSample)
      onSample(this);
  }
  void Block(KvTexture *, long x, long y, long w, long h) override {
    blocks.push_back({x, y, w, h});
  }
  void ImageEnd(KvTexture *image, KvImagerData *) override {
    ends++;
    if (onEnd)
      onEnd(this, image);
  }
  std::vector<std::pair<long, long>> begins;
  std::vector<double> nears;
  std::vector<Sample> samples;
  std::vector<Rect> blocks;
  int ends = 0;
  void (*onBegin)(RecordingImager *) = nullptr;
  void (*onSample)(RecordingImager *) = nullptr;
  void (*onEnd)(RecordingImager *, KvTexture *) = nullptr;
};

// A scene with a recording handler and a pinhole camera made from the given
// parameters that feeds a recording imager.
struct CameraScene {
  KvScene scene{4096};
  RecordingImager *imager;
  KvPinholeCamera *camera = nullptr;

  CameraScene() {
    reports.clear();
    scene.SetErrorHandler(Record);
    imager = new RecordingImager(&scene);
  }
  // The scene leaves its cameras to their maker.
  ~CameraScene() { KvDeleteCameras(&scene); }
  KvPinholeCamera *Camera(const KvArgList &args) {
    long h = scene.NewCamera("pinhole", args);
    camera = static_cast<KvPinholeCamera *>(scene.GetCamera(h));
    camera->imager = imager;
    return camera;
  }
  // A sphere added to the rendered scene, with a material of colour c.
  TestSphere *Sphere(KvVector3 center, double radius, KvVector3 c = KvVector3(1, 0.5, 0.25)) {
    TestMaterial *m = new TestMaterial(&scene, c);
    TestSphere *s = new TestSphere(&scene, center, radius);
    s->material = m;
    AddToScene(scene, s);
    return s;
  }
};

// Names of the camera's temporary files in a directory.
inline std::vector<std::string> TempImages(const std::string &dir) {
  std::vector<std::string> out;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (std::string(e->d_name).rfind("tmp_pc_", 0) == 0)
        out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

// A fresh, empty directory below the test build's scratch directory.
inline std::string ScratchDir(const char *name) {
  std::string dir = std::string(VADODURIV_TEST_BINARY_DIR) + "/test-tmp/camera_" + name;
  mkdir(dir.c_str(), 0700);
  for (const std::string &f : TempImages(dir))
    unlink((dir + "/" + f).c_str());
  return dir;
}

// A lit diffuse ball whose camera writes base.tga through "tga-saver" around
// "saver" into base.kvt; returns the camera and gives the inner saver's
// handle.
inline long BuildSavedBall(KvLocalSceneProxy &p, const std::string &base, const KvArgList &camera,
                           long *saverHandle = nullptr) {
  p.LightOn(p.NewLight(const_cast<char *>("point"),
                       List({"position", KvVector3(-5, -10, 8), "color", KvVector3(150, 150, 150)})));
  p.MaterialBegin(p.NewMaterial(const_cast<char *>("diffuse"), List({"kr", KvVector3(0.8, 0.6, 0.4)})));
  p.AddObject(p.NewObject(const_cast<char *>("sphere"), List({"radius", 2.0})));
  p.MaterialEnd();
  const std::string kvt = base + ".kvt", tga = base + ".tga";
  const long saver = p.NewImager(const_cast<char *>("saver"), List({"file", kvt.c_str()}));
  p.ImagerBegin(
      p.NewImager(const_cast<char *>("tga-saver"), List({"file", tga.c_str(), "imager", saver})));
  const long c = p.NewCamera(const_cast<char *>("pinhole"), camera);
  p.ImagerEnd();
  if (saverHandle)
    *saverHandle = saver;
  return c;
}

}  // namespace camtest
