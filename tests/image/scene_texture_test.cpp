// Scene textures from KVT and TGA files: search path, temporary copies and
// their removal.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "foundation/error.h"

#include "foundation/resource.h"
#include "image/scene_texture.h"
#include "image/texture.h"
#include "image/tga.h"
#include "image_test_util.h"
#include "scene/scene.h"

namespace {

// Names in a directory that start with `prefix`.
std::vector<std::string> Listing(const std::string &dir, const std::string &prefix) {
  std::vector<std::string> out;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (std::string(e->d_name).rfind(prefix, 0) == 0)
        out.push_back(e->d_name);
    closedir(d);
  }
  return out;
}

// A private temporary directory for the scene's copies, set for the test.
struct TempDir {
  std::string path;
  std::string saved;
  bool had;
  explicit TempDir(const std::string &stem) : path(ScratchName(stem)) {
    mkdir(path.c_str(), 0700);
    const char *old = std::getenv("DUZOZARUVIDEV");
    had = old != nullptr;
    if (had)
      saved = old;
    setenv("DUZOZARUVIDEV", path.c_str(), 1);
  }
  ~TempDir() {
    for (const std::string &n : Listing(path, ""))
      unlink((path + "/" + n).c_str());
    rmdir(path.c_str());
    if (had)
      setenv("DUZOZARUVIDEV", saved.c_str(), 1);
    else
      unsetenv("DUZOZARUVIDEV");
  }
};

void WriteKvt(const std::string &name, long w, long h) {
  KvTextureServer server(256);
  KvTexture t(&server, name.c_str(), "w");
  t.SetFormat(w, h, 1, 1, 1);
  for (long y = 0; y < h; y++)
    for (long x = 0; x < w; x++) {
      t.SetCPixel(x, y, {x / 128.0, y / 128.0, 0.25});
      t.SetAPixel(x, y, x * 0.01);
      t.SetZPixel(x, y, y + 0.5);
    }
}

struct OnePixel : KvTGASaver {
  unsigned char HasCChannel() const override { return 1; }
  unsigned char HasAChannel() const override { return 1; }
  unsigned short GetWidth() const override { return 2; }
  unsigned short GetHeight() const override { return 1; }
  void GetCPixel(long x, long, unsigned char &r, unsigned char &g,
                 unsigned char &b) const override {
    r = 255, g = 128, b = static_cast<unsigned char>(x);
  }
  void GetAPixel(long, long, unsigned char &a) const override { a = 64; }
};

}  // namespace

TEST(SceneTexture, KvtCopyKeepsSizeAndValuesAndIsRemoved) {
  TempDir tmp("scene_tex_tmp");
  ScratchFile src("scene_src.kvt");
  WriteKvt(src, 120, 80);
  {
    KvScene scene(1024);
    ASSERT_EQ(scene.NewTexture(src.c_str()), 0);
    // The copy has no name: nothing else can reach or remove it.
    EXPECT_TRUE(Listing(tmp.path, "tmp_").empty());
    KvTexture *t = scene.GetTexture(0);
    EXPECT_EQ(t->width, 120);
    EXPECT_EQ(t->height, 80);
    KvVector3 c;
    double a, z;
    t->GetCPixel(119, 79, c);
    t->GetAPixel(50, 3, a);
    t->GetZPixel(50, 3, z);
    EXPECT_NEAR(c.x, 119 / 128.0, 0.004);
    EXPECT_NEAR(c.y, 79 / 128.0, 0.004);
    EXPECT_EQ(a, double(float(0.5)));
    EXPECT_EQ(z, 3.5);
    ASSERT_EQ(scene.NewTexture(src.c_str()), 1);
    EXPECT_TRUE(Listing(tmp.path, "tmp_").empty());
  }
  EXPECT_TRUE(Listing(tmp.path, "tmp_").empty());
}

