// Faults of the render driver end the process; the temporary image is
// removed also then.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "camera_fixture.h"

using namespace camtest;

namespace {

void Fail(RecordingImager *) { KvReportError("forced", "test", 1); }

// Renders in a child with DUZOZARUVIDEV set to dir once the scene exists
// (the scene makes its own swap file there when it is built).
void RenderIn(const std::string &dir, long w, long h, bool failMidway) {
  CameraScene s;
  setenv("DUZOZARUVIDEV", dir.c_str(), 1);
  s.Sphere(KvVector3(0, 0, 0), 1.0);
  if (failMidway)
    s.imager->onSample = Fail;
  s.Camera(List({"eye", KvVector3(0, -10, 0), "aim", KvVector3(0, 0, 0)}))
      ->Render(w, h, 0, 0, 1, 1);
}

}  // namespace

TEST(PinholeFatalDeathTest, TemporaryImageIsRemovedAfterAFatalError) {
  std::string dir = ScratchDir("fatal");
  EXPECT_EXIT(RenderIn(dir, 32, 32, true), testing::ExitedWithCode(1), "forced");
  EXPECT_TRUE(TempImages(dir).empty());
}

TEST(PinholeFatalDeathTest, DriverFaults) {
  std::string dir = ScratchDir("faults");
  struct Case {
    const char *what;
    void (*run)(const std::string &);
    const char *message;
  };
  const Case cases[] = {
      {"width 0", [](const std::string &d) { RenderIn(d, 0, 240, false); },
       "image size 0 x 240 outside 1..65535"},
      {"height 65536", [](const std::string &d) { RenderIn(d, 10, 65536, false); },
       "image size 10 x 65536 outside 1..65535"},
      // A crop value that is not a number is refused like one in a list.
      {"NaN crop window",
       [](const std::string &) {
         CameraScene s;
         s.Camera(KvArgList())->Render(8, 8, NAN, NAN, 1, 1);
       },
       "non-finite value in crop window nan, nan, 1, 1"},
      {"infinite crop edge",
       [](const std::string &) {
         CameraScene s;
         s.Camera(KvArgList())->Render(8, 8, 0, 0, INFINITY, 0.5);
       },
       "non-finite value in crop window 0, 0, inf, 0.5"},
      {"long temporary directory",
       [](const std::string &d) { RenderIn(d + "/" + std::string(250, 'x'), 4, 4, false); },
       "temporary directory name too long"},
      {"missing temporary directory",
       [](const std::string &d) { RenderIn(d + "/missing", 4, 4, false); },
       "unable to create temporary image"},
      {"view along the up vector",
       [](const std::string &) {
         CameraScene s;
         s.Camera(List({"aim", KvVector3(0, 0, 5)}))->Render(4, 4, 0, 0, 1, 1);
       },
       "KvPinholeCamera:Render\\(\\)\n+view direction is parallel to the up vector"},
      // A flat transform is refused before a camera can take it.
      {"singular camera transform",
       [](const std::string &) {
         CameraScene s;
         KvTransform t;
         t.Scaling(KvVector3(1, 0, 1));
         s.scene.TransformBegin(t);
         s.Camera(KvArgList())->Render(4, 4, 0, 0, 1, 1);
       },
       "KvScene::TransformBegin\\(\\)\n+transform is singular and has no inverse"},
  };
  for (const Case &t : cases) {
    SCOPED_TRACE(t.what);
    EXPECT_EXIT(t.run(dir), testing::ExitedWithCode(1), t.message);
  }
  EXPECT_TRUE(TempImages(dir).empty());
}

// A crop value that is not a number is refused before the chain begins: a
// saver's file from before is left as it was.
TEST(PinholeFatalDeathTest, NonFiniteCropLeavesTheSaversFileAlone) {
  const std::string file = ScratchDir("crop") + "/kept.tga";
  std::ofstream(file) << "an earlier picture";
  EXPECT_EXIT(
      {
        CameraScene s;
        long saver = s.scene.NewImager("tga-saver", List({"file", file.c_str()}));
        KvPinholeCamera *c = s.Camera(KvArgList());
        c->imager = s.scene.GetImager(saver);
        c->Render(8, 8, 0, 0, NAN, 1);
      },
      testing::ExitedWithCode(1), "non-finite value in crop window 0, 0, nan, 1");
  std::ifstream in(file);
  EXPECT_EQ("an earlier picture", std::string(std::istreambuf_iterator<char>(in), {}));
}
