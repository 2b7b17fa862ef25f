// Where a fault goes when a program has installed its own error handler, as
// the README's "Using the library from C++" lists it: what a factory finds
// in a parameter list reaches the handler and the program goes on; the
// faults of the scene's own calls, of files and of the render go to the
// default handler, which ends the process with status 1.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/arg_list.h"
#include "foundation/error.h"
#include "foundation/transform.h"
#include "foundation/vector.h"
#include "scene/scene.h"
#include "scene/scene_proxy.h"
#include "tests/support/reports.h"

using namespace kvtest;

namespace {

char *Name(const char *type) { return const_cast<char *>(type); }

std::vector<std::string> heard;
void Keep(const KvError &e) {
  heard.push_back(std::to_string(e.GetLevel()) + " " + e.GetString());
}

struct Routed {
  const char *what;
  std::function<long(KvLocalSceneProxy &)> call;
  const char *message;  // what the handler hears, or what ends the process
};

// A camera whose render writes through the given imager (or none).
long Camera(KvLocalSceneProxy &s, long imager, KvArgList args) {
  if (imager >= 0)
    s.ImagerBegin(imager);
  long c = s.NewCamera(Name("pinhole"), args);
  if (imager >= 0)
    s.ImagerEnd();
  return c;
}

TEST(ErrorRouting, ParameterListFaultsReachTheHandler) {
  const Routed cases[] = {
      {"unknown parameter", [](KvLocalSceneProxy &s) {
         return s.NewObject(Name("sphere"), List({"radiuz", 2.0}));
       }, "1 unknown parameter radiuz"},
      {"wrong kind", [](KvLocalSceneProxy &s) {
         return s.NewObject(Name("sphere"), List({"radius", 1L}));
       }, "1 wrong type for \"radius\" parameter"},
      {"wrong string", [](KvLocalSceneProxy &s) {
         return s.NewLight(Name("patch"), List({"type", "three-sided"}));
       }, "1 wrong string for \"type\" parameter"},
      {"bad pattern handle", [](KvLocalSceneProxy &s) {
         return s.NewMaterial(Name("standard"), List({"kc", KvVector3(1, 1, 1), "kc", 7L}));
       }, "1 bad pattern handle 7 for \"kc\" parameter"},
      {"refused value", [](KvLocalSceneProxy &s) {
         return s.NewLight(Name("spherical"), List({"radius", 0.0}));
       }, "1 wrong type for \"radius\" parameter"},
      {"clamped value", [](KvLocalSceneProxy &s) {
         return s.NewMaterial(Name("standard"), List({"km", -1.0}));
       }, "0 value -1 of \"km\" parameter clamped to 0"},
      {"non-finite value", [](KvLocalSceneProxy &s) {
         return s.NewObject(Name("sphere"), List({"radius", 0.0 / 0.0}));
       }, "1 non-finite value for \"radius\" parameter"},
      {"far light", [](KvLocalSceneProxy &s) {
         return s.NewLight(Name("point"), List({"position", KvVector3(1e200, 0, 0)}));
       }, "1 position (1e+200, 0, 0) has a coordinate beyond 1e+150"},
  };
  testing::internal::CaptureStderr();
  for (const Routed &c : cases) {
    SCOPED_TRACE(c.what);
    KvLocalSceneProxy s(1024);
    s.GetScene()->SetErrorHandler(Keep);
    heard.clear();
    long handle = c.call(s);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(0u, heard[0].rfind(c.message, 0)) << heard[0];
    // A non-finite value and a refused position refuse the element; the
    // other faults leave the entry out and the element is made.
    bool refused = std::string(c.what) == "non-finite value" || std::string(c.what) == "far light";
    EXPECT_EQ(refused, handle == -1) << handle;
  }
  testing::internal::GetCapturedStderr();
}

TEST(ErrorRouting, OtherFaultsEndTheProcessWhateverTheHandler) {
  const Routed cases[] = {
      {"unknown type", [](KvLocalSceneProxy &s) { return s.NewObject(Name("cube"), List({})); },
       "unknown type \"cube\""},
      {"unknown interface", [](KvLocalSceneProxy &s) {
         return s.NewInterface(Name("cube"), List({}));
       }, "unknown type \"cube\""},
      {"MaterialBegin", [](KvLocalSceneProxy &s) { s.MaterialBegin(5); return 0L; }, "bad handle 5"},
      {"LightOn", [](KvLocalSceneProxy &s) { s.LightOn(5); return 0L; }, "bad handle 5"},
      {"LightOff", [](KvLocalSceneProxy &s) { s.LightOff(5); return 0L; }, "bad handle 5"},
      {"AddObject", [](KvLocalSceneProxy &s) { s.AddObject(5); return 0L; }, "bad handle 5"},
      {"ImagerBegin", [](KvLocalSceneProxy &s) { s.ImagerBegin(5); return 0L; }, "bad handle 5"},
      {"InteriorBegin", [](KvLocalSceneProxy &s) { s.InteriorBegin(5); return 0L; }, "bad handle 5"},
      {"Render", [](KvLocalSceneProxy &s) { s.Render(5, 4, 4, 0, 0, 1, 1); return 0L; },
       "bad handle 5"},
      {"TransformEnd", [](KvLocalSceneProxy &s) { s.TransformEnd(); return 0L; }, "stack exceeded"},
      {"MaterialEnd", [](KvLocalSceneProxy &s) { s.MaterialEnd(); return 0L; }, "stack exceeded"},
      {"ImagerEnd", [](KvLocalSceneProxy &s) { s.ImagerEnd(); return 0L; }, "stack exceeded"},
      {"InteriorEnd", [](KvLocalSceneProxy &s) { s.InteriorEnd(); return 0L; }, "stack exceeded"},
      {"singular transform", [](KvLocalSceneProxy &s) {
         KvTransform t;
         t.Scaling(KvVector3(0, 1, 1));
         s.TransformBegin(t);
         return 0L;
       }, "transform is singular and has no inverse"},
      {"missing texture", [](KvLocalSceneProxy &s) {
         return s.NewTexture(Name("no-such-texture.tga"));
       }, "unable to open \"no-such-texture.tga\""},
      {"missing mesh file", [](KvLocalSceneProxy &s) {
         return s.NewObject(Name("mesh"), List({"file", "no-such-mesh.dat", 0L}));
       }, "unable to open \"no-such-mesh.dat\""},
      {"image size 0", [](KvLocalSceneProxy &s) {
         s.Render(Camera(s, -1, List({"eye", KvVector3(0, -5, 0)})), 0, 8, 0, 0, 1, 1);
         return 0L;
       }, "image size 0 x 8 outside 1..65535"},
      {"aim at the eye", [](KvLocalSceneProxy &s) {
         long c = Camera(s, -1, List({"eye", KvVector3(1, 1, 1), "aim", KvVector3(1, 1, 1)}));
         s.Render(c, 4, 4, 0, 0, 1, 1);
         return 0L;
       }, "view direction is parallel to the up vector"},
      {"saver's missing directory", [](KvLocalSceneProxy &s) {
         long saver = s.NewImager(Name("saver"), List({"file", "no-such-dir/x.kvt"}));
         s.Render(Camera(s, saver, List({"eye", KvVector3(0, -5, 0)})), 4, 4, 0, 0, 1, 1);
         return 0L;
       }, "unable to open \"no-such-dir/x.kvt\""},
  };
  for (const Routed &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          KvLocalSceneProxy s(1024);
          s.GetScene()->SetErrorHandler(Keep);
          c.call(s);
          std::exit(heard.empty() ? 0 : 2);
        },
        testing::ExitedWithCode(1), c.message);
  }
}

}  // namespace
