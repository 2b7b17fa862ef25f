// Scenes in threads of their own, and the cameras of a local proxy's scene.
// Two threads that build, pass photons and render two scenes at once must
// each get the picture the same two renders give one after the other: the
// renderer keeps process-wide state, so the second thread waits for the
// first.  A local proxy owns its whole scene, cameras included.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "foundation/arg_list.h"
#include "foundation/vector.h"
#include "scene/scene_proxy.h"
#include "tests/support/heap_in_use.h"
#include "tests/support/reports.h"
#include "tests/support/temp_files.h"

using namespace kvtest;

namespace {

char *Name(const char *type) { return const_cast<char *>(type); }

// A ball and a floor under a sky, lit by a "spherical" light (shadow rays to
// random points of its surface) in scene 0 or by a "patch" light in scene 1,
// with a glass ball that takes photons; its camera renders 24 x 24 into a
// TGA file.  Returns the camera.
long Build(KvSceneProxy &s, int which, const std::string &tga) {
  s.NewInterface(Name("default"), List({"trace-depth", 4L, "photon-count", 1000L}));
  long light =
      which == 0
          ? s.NewLight(Name("spherical"), List({"position", KvVector3(-2, -3, 5), "radius", 0.6,
                                                "samples", 2L, "color", KvVector3(90, 90, 80)}))
          : s.NewLight(Name("patch"),
                       List({"position", KvVector3(-1, -1, 5), KvVector3(1, -1, 5),
                             KvVector3(-1, 1, 5), KvVector3(1, 1, 5), "type", "one-sided",
                             "color", KvVector3(60, 60, 70)}));
  s.LightOn(light);
  long sky = s.NewMaterial(Name("diffuse"),
                           List({"ka", KvVector3(0.4, 0.45, 0.5), "shadowing", 0.0, "empty"}));
  long floor = s.NewMaterial(Name("standard"), List({"kc", KvVector3(0.8, 0.8, 0.7), "kd", 1.0}));
  long red = s.NewMaterial(Name("standard"),
                           List({"kc", KvVector3(0.8, 0.1, 0.1), "kd", 0.8, "km", 0.05}));
  long glass = s.NewMaterial(Name("generic"), List({"kt", KvVector3(0.9, 0.9, 0.9), "IOR", 1.5}));
  auto place = [&](long material, KvVector3 at, const KvArgList &sphere) {
    s.MaterialBegin(material);
    KvTransform t;
    t.Translation(at);
    s.TransformBegin(t);
    s.AddObject(s.NewObject(Name("sphere"), sphere));
    s.TransformEnd();
    s.MaterialEnd();
  };
  place(sky, KvVector3(0, 0, 0), List({"radius", 60.0}));
  place(floor, KvVector3(0, 0, -100), List({"radius", 99.0}));
  place(red, KvVector3(-0.8, 0, 0), List({"radius", 0.8}));
  place(glass, KvVector3(1.0, -0.5, 0), List({"radius", 0.7}));
  s.ImagerBegin(s.NewImager(Name("tga-saver"), List({"file", tga.c_str(), "alpha", 0L})));
  long camera = s.NewCamera(Name("pinhole"),
                            List({"eye", KvVector3(0, -6, 2), "aim", KvVector3(0, 0, 0)}));
  s.ImagerEnd();
  return camera;
}

void Render(KvSceneProxy &s, long camera) { s.Render(camera, 24, 24, 0.0, 0.0, 1.0, 1.0); }

// Bytes in which two pictures differ (a size apart counts whole).
size_t Differing(const std::string &a, const std::string &b) {
  if (a.size() != b.size())
    return a.size() > b.size() ? a.size() : b.size();
  size_t n = 0;
  for (size_t i = 0; i < a.size(); i++)
    n += a[i] != b[i];
  return n;
}

TEST(ConcurrentScenes, TwoThreadsRenderWhatTheSameRendersGiveInTurn) {
  testing::internal::CaptureStderr();
  const std::string files[2] = {TempPath("threads_", "0.tga"), TempPath("threads_", "1.tga")};
  // The photon passes and the renders draw on the C library's rand(), so a
  // picture depends on the passes and renders that ran before it.  Each
  // order the two threads' calls can take (a, b: the photon passes of scene
  // 0 and 1; A, B: their renders) is taken in turn from one seed.
  const char *orders[] = {"aAbB", "abAB", "abBA", "baAB", "baBA", "bBaA"};
  std::string inTurn[6][2];
  for (int o = 0; o < 6; o++) {
    std::srand(7);
    KvLocalSceneProxy *proxies[2] = {new KvLocalSceneProxy(1024), new KvLocalSceneProxy(1024)};
    long cameras[2] = {Build(*proxies[0], 0, files[0]), Build(*proxies[1], 1, files[1])};
    for (const char *step = orders[o]; *step; step++) {
      int which = *step == 'a' || *step == 'A' ? 0 : 1;
      if (*step == 'a' || *step == 'b')
        proxies[which]->Radiosity();
      else
        Render(*proxies[which], cameras[which]);
    }
    for (int which = 0; which < 2; which++) {
      delete proxies[which];
      inTurn[o][which] = Contents(files[which]);
      ASSERT_FALSE(inTurn[o][which].empty());
    }
  }

  for (int round = 0; round < 6; round++) {
    std::srand(7);
    std::atomic<int> ready{0};
    std::string pictures[2];
    auto run = [&](int which) {
      // Both threads start building together.
      ready++;
      while (ready.load() < 2) {
      }
      {
        KvLocalSceneProxy proxy(1024);
        long camera = Build(proxy, which, files[which]);
        proxy.Radiosity();
        Render(proxy, camera);
      }
      pictures[which] = Contents(files[which]);
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    size_t fewest = ~size_t(0);
    for (int o = 0; o < 6; o++) {
      size_t off = Differing(pictures[0], inTurn[o][0]) + Differing(pictures[1], inTurn[o][1]);
      fewest = off < fewest ? off : fewest;
    }
    EXPECT_EQ(0u, fewest) << "round " << round << ": bytes of the two pictures ("
                          << pictures[0].size() + pictures[1].size()
                          << ") that differ from the nearest renders in turn";
  }
  testing::internal::GetCapturedStderr();
}

// A proxy's scene ends with its cameras: scenes built, rendered and ended
// one after another hold no more heap than the first one left.  (The leak
// checker of the sanitizer build reports the lost cameras as well.)
TEST(ConcurrentScenes, LocalProxyDeletesItsCameras) {
  testing::internal::CaptureStderr();
  const std::string tga = TempPath("proxy_cameras_", "ball.tga");
  auto scene = [&] {
    KvLocalSceneProxy proxy(1024);
    long light = proxy.NewLight(Name("point"), List({"position", KvVector3(0, -4, 4),
                                                      "color", KvVector3(40, 40, 40)}));
    proxy.LightOn(light);
    proxy.AddObject(proxy.NewObject(Name("sphere"), List({"radius", 1.0})));
    proxy.ImagerBegin(proxy.NewImager(Name("tga-saver"), List({"file", tga.c_str()})));
    for (int i = 0; i < 3; i++) {
      long camera = proxy.NewCamera(Name("pinhole"), List({"eye", KvVector3(0, -5, 1)}));
      proxy.Render(camera, 4, 4, 0.0, 0.0, 1.0, 1.0);
    }
    proxy.ImagerEnd();
  };
  scene();
  const int scenes = 20;
  size_t before = HeapInUse();
  for (int i = 0; i < scenes; i++)
    scene();
  size_t after = HeapInUse();
  testing::internal::GetCapturedStderr();
  double perScene = (static_cast<double>(after) - static_cast<double>(before)) / scenes;
  // Three cameras take some 4 KB: a tenth of that is noise of the heap.
  EXPECT_LT(perScene, 400.0) << "heap kept per scene";
}

}  // namespace
