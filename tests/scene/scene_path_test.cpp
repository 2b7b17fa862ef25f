// Confinement of a scene's file names to its data root, and the elements
// that open files honouring it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/arg_list.h"
#include "image/saver.h"
#include "image/tga_saver.h"
#include "scene/scene.h"
#include "scene/scene_path.h"

namespace {

std::vector<std::string> reports;

void Record(const KvError &e) {
  reports.push_back(std::string(e.GetLocation()) + ": " + e.GetString());
}

KvArgList List(std::initializer_list<KvArgType> values) {
  KvArgList list;
  for (const KvArgType &v : values)
    list.Add(v);
  return list;
}

}  // namespace

TEST(ScenePath, ResolvesBelowTheRootAndRefusesEscapes) {
  KvScene scene(1024);
  std::string path;
  // Unconfined: names pass unchanged, also absolute ones.
  EXPECT_EQ(KvGetSceneDataRoot(&scene), nullptr);
  EXPECT_TRUE(KvResolveScenePath(&scene, "/etc/x", path, "here"));
  EXPECT_EQ(path, "/etc/x");
  EXPECT_TRUE(KvResolveScenePath(nullptr, "../x", path, "here"));
  EXPECT_EQ(path, "../x");

  const char *tmp = std::getenv("DUZOZARUVIDEV");
  ASSERT_TRUE(KvSetSceneDataRoot(&scene, tmp ? tmp : "/tmp"));
  char *real = realpath(tmp ? tmp : "/tmp", nullptr);
  std::string root = real;
  std::free(real);
  EXPECT_EQ(KvGetSceneDataRoot(&scene), root);
  EXPECT_FALSE(KvSetSceneDataRoot(&scene, "/nonexistent/dir"));
  EXPECT_EQ(KvGetSceneDataRoot(&scene), root);

  scene.SetErrorHandler(Record);
  for (const char *ok : {"a.kvt", "sub/b.tga", "./c", "..d/e..", "x/.../y"}) {
    reports.clear();
    EXPECT_TRUE(KvResolveScenePath(&scene, ok, path, "here")) << ok;
    EXPECT_EQ(path, root + "/" + ok);
    EXPECT_TRUE(reports.empty());
  }
  for (const char *bad : {"", "/etc/passwd", "..", "../a", "a/../../b", "a/..", "a//../b"}) {
    reports.clear();
    EXPECT_FALSE(KvResolveScenePath(&scene, bad, path, "here")) << bad;
    EXPECT_TRUE(path.empty());
    ASSERT_EQ(reports.size(), 1u) << bad;
    EXPECT_EQ(reports[0],
              std::string("here: file name \"") + bad + "\" is outside the data directory");
  }
  reports.clear();
  EXPECT_FALSE(KvResolveScenePath(&scene, nullptr, path, "here"));
  EXPECT_EQ(reports.size(), 1u);

  EXPECT_TRUE(KvSetSceneDataRoot(&scene, nullptr));
  EXPECT_EQ(KvGetSceneDataRoot(&scene), nullptr);
}

TEST(ScenePath, SaversWriteBelowTheRoot) {
  KvScene scene(1024);
  const char *tmp = std::getenv("DUZOZARUVIDEV");
  ASSERT_TRUE(KvSetSceneDataRoot(&scene, tmp ? tmp : "/tmp"));
  std::string root = KvGetSceneDataRoot(&scene);
  scene.SetErrorHandler(Record);
  reports.clear();

  long plain = scene.NewImager("saver", KvArgList());
  long named = scene.NewImager("saver", List({"file", "out/x.kvt"}));
  long refused = scene.NewImager("saver", List({"file", "../x.kvt"}));
  long tga = scene.NewImager("tga-saver", List({"depth", 1L, "/tmp/z.tga"}));
  auto file = [&](long h) {
    return std::string(static_cast<KvSaverImager *>(scene.GetImager(h))->file);
  };
  EXPECT_EQ(file(plain), root + "/image.txt");
  EXPECT_EQ(file(named), root + "/out/x.kvt");
  // A refused name leaves the default, itself below the root.
  EXPECT_EQ(file(refused), root + "/image.txt");
  KvTGAImager *t = static_cast<KvTGAImager *>(scene.GetImager(tga));
  EXPECT_EQ(std::string(t->file), root + "/image.tga");
  EXPECT_EQ(std::string(t->depthFile), root + "/image_z.tga");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[0].find("\"../x.kvt\" is outside"), std::string::npos);
  EXPECT_NE(reports[1].find("\"/tmp/z.tga\" is outside"), std::string::npos);

  // Unconfined scenes keep the names as given.
  KvScene open(1024);
  long h = open.NewImager("saver", List({"file", "/abs/x.kvt"}));
  EXPECT_STREQ(static_cast<KvSaverImager *>(open.GetImager(h))->file, "/abs/x.kvt");
}
