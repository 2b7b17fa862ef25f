// Confinement of a scene's file names to its data root, and the elements
// that open files honouring it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "foundation/arg_list.h"
#include "gi/rad_tree.h"
#include "image/kvt.h"
#include "image/tga.h"
#include "image/saver.h"
#include "image/tga_saver.h"
#include "scene/scene.h"
#include "scene/scene_path.h"

namespace {

std::vector<std::string> reports;

void Record(const KvError &e) {
  reports.push_back(std::string(e.GetLocation()) + ": " + e.GetString());
}

// The file a resolved path names: a confined scene resolves through the
// descriptor of a directory ("/proc/self/fd/<n>/..."), made real here.
std::string Where(const std::string &path) {
  const std::string fds = "/proc/self/fd/";
  if (path.compare(0, fds.size(), fds) != 0)
    return path;
  size_t end = path.find('/', fds.size());
  char *real = realpath(path.substr(0, end).c_str(), nullptr);
  std::string dir = real ? real : "?";
  std::free(real);
  return dir + (end == std::string::npos ? "" : path.substr(end));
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
  // Names below directories that do not exist resolve, and fail to open.
  for (const char *ok : {"a.kvt", "sub/b.tga", "./c", "..d/e..", "x/.../y"}) {
    reports.clear();
    EXPECT_TRUE(KvResolveScenePath(&scene, ok, path, "here")) << ok;
    EXPECT_EQ(path.compare(0, 14, "/proc/self/fd/"), 0) << path;
    EXPECT_EQ(Where(path), root + "/" + (ok[0] == '.' && ok[1] == '/' ? ok + 2 : ok)) << ok;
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
  EXPECT_EQ(Where(file(plain)), root + "/image.txt");
  EXPECT_EQ(Where(file(named)), root + "/out/x.kvt");
  // A refused name leaves the default, itself below the root.
  EXPECT_EQ(Where(file(refused)), root + "/image.txt");
  KvTGAImager *t = static_cast<KvTGAImager *>(scene.GetImager(tga));
  EXPECT_EQ(Where(t->file), root + "/image.tga");
  EXPECT_EQ(Where(t->depthFile), root + "/image_z.tga");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[0].find("\"../x.kvt\" is outside"), std::string::npos);
  EXPECT_NE(reports[1].find("\"/tmp/z.tga\" is outside"), std::string::npos);

  // Unconfined scenes keep the names as given.
  KvScene open(1024);
  long h = open.NewImager("saver", List({"file", "/abs/x.kvt"}));
  EXPECT_STREQ(static_cast<KvSaverImager *>(open.GetImager(h))->file, "/abs/x.kvt");
}

// Links in the data directory: followed while they stay inside, refused
// where they lead out (as the last part or on the way), and an output is
// never made through an existing link.
TEST(ScenePath, LinksLeadingOutAreRefused) {
  const char *tmp = std::getenv("DUZOZARUVIDEV");
  std::string pattern = std::string(tmp ? tmp : "/tmp") + "/links_XXXXXX";
  ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
  char *real = realpath(pattern.c_str(), nullptr);
  std::string top = real;
  std::free(real);
  std::string data = top + "/data";
  ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((data + "/sub").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((top + "/away").c_str(), 0700), 0);
  for (std::string f : {top + "/secret.tga", data + "/sub/in.tga"})
    close(open(f.c_str(), O_WRONLY | O_CREAT, 0600));
  struct Link {
    const char *name, *target;
  } links[] = {{"out.tga", "../secret.tga"},    {"abs.tga", "/etc/passwd"},
               {"outdir", "../away"},           {"loop", "loop"},
               {"in.tga", "sub/in.tga"},        {"indir", "sub"},
               {"sub/up.tga", "../sub/in.tga"}, {"rootabs", ""}};
  for (const Link &l : links) {
    std::string target = *l.target ? l.target : data + "/sub";
    ASSERT_EQ(symlink(target.c_str(), (data + "/" + l.name).c_str()), 0) << l.name;
  }

  KvScene scene(1024);
  ASSERT_TRUE(KvSetSceneDataRoot(&scene, data.c_str()));
  scene.SetErrorHandler(Record);
  std::string path;
  for (const char *bad : {"out.tga", "abs.tga", "outdir/x.tga", "outdir", "loop", "loop/x"}) {
    reports.clear();
    EXPECT_FALSE(KvResolveScenePath(&scene, bad, path, "here")) << bad;
    ASSERT_EQ(reports.size(), 1u) << bad;
    EXPECT_EQ(reports[0],
              std::string("here: file name \"") + bad + "\" is outside the data directory");
  }
  struct Inside {
    const char *name, *file;
  } inside[] = {{"in.tga", "sub/in.tga"},
                {"indir/in.tga", "sub/in.tga"},
                {"sub/up.tga", "sub/in.tga"},
                {"rootabs/in.tga", "sub/in.tga"},
                {"indir/new.tga", "sub/new.tga"}};
  for (const Inside &c : inside) {
    reports.clear();
    EXPECT_TRUE(KvResolveScenePath(&scene, c.name, path, "here")) << c.name;
    EXPECT_EQ(Where(path), data + "/" + c.file) << c.name;
    EXPECT_TRUE(reports.empty()) << c.name;
  }
  // Outputs: a link as the last part is refused, also one that stays
  // inside; links on the way are followed as for inputs.
  reports.clear();
  EXPECT_FALSE(KvResolveScenePath(&scene, "in.tga", path, "here", true));
  EXPECT_FALSE(KvResolveScenePath(&scene, "out.tga", path, "here", true));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], "here: file name \"in.tga\" is a link");
  EXPECT_TRUE(KvResolveScenePath(&scene, "indir/new.tga", path, "here", true));
  EXPECT_EQ(Where(path), data + "/sub/new.tga");

  // A saver asked for a linked output keeps its default; a texture read
  // through a link out of the directory is refused.
  reports.clear();
  long h = scene.NewImager("tga-saver", List({"file", "out.tga"}));
  EXPECT_EQ(Where(static_cast<KvTGAImager *>(scene.GetImager(h))->file), data + "/image.tga");
  EXPECT_EQ(scene.NewTexture("out.tga"), -1);
  EXPECT_EQ(reports.size(), 2u);
  std::system(("rm -rf '" + top + "'").c_str());
}

