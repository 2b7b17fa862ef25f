// A scene of test spheres rendered at 320 x 240 through "tga-saver" and
// "saver" leaves a KVT file with every channel and a TGA file; a render's
// failure removes only the file it made, in the process that made it.
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

#include "camera_fixture.h"
#include "foundation/lock.h"
#include "foundation/poll.h"
#include "foundation/resource.h"
#include "image/tga.h"
#include "image/tga_saver.h"
#include "scene/scene_proxy.h"

using namespace camtest;

TEST(PinholeOutput, SaversLeaveKVTAndTGAFiles) {
  std::string dir = ScratchDir("output");
  std::string kvt = dir + "/spheres.kvt", tga = dir + "/spheres.tga", z = dir + "/spheres_z.tga";
  std::remove(kvt.c_str());
  std::remove(tga.c_str());
  std::remove(z.c_str());
  setenv("DUZOZARUVIDEV", dir.c_str(), 1);

  CameraScene s;
  long field = s.scene.NewTAG("Coverage", 0.25, 1);
  s.Sphere(KvVector3(0, 0, 0), 1.5, KvVector3(1, 0.5, 0.25));
  s.Sphere(KvVector3(3, 2, 1), 1.0, KvVector3(0, 0.5, 1));
  long saver = s.scene.NewImager("saver", List({"file", kvt.c_str()}));
  long tgaSaver = s.scene.NewImager(
      "tga-saver", List({"file", tga.c_str(), "imager", saver, "depth", 1L, z.c_str()}));
  s.scene.ImagerBegin(tgaSaver);
  long cam =
      s.scene.NewCamera("pinhole", List({"eye", KvVector3(0, -10, 0), "aim", KvVector3(0, 0, 0)}));
  s.scene.ImagerEnd();
  EXPECT_TRUE(reports.empty());
  testing::internal::CaptureStderr();
  s.scene.Render(cam, 320, 240, 0, 0, 1, 1);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(TempImages(dir).empty());

  KvTextureServer server(1024);
  KvTexture image(&server, kvt.c_str(), "r");
  ASSERT_EQ(320, image.width);
  ASSERT_EQ(240, image.height);
  EXPECT_EQ(1, image.colorFlag);
  EXPECT_EQ(1, image.alphaFlag);
  EXPECT_EQ(1, image.depthFlag);
  ASSERT_EQ(1, image.floatChannelCount);
  EXPECT_STREQ("Coverage", image.floatChannelNames[0]);
  KvVector3 c;
  double a, d, f;
  // The first sphere fills the centre; its front lies at the near plane.
  image.GetCPixel(160L, 120L, c);
  image.GetAPixel(160L, 120L, a);
  image.GetZPixel(160L, 120L, d);
  image.GetPixel(0, 160L, 120L, f);
  EXPECT_NEAR(1.0, c.x, 0.01);
  EXPECT_NEAR(0.5, c.y, 0.01);
  EXPECT_NEAR(0.25, c.z, 0.01);
  EXPECT_NEAR(0.75, a, 0.01);
  EXPECT_LT(d, 0.05);
  EXPECT_EQ(0.25, f);
  // The background is black and far.
  image.GetCPixel(5L, 5L, c);
  image.GetZPixel(5L, 5L, d);
  EXPECT_EQ(KvVector3(0, 0, 0), c);
  EXPECT_GT(d, 0.99);
  (void)field;

  unsigned short w = 0, h = 0;
  unsigned char cf = 0, af = 0;
  ASSERT_TRUE(KvLoadTGAHeader(tga.c_str(), &w, &h, &cf, &af));
  EXPECT_EQ(320, w);
  EXPECT_EQ(240, h);
  ASSERT_TRUE(KvLoadTGAHeader(z.c_str(), &w, &h, &cf, &af));
  EXPECT_EQ(320, w);
}

// The same through elements made by name: a diffuse sphere lit from the left.
TEST(PinholeOutput, LitSphereMadeByName) {
  std::string dir = ScratchDir("lit");
  std::string kvt = dir + "/lit.kvt";
  setenv("DUZOZARUVIDEV", dir.c_str(), 1);
  KvScene scene(4096);
  scene.LightOn(scene.NewLight("point", List({"position", KvVector3(-20, -10, 0)})));
  scene.MaterialBegin(scene.NewMaterial("diffuse", List({"kr", KvVector3(1, 1, 1)})));
  scene.AddObject(scene.NewObject("sphere", List({"radius", 2.0})));
  scene.MaterialEnd();
  scene.ImagerBegin(scene.NewImager("saver", List({"file", kvt.c_str()})));
  long cam =
      scene.NewCamera("pinhole", List({"eye", KvVector3(0, -10, 0), "aim", KvVector3(0, 0, 0)}));
  testing::internal::CaptureStderr();
  scene.Render(cam, 64, 48, 0, 0, 1, 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, err.find("Objects : 1\n"));
  EXPECT_TRUE(TempImages(dir).empty());

  KvTextureServer server(1024);
  KvTexture image(&server, kvt.c_str(), "r");
  ASSERT_EQ(64, image.width);
  KvVector3 left, right, background;
  image.GetCPixel(26L, 24L, left);
  image.GetCPixel(38L, 24L, right);
  image.GetCPixel(1L, 1L, background);
  EXPECT_GT(left.x, right.x);
  EXPECT_GT(left.x, 0.0);
  EXPECT_EQ(KvVector3(0, 0, 0), background);
  KvDeleteCameras(&scene);
}

