// A poll hook that answers true stops a render on either path, and a photon
// pass, by throwing KvInterrupted from the work's loop; deleting the work
// under way and the scene then frees everything the call had (no temporary
// image left, nothing leaked), and the next scene renders as before.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "camera_fixture.h"
#include "foundation/lock.h"
#include "foundation/poll.h"
#include "foundation/resource.h"
#include "image/imager.h"
#include "scene/scene_proxy.h"

using namespace camtest;

namespace {

long g_asked = 0;

// Stops the work at its first question.
bool StopAtOnce() { return ++g_asked > 0; }

std::string Bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A lit ball over a floor through a KVT saver into `file`; returns the camera.
long Build(KvSceneProxy &p, const std::string &file, long zbuffer, bool photons) {
  if (photons)
    p.NewInterface(const_cast<char *>("default"), List({"photon-count", 20000L}));
  long light = p.NewLight(const_cast<char *>("point"),
                          List({"position", KvVector3(-5, -10, 8), "color", KvVector3(150, 150, 150)}));
  p.LightOn(light);
  p.MaterialBegin(p.NewMaterial(const_cast<char *>("diffuse"), List({"kr", KvVector3(0.8, 0.6, 0.4)})));
  p.AddObject(p.NewObject(const_cast<char *>("sphere"), List({"radius", 2.0})));
  p.AddObject(p.NewObject(const_cast<char *>("triangle"),
                          List({"points", KvVector3(-9, -9, -2), KvVector3(9, -9, -2),
                                KvVector3(0, 9, -2)})));
  p.MaterialEnd();
  p.ImagerBegin(p.NewImager(const_cast<char *>("saver"), List({"file", file.c_str()})));
  long camera = p.NewCamera(const_cast<char *>("pinhole"),
                            List({"eye", KvVector3(0, -10, 2), "aim", KvVector3(0, 0, 0), "zbuffer",
                                  zbuffer}));
  p.ImagerEnd();
  return camera;
}

// A whole photon pass (when asked) and render from a known rand() state.
void RenderWhole(const std::string &file, long zbuffer, bool photons) {
  std::srand(1);
  KvLocalSceneProxy p(4096);
  long camera = Build(p, file, zbuffer, photons);
  if (photons)
    p.Radiosity();
  p.Render(camera, 48, 32, 0, 0, 1, 1);
}

}  // namespace