// The copy belongs to the process that made it: a child made by fork that
// ends, drops its copy of the scene or ends by a fault, each after reading
// the texture, leaves the parent's texture whole, and nothing is left.
TEST(SceneTexture, ForkedChildLeavesTheParentsCopyAlone) {
  TempDir tmp("scene_fork_tmp");
  ScratchFile src("scene_fork.kvt");
  WriteKvt(src, 64, 64);
  auto *scene = new KvScene(1024);
  ASSERT_EQ(scene->NewTexture(src.c_str()), 0);
  KvTexture *t = scene->GetTexture(0);
  // No block stays in memory: every read goes to the file.
  scene->GetTextureServer()->budget = 0;
  auto readsRight = [&] {
    for (long y = 0; y < 64; y += 21)
      for (long x = 0; x < 64; x += 21) {
        KvVector3 c;
        double z;
        t->GetCPixel(x, y, c);
        t->GetZPixel(x, y, z);
        if (std::fabs(c.x - x / 128.0) > 0.004 || std::fabs(c.y - y / 128.0) > 0.004 ||
            z != y + 0.5)
          return false;
      }
    return true;
  };
  enum Ending { kEnds, kDropsScene, kFaults };
  for (Ending ending : {kEnds, kDropsScene, kFaults}) {
    SCOPED_TRACE(ending);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      bool right = readsRight();
      if (ending == kDropsScene)
        delete scene;
      if (ending == kFaults)
        KvReportError("a fault in the child", "ForkedChild", 1);
      std::exit(right ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), ending == kFaults ? 1 : 0);
    EXPECT_TRUE(readsRight());
    EXPECT_TRUE(Listing(tmp.path, "tmp_").empty());
  }
  delete scene;
  EXPECT_TRUE(Listing(tmp.path, "tmp_").empty());
}

TEST(SceneTexture, TgaByExtensionAndSearchPath) {
  TempDir tmp("scene_tga_tmp");
  std::string a = ScratchName("search_a"), b = ScratchName("search_b");
  mkdir(a.c_str(), 0700);
  mkdir(b.c_str(), 0700);
  OnePixel saver;
  for (const char *n : {"pic.tga", "pic.TGA", "pic.Tga"})
    ASSERT_EQ(KvSaveTGA((b + "/" + n).c_str(), &saver), 1);
  WriteKvt(b + "/plain", 3, 3);
  {
    KvScene scene(1024);  // finds "noise.dat" in the data directory
    setenv("ZADERIZAZEZUD", (";" + a + ";;" + b).c_str(), 1);
    for (const char *n : {"pic.tga", "pic.TGA"}) {
      KvTexture *t = scene.GetTexture(scene.NewTexture(n));
      KvVector3 c;
      t->GetCPixel(0, 0, c);
      // The TGA header reader announces no alpha, so none is kept.
      EXPECT_EQ(t->alphaFlag, 0);
      EXPECT_EQ(t->depthFlag, 0);
      EXPECT_NEAR(c.x, 0.99609375, 0.004);
      EXPECT_NEAR(c.y, 0.5, 0.002);
      EXPECT_NEAR(c.z, 0.0, 0.004);
    }
    EXPECT_EQ(scene.GetTexture(scene.NewTexture("plain"))->width, 3);
    EXPECT_EXIT(scene.NewTexture("pic.Tga"), testing::ExitedWithCode(1),
                "KvScene::NewTexture\\(\\)\nunknown texture format \".*pic.Tga\"");
    EXPECT_EXIT(scene.NewTexture("absent.kvt"), testing::ExitedWithCode(1),
                "KvScene::NewTexture\\(\\)\nunable to open \"absent.kvt\"");
    unsetenv("ZADERIZAZEZUD");
    EXPECT_EXIT(scene.NewTexture("pic.tga"), testing::ExitedWithCode(1), "unable to open");
  }
  // The failed loads in the child processes removed their copies too.
  EXPECT_TRUE(Listing(tmp.path, "tmp_").empty());
  setenv("ZADERIZAZEZUD", VADODURIV_TEST_DATA_DIR, 1);
  for (const std::string &d : {a, b}) {
    for (const std::string &n : Listing(d, ""))
      unlink((d + "/" + n).c_str());
    rmdir(d.c_str());
  }
}

TEST(SceneTexture, DamagedSourceLeavesNoTemporaryFile) {
  TempDir tmp("scene_bad_tmp");
  ScratchFile src("scene_bad.kvt");
  WriteKvt(src, 60, 60);
  auto bytes = ReadBytes(src);
  bytes.resize(bytes.size() / 2);
  WriteBytes(src, bytes);
  KvScene scene(1024);
  EXPECT_EXIT(scene.NewTexture(src.c_str()), testing::ExitedWithCode(1), "error reading");
  EXPECT_TRUE(Listing(tmp.path, "tmp_").empty());
}

TEST(SceneTexture, HandlerWritesNothingBackOnTheWayOut) {
  ScratchFile f("scene_rh.kvt");
  KvTextureServer server(64);
  auto *t = new KvTexture(&server, f.c_str(), "w");
  t->SetFormat(10, 10, 0, 1, 0);
  t->SetAPixel(1, 1, 0.5);  // a dirty block
  unlink(f.c_str());        // writing it back now could only fail
  auto *rh = new KvTextureRH(t, -1);
  KvFreeResources();  // the fatal clean-up path
  EXPECT_EQ(server.used, 0);
  (void)rh;
}
