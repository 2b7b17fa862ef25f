// A render with the irradiance pre-pass writes its reduced images through
// the imager chain into the files of the final image.  Stopped at the start
// of any of its images (by the poll hook, or by a fault that ends the
// process), it leaves nothing under those names: not the small picture of
// an earlier image, whole-looking as it is.  A file there from before stays
// when the render is stopped before its first image began.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "camera_fixture.h"
#include "foundation/lock.h"
#include "foundation/poll.h"
#include "foundation/resource.h"
#include "image/saver.h"
#include "scene/scene_proxy.h"

using namespace camtest;

namespace {

bool Yes() { return true; }

// The image (counted from 1) at whose start the render stops.
size_t g_stopAt = 0;
bool g_fault = false;

void StopAtTheChosenImage(RecordingImager *r) {
  if (r->begins.size() != g_stopAt)
    return;
  if (g_fault)
    KvReportError("forced", "test", 1);
  // A stop heard at this point's poll.
  KvSetPollHook(Yes);
  KvPoll();
}

bool Exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

std::string Bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A lit ball under the irradiance cache: at 48 x 32 its pre-pass renders
// 6 x 4, 12 x 8 and 24 x 16 before the final image, five images in all
// counting from 1, the final one the fourth.  "tga-saver" into base.tga
// holds "saver" into base.kvt, which holds a recording imager that stops
// the render at the start of image g_stopAt, before either saver makes its
// file for that image.
long Build(KvLocalSceneProxy &p, const std::string &base) {
  p.NewInterface(const_cast<char *>("default"), List({"radiosity-depth", 1L}));
  long saver = -1;
  long camera = BuildSavedBall(
      p, base, List({"eye", KvVector3(0, -10, 2), "aim", KvVector3(0, 0, 0)}), &saver);
  RecordingImager *recorder = new RecordingImager(p.GetScene());
  recorder->onBegin = StopAtTheChosenImage;
  static_cast<KvSaverImager *>(p.GetScene()->GetImager(saver))->SetImager(recorder);
  return camera;
}

void RenderStoppedAt(const std::string &base, size_t image, bool fault) {
  g_stopAt = image;
  g_fault = fault;
  KvLocalSceneProxy *p = new KvLocalSceneProxy(4096);
  long camera = Build(*p, base);
  bool stopped = false;
  // A fault's report goes to the death test.
  if (!fault)
    testing::internal::CaptureStderr();
  try {
    p->Render(camera, 48, 32, 0, 0, 1, 1);
  } catch (const KvInterrupted &) {
    stopped = true;
  }
  if (!fault)
    testing::internal::GetCapturedStderr();
  KvSetPollHook(nullptr);
  EXPECT_EQ(stopped, image > 0);
  KvProcessLock hold;
  KvFreeCutShortWork();
  delete p;
}

const char kStale[] = "a file from before";

void PutStaleFiles(const std::string &base) {
  for (const char *ext : {".kvt", ".tga"})
    std::ofstream(base + ext, std::ios::binary) << kStale;
}

}  // namespace

TEST(PinholePrePassStop, AStopAtAnyImagesStartLeavesNoEarlierImage) {
  const std::string dir = ScratchDir("prepass_stop");
  setenv("DUZOZARUVIDEV", dir.c_str(), 1);
  const std::string base = dir + "/frame";
  // The finished render, for its sizes.
  RenderStoppedAt(base, 0, false);
  const size_t kvtSize = Bytes(base + ".kvt").size(), tgaSize = Bytes(base + ".tga").size();
  ASSERT_GT(kvtSize, 15u + 48 * 32 * 5);
  ASSERT_GT(tgaSize, 18u + 48 * 32 * 3);
  for (size_t image = 1; image <= 4; image++) {
    SCOPED_TRACE(image);
    PutStaleFiles(base);
    RenderStoppedAt(base, image, false);
    for (const char *ext : {".kvt", ".tga"}) {
      SCOPED_TRACE(ext);
      if (image == 1)
        EXPECT_EQ(Bytes(base + ext), kStale);
      else
        EXPECT_FALSE(Exists(base + ext)) << Bytes(base + ext).size() << " bytes left";
    }
    EXPECT_TRUE(TempImages(dir).empty());
  }
  // A render after them finishes as before.
  RenderStoppedAt(base, 0, false);
  EXPECT_EQ(Bytes(base + ".kvt").size(), kvtSize);
  EXPECT_EQ(Bytes(base + ".tga").size(), tgaSize);
}

TEST(PinholePrePassStopDeathTest, AFaultAtAnImagesStartLeavesNoEarlierImage) {
  const std::string dir = ScratchDir("prepass_fault");
  setenv("DUZOZARUVIDEV", dir.c_str(), 1);
  const std::string base = dir + "/frame";
  for (size_t image = 2; image <= 4; image++) {
    SCOPED_TRACE(image);
    EXPECT_EXIT(RenderStoppedAt(base, image, true), testing::ExitedWithCode(1), "forced");
    EXPECT_FALSE(Exists(base + ".kvt"));
    EXPECT_FALSE(Exists(base + ".tga"));
  }
}