TEST(PinholeInterrupt, HookStopsTheWorkAndTheNextSceneRendersAsBefore) {
  std::string dir = ScratchDir("interrupt");
  setenv("DUZOZARUVIDEV", dir.c_str(), 1);
  struct Case {
    const char *name;
    long zbuffer;
    bool photons;
  } cases[] = {{"ray-traced render", 0, false}, {"z-buffer render", 1, false},
               {"photon pass", 0, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = dir + "/before.kvt", cut = dir + "/cut.kvt",
                      after = dir + "/after.kvt";
    RenderWhole(before, c.zbuffer, c.photons);

    KvLocalSceneProxy *p = new KvLocalSceneProxy(4096);
    long camera = Build(*p, cut, c.zbuffer, c.photons);
    g_asked = 0;
    KvSetPollHook(StopAtOnce);
    bool stopped = false;
    try {
      if (c.photons)
        p->Radiosity();
      else
        p->Render(camera, 48, 32, 0, 0, 1, 1);
    } catch (const KvInterrupted &) {
      stopped = true;
    }
    KvSetPollHook(nullptr);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(g_asked, 1);
    {
      KvProcessLock hold;
      KvFreeCutShortWork();
      delete p;
    }
    EXPECT_TRUE(TempImages(dir).empty());

    RenderWhole(after, c.zbuffer, c.photons);
    EXPECT_FALSE(Bytes(before).empty());
    EXPECT_EQ(Bytes(after), Bytes(before));
    std::remove(before.c_str());
    std::remove(cut.c_str());
    std::remove(after.c_str());
  }
}

namespace {

bool Yes() { return true; }

// Holds a ball and hands it to the camera, asking for the render to stop
// as its dicing begins; `diced` tells whether the dicing came back.
class StopWhileDiced : public KvObject {
 public:
  StopWhileDiced(KvScene *scene, KvObject *ball_) : KvObject(scene), ball(ball_) {}
  void Xform(const KvTransform &t) override { ball->Xform(t); }
  void BoundingBox(KvVector3 &lo, KvVector3 &hi) override { ball->BoundingBox(lo, hi); }
  void Project(KvCamera &camera, KvObject *owner) const override {
    KvSetPollHook(Yes);
    ball->Project(camera, owner);
    diced = true;
  }
  KvObject *ball;
  mutable bool diced = false;
};

// Stops the render once its first bucket has gone through the chain (the
// TGA stage inside it dithered that bucket, drawing from rand()).
class StopAfterABucket : public KvChainImager {
 public:
  using KvChainImager::KvChainImager;
  void Block(KvTexture *image, long x, long y, long w, long h) override {
    KvChainImager::Block(image, x, y, w, h);
    KvSetPollHook(Yes);
  }
};

// Renders, expecting KvInterrupted.
void RenderStopped(KvLocalSceneProxy *p, long camera, long w, long h) {
  bool stopped = false;
  testing::internal::CaptureStderr();
  try {
    p->Render(camera, w, h, 0, 0, 1, 1);
  } catch (const KvInterrupted &) {
    stopped = true;
  }
  testing::internal::GetCapturedStderr();
  KvSetPollHook(nullptr);
  EXPECT_TRUE(stopped);
}

// Deletes the work under way and the scene.
void CleanUp(KvLocalSceneProxy *p) {
  KvProcessLock hold;
  KvFreeCutShortWork();
  delete p;
}

}  // namespace

// The z-buffer path dices each object into the buckets before any pixel is
// shaded; a ball at 16 x 16 samples a side is many pieces.  A stop asked
// for as the ball's dicing begins is heard inside it, and the files go.
TEST(PinholeInterrupt, AStopIsHeardWhileAnObjectIsDiced) {
  std::string dir = ScratchDir("interrupt_dicing");
  setenv("DUZOZARUVIDEV", dir.c_str(), 1);
  const std::string base = dir + "/diced";
  KvLocalSceneProxy *p = new KvLocalSceneProxy(4096);
  KvScene *scene = p->GetScene();
  p->MaterialBegin(p->NewMaterial(const_cast<char *>("diffuse"), KvArgList()));
  KvObject *ball = scene->GetObject(p->NewObject(const_cast<char *>("sphere"), List({"radius", 2.0})));
  p->MaterialEnd();
  StopWhileDiced *stopper = new StopWhileDiced(scene, ball);
  scene->GetInternal()->sceneObjects.Add(stopper);
  scene->GetInternal()->changed = 1;
  const std::string kvt = base + ".kvt";
  p->ImagerBegin(p->NewImager(const_cast<char *>("saver"), List({"file", kvt.c_str()})));
  long camera = p->NewCamera(const_cast<char *>("pinhole"),
                             List({"eye", KvVector3(0, -5, 0), "aim", KvVector3(0, 0, 0), "zbuffer",
                                   1L, "aa-samples", 16L, 16L}));
  p->ImagerEnd();
  RenderStopped(p, camera, 64, 64);
  EXPECT_FALSE(stopper->diced);
  CleanUp(p);
  EXPECT_NE(access(kvt.c_str(), F_OK), 0);
  EXPECT_TRUE(TempImages(dir).empty());
}

// A render stopped after its first bucket was dithered into the TGA file:
// once the work under way is deleted, a new scene renders the KVT and TGA
// files of a fresh process (the dithering's draws start from there again).
TEST(PinholeInterrupt, AfterAStoppedRenderANewSceneRendersAsAFreshProcess) {
  std::string dir = ScratchDir("interrupt_fresh");
  setenv("DUZOZARUVIDEV", dir.c_str(), 1);
  const std::string small = dir + "/small";
  const KvArgList smallCamera = List({"eye", KvVector3(0, -5, 1), "aim", KvVector3(0, 0, 0)});
  auto renderSmall = [&] {
    KvLocalSceneProxy p(4096);
    long camera = BuildSavedBall(p, small, smallCamera);
    testing::internal::CaptureStderr();
    p.Render(camera, 32, 24, 0, 0, 1, 1);
    testing::internal::GetCapturedStderr();
    return std::make_pair(Bytes(small + ".kvt"), Bytes(small + ".tga"));
  };
  // A fresh process's generator.
  std::srand(1);
  const auto fresh = renderSmall();
  ASSERT_FALSE(fresh.second.empty());

  std::srand(1);
  KvLocalSceneProxy *p = new KvLocalSceneProxy(4096);
  long camera = BuildSavedBall(*p, dir + "/stopped", List({"eye", KvVector3(0, -5, 1), "aim",
                                                      KvVector3(0, 0, 0)}));
  KvCamera *c = p->GetScene()->GetCamera(camera);
  StopAfterABucket *stopper = new StopAfterABucket(p->GetScene());
  stopper->imager = static_cast<KvPinholeCamera *>(c)->imager;
  static_cast<KvPinholeCamera *>(c)->imager = stopper;
  RenderStopped(p, camera, 64, 64);
  CleanUp(p);

  const auto after = renderSmall();
  // Bytes that differ, for a readable failure.
  auto differing = [](const std::string &a, const std::string &b) {
    size_t n = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
      n += a[i] != b[i];
    return n;
  };
  EXPECT_EQ(differing(after.first, fresh.first), 0u);
  EXPECT_EQ(differing(after.second, fresh.second), 0u);
}
