// Scenes in threads of their own, and the cameras of a local proxy's scene.
// Two threads that build, pass photons and render two scenes at once must
// each get the picture the same two renders give one after the other: the
// renderer keeps process-wide state, so the second thread waits for the
// first.  A local proxy owns its whole scene, cameras included.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <thread>

#include "foundation/arg_list.h"
#include "foundation/vector.h"
#include "scene/scene_proxy.h"
#include "tests/support/reports.h"
#include "tests/support/temp_files.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KV_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KV_TEST_ASAN 1
#endif
#ifdef KV_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#endif

using namespace kvtest;

namespace {

char *Name(const char *type) { return const_cast<char *>(type); }

// A ball and a floor under a sky, lit by a "spherical" light (shadow rays to
// random points of its surface) in scene 0 or by a "patch" light in scene 1,
// with a glass ball that takes photons; rendered 24 x 24 into a TGA file.
void Build(KvSceneProxy &s, int which, const std::string &tga) {
  s.NewInterface(Name("default"), List({"trace-depth", 4L, "photon-count", 3000L}));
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
  s.Radiosity();
  s.Render(camera, 24, 24, 0.0, 0.0, 1.0, 1.0);
}

// Scene `which` built, passed and rendered through a local proxy, which is
// then deleted; the bytes of its picture.
std::string Picture(int which, const std::string &tga) {
  {
    KvLocalSceneProxy proxy(1024);
    Build(proxy, which, tga);
  }
  return Contents(tga);
}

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
  // The renders draw on the C library's rand(): the pictures depend on which
  // render runs first, so both orders are taken in turn from one seed.
  std::string inTurn[2][2];  // [order][scene]
  for (int order = 0; order < 2; order++) {
    std::srand(7);
    int first = order, second = 1 - order;
    inTurn[order][first] = Picture(first, files[first]);
    inTurn[order][second] = Picture(second, files[second]);
  }
  ASSERT_FALSE(inTurn[0][0].empty());
  ASSERT_FALSE(inTurn[0][1].empty());

  for (int round = 0; round < 6; round++) {
    std::srand(7);
    std::atomic<int> ready{0};
    std::string pictures[2];
    auto run = [&](int which) {
      // Both threads start building together.
      ready++;
      while (ready.load() < 2) {
      }
      pictures[which] = Picture(which, files[which]);
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    size_t off[2] = {Differing(pictures[0], inTurn[0][0]) + Differing(pictures[1], inTurn[0][1]),
                     Differing(pictures[0], inTurn[1][0]) + Differing(pictures[1], inTurn[1][1])};
    EXPECT_TRUE(off[0] == 0 || off[1] == 0)
        << "round " << round << ": " << off[0] << " bytes of " << 2 * inTurn[0][0].size()
        << " differ from the renders in turn (" << off[1] << " from the other order)";
  }
  testing::internal::GetCapturedStderr();
}

size_t HeapInUse() {
#ifdef KV_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
#endif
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