// An output name checked while it was free, then made a link out of the
// data directory before the file is written: every writer refuses to
// follow it, and the file outside stays as it was.
TEST(ScenePathDeathTest, OutputsAreNotMadeThroughALinkPlantedAfterTheCheck) {
  const char *tmp = std::getenv("DUZOZARUVIDEV");
  std::string pattern = std::string(tmp ? tmp : "/tmp") + "/late_XXXXXX";
  ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
  std::string top = pattern, data = top + "/data", secret = top + "/secret";
  ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
  close(open(secret.c_str(), O_WRONLY | O_CREAT, 0600));

  KvScene scene(1024);
  ASSERT_TRUE(KvSetSceneDataRoot(&scene, data.c_str()));
  struct TgaSaver : KvTGASaver {
    unsigned char HasCChannel() const override { return 1; }
    unsigned char HasAChannel() const override { return 0; }
    unsigned short GetWidth() const override { return 2; }
    unsigned short GetHeight() const override { return 2; }
  } tga;
  KvRadTree tree(KvVector3(-1, -1, -1), KvVector3(1, 1, 1), 4);
  KvTextureFile kvt;
  struct Writer {
    const char *name;
    std::function<bool(const char *)> write;
  } writers[] = {
      {"a.tga", [&](const char *p) { return KvSaveTGA(p, &tga) != 0; }},
      {"b.kvt", [&](const char *p) { return kvt.Create(p, 2, 2, 1, 1, 1); }},
      {"c.kvt",
       [&](const char *p) {
         return KvSaveTextureHeader(p, 2, 2, 1, 0, 0, 0, nullptr, 0, nullptr);
       }},
      {"d.rad", [&](const char *p) { return tree.Save(p) != 0; }},
  };
  for (const Writer &w : writers) {
    std::string path;
    ASSERT_TRUE(KvResolveScenePath(&scene, w.name, path, "here", true)) << w.name;
    ASSERT_EQ(symlink("../secret", (data + "/" + w.name).c_str()), 0) << w.name;
    // The image writers end the process on a file they cannot open.
    EXPECT_EXIT(std::exit(w.write(path.c_str()) ? 0 : 1), testing::ExitedWithCode(1), "") << w.name;
    struct stat st;
    ASSERT_EQ(stat(secret.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0) << w.name;
  }
  // A name used as given (no data root) still writes through a link.
  std::string linked = data + "/a.tga";
  EXPECT_EQ(KvOutputOpenFlags(linked.c_str()), 0);
  EXPECT_EQ(KvSaveTGA(linked.c_str(), &tga), 1);
  struct stat st;
  ASSERT_EQ(stat(secret.c_str(), &st), 0);
  EXPECT_GT(st.st_size, 0);
  std::system(("rm -rf '" + top + "'").c_str());
}
