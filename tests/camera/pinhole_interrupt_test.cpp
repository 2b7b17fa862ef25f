// A poll hook that answers true stops a render on either path, and a photon
// pass, by throwing KvInterrupted from the work's loop; deleting the work
// under way and the scene then frees everything the call had (no temporary
// image left, nothing leaked), and the next scene renders as before.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "camera_fixture.h"
#include "foundation/lock.h"
#include "foundation/poll.h"
#include "foundation/resource.h"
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