namespace {

// What the recording imager does at the render's first sample.
void (*g_atFirstSample)() = nullptr;

void AtFirstSample(RecordingImager *r) {
  if (r->samples.size() == 1 && g_atFirstSample)
    g_atFirstSample();
}

// A ball rendered at 32 x 24 through "tga-saver" into `tga`, the recording
// imager inside it calling g_atFirstSample.
struct GuardedRender {
  CameraScene s;
  KvPinholeCamera *camera;
  explicit GuardedRender(const std::string &tga) {
    s.Sphere(KvVector3(0, 0, 0), 1.5);
    long saver = s.scene.NewImager("tga-saver", List({"file", tga.c_str()}));
    KvTGAImager *stage = static_cast<KvTGAImager *>(s.scene.GetImager(saver));
    stage->SetImager(s.imager);
    s.imager->onSample = AtFirstSample;
    camera = s.Camera(List({"eye", KvVector3(0, -10, 0), "aim", KvVector3(0, 0, 0)}));
    camera->imager = stage;
  }
  // True when the render was stopped.  In a death test the test takes
  // the progress lines.
  bool Render(bool quiet = true) {
    bool stopped = false;
    if (quiet)
      testing::internal::CaptureStderr();
    try {
      camera->Render(32, 24, 0, 0, 1, 1);
    } catch (const KvInterrupted &) {
      stopped = true;
    }
    if (quiet)
      testing::internal::GetCapturedStderr();
    KvSetPollHook(nullptr);
    return stopped;
  }
};

int g_childStatus = -1;
void (*g_childEnd)() = nullptr;

// Forks a child that ends by g_childEnd while the parent's output is under
// way; the parent waits for it.
void ForkAChildThatEnds() {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    g_childEnd();
    _exit(0);
  }
  waitpid(pid, &g_childStatus, 0);
}

bool Yes() { return true; }

const char kTheirs[] = "another writer's file";

// Another writer puts its own file at the name (a new file renamed over
// it), then the render is stopped at its next poll.
void ReplaceTheOutput(const std::string &name) {
  const std::string other = name + ".other";
  std::ofstream(other, std::ios::binary) << kTheirs;
  std::rename(other.c_str(), name.c_str());
}

std::string g_output;

void ReplacedThenStopped() {
  ReplaceTheOutput(g_output);
  KvSetPollHook(Yes);
}

void ReplacedThenFault() {
  ReplaceTheOutput(g_output);
  KvReportError("forced", "test", 1);
}

void RenderReplacedThenFault() {
  GuardedRender r(g_output);
  g_atFirstSample = ReplacedThenFault;
  r.Render(false);
}

}  // namespace

// Only the process that began an output removes it: a child made by fork
// while the render writes, ending by a fault (whose clean-up releases the
// resources it inherited) or going on past one (deleting the work under way
// it inherited), leaves the parent's file, which the parent finishes.
TEST(PinholeOutput, AForkedChildsEndLeavesTheParentsOutput) {
  std::string dir = ScratchDir("forked_child");
  setenv("DUZOZARUVIDEV", dir.c_str(), 1);
  const std::string tga = dir + "/parent.tga";
  struct Case {
    const char *how;
    void (*end)();
    int status;
  } cases[] = {
      {"fault", [] { KvReportError("forced", "test", 1); }, 1},
      {"past a fault",
       [] {
         KvProcessLock hold;
         KvFreeCutShortWork();
       },
       0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.how);
    std::remove(tga.c_str());
    GuardedRender r(tga);
    g_childEnd = c.end;
    g_atFirstSample = ForkAChildThatEnds;
    EXPECT_FALSE(r.Render());
    g_atFirstSample = nullptr;
    ASSERT_TRUE(WIFEXITED(g_childStatus));
    EXPECT_EQ(WEXITSTATUS(g_childStatus), c.status);
    if (access(tga.c_str(), F_OK) != 0) {
      ADD_FAILURE() << "the parent's output is gone";
      continue;
    }
    unsigned short w = 0, h = 0;
    unsigned char cf = 0, af = 0;
    EXPECT_TRUE(KvLoadTGAHeader(tga.c_str(), &w, &h, &cf, &af));
    EXPECT_EQ(w, 32);
  }
}

// A render that fails removes only the file it made: one another writer
// put at the name meanwhile stays, whether the render is stopped (and its
// work deleted) or ended by a fault.
TEST(PinholeOutputDeathTest, AFileAnotherWriterPutAtTheNameSurvivesTheFailure) {
  std::string dir = ScratchDir("other_writer");
  setenv("DUZOZARUVIDEV", dir.c_str(), 1);
  g_output = dir + "/replaced.tga";
  auto contents = [] {
    std::ifstream in(g_output, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };

  std::remove(g_output.c_str());
  {
    GuardedRender r(g_output);
    g_atFirstSample = ReplacedThenStopped;
    EXPECT_TRUE(r.Render());
    g_atFirstSample = nullptr;
    KvProcessLock hold;
    KvFreeCutShortWork();
  }
  EXPECT_EQ(contents(), kTheirs);

  std::remove(g_output.c_str());
  EXPECT_EXIT(RenderReplacedThenFault(), testing::ExitedWithCode(1), "forced");
  EXPECT_EQ(contents(), kTheirs);
}
