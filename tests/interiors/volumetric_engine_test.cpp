// The "volumetric-engine" interface (a swap file without a name, freed at
// scene end and however the process ends; memory limit, replacement) and the
// volumetric engine's block layout, look-ups, border copies and paging.
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>

#include "interiors/volumetric_engine.h"
#include "interiors/volumetric_engine_interface.h"
#include "interiors_fixture.h"

using namespace interiortest;

namespace {

KvVolumetricEngineInterface *VE(KvScene &scene) {
  return static_cast<KvVolumetricEngineInterface *>(scene.GetInterface(2L));
}

bool IsSwapName(const std::string &name) {
  return name.size() == 13 && name.compare(0, 7, "tmp_ve_") == 0;
}

std::string BaseName(const std::string &path) { return path.substr(path.rfind('/') + 1); }

// The swap file made under `name`, reached through the descriptor that
// holds it ("/proc/self/fd/<n>"), since its name is gone; empty when no
// descriptor of this process holds it.
std::string SwapPath(const std::string &name) {
  std::string wanted = "/" + BaseName(name) + " (deleted)";
  std::string found;
  DIR *d = opendir("/proc/self/fd");
  while (dirent *e = (d && found.empty()) ? readdir(d) : nullptr) {
    std::string link = std::string("/proc/self/fd/") + e->d_name;
    char target[4096];
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && size_t(n) >= wanted.size() &&
        std::string(target, size_t(n)).compare(size_t(n) - wanted.size(), wanted.size(), wanted) ==
            0)
      found = link;
  }
  if (d)
    closedir(d);
  return found;
}
std::string SwapPath(const KvVolumetricEngineInterface *ve) { return SwapPath(ve->name); }

// The swap file's name is gone as soon as the scene is made; its descriptor
// lives as long as the scene.
TEST(VolumetricEngineInterface, SwapFileLivesAsLongAsTheSceneWithoutAName) {
  ScratchDir dir;
  EnvOverride tmp("DUZOZARUVIDEV", dir.path.c_str());
  EnvOverride memory("VADODURIV_VE_MEMORY", nullptr);
  std::string name;
  {
    KvScene scene(1024);
    EXPECT_TRUE(dir.Files().empty());
    KvVolumetricEngineInterface *ve = VE(scene);
    name = ve->name;
    EXPECT_EQ(name.substr(0, dir.path.size() + 1), dir.path + "/");
    EXPECT_TRUE(IsSwapName(BaseName(name))) << name;
    ASSERT_NE(SwapPath(ve), "");
    EXPECT_EQ(FileSize(SwapPath(ve)), 0);
    EXPECT_STREQ(ve->GetName(), "volumetric-engine");
    EXPECT_EQ(ve->limit, 33554432);
    EXPECT_EQ(ve->used, 0);
    EXPECT_EQ(KvVolumetricEngineInterfaceIndex, 2);
    // A paged block leaves no name either.
    KvVolumetricEngine engine(&scene, KvVector3(0, 0, 0), KvVector3(1, 1, 1), 0.1);
    engine.Set(KvVector3(0.5, 0.5, 0.5), KvVector3(1, 1, 1));
    EXPECT_EQ(FileSize(SwapPath(ve)), 102400);
    EXPECT_TRUE(dir.Files().empty());
  }
  EXPECT_EQ(SwapPath(name), "");
  EXPECT_TRUE(dir.Files().empty());
}

// A process killed while its scene pages blocks leaves nothing behind.
TEST(VolumetricEngineInterface, KilledProcessLeavesNoSwapFile) {
  ScratchDir dir;
  EnvOverride tmp("DUZOZARUVIDEV", dir.path.c_str());
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    KvScene *scene = new KvScene(1024);
    KvVolumetricEngine engine(scene, KvVector3(0, 0, 0), KvVector3(1, 1, 1), 0.1);
    engine.Set(KvVector3(0.5, 0.5, 0.5), KvVector3(1, 1, 1));
    raise(SIGKILL);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  EXPECT_TRUE(dir.Files().empty());
}

TEST(VolumetricEngineInterface, WorkingDirectoryWhenNoDirectoryIsGiven) {
  ScratchDir dir;
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  for (const char *value : {(const char *)nullptr, ""}) {
    EnvOverride tmp("DUZOZARUVIDEV", value);
    KvScene scene(1024);
    EXPECT_TRUE(IsSwapName(VE(scene)->name)) << VE(scene)->name;
    // Made in the working directory, and reachable only by its descriptor.
    std::string through = SwapPath(VE(scene));
    ASSERT_NE(through, "");
    char target[4096];
    ssize_t n = readlink(through.c_str(), target, sizeof target - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(target, size_t(n)).substr(0, dir.path.size() + 1), dir.path + "/");
    EXPECT_TRUE(dir.Files().empty());
  }
  EXPECT_EQ(chdir(previous), 0);
  EXPECT_TRUE(dir.Files().empty());
}

TEST(VolumetricEngineInterface, LongDirectoryNamesAreNotCut) {
  ScratchDir dir(std::string(230, 'd'));
  ASSERT_GT(dir.path.size(), 255u);
  EnvOverride tmp("DUZOZARUVIDEV", dir.path.c_str());
  {
    KvScene scene(1024);
    EXPECT_EQ(std::string(VE(scene)->name).substr(0, dir.path.size()), dir.path);
    EXPECT_NE(SwapPath(VE(scene)), "");
  }
  EXPECT_TRUE(dir.Files().empty());
}

TEST(VolumetricEngineInterface, MemoryLimitFromTheEnvironment) {
  struct Case {
    const char *value;
    long limit;
  } cases[] = {{"1024", 1048576},
               {"abc", 0},
               {"-5", 0},
               {"99999999999999999999", LONG_MAX},
               {nullptr, 33554432}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    EnvOverride memory("VADODURIV_VE_MEMORY", c.value);
    KvScene scene(1024);
    EXPECT_EQ(VE(scene)->limit, c.limit);
  }
}

TEST(VolumetricEngineInterface, CachingReplacesInterfaceTwoWithANewSwapFile) {
  ScratchDir dir;
  EnvOverride tmp("DUZOZARUVIDEV", dir.path.c_str());
  KvScene scene(1024);
  std::string old = VE(scene)->name;
  EXPECT_EQ(scene.NewInterface("volumetric-engine", List({"caching", 65536L})), 2);
  EXPECT_EQ(VE(scene)->limit, 67108864);
  // The old file is closed; the new one is open and was made in the same
  // directory under another name.
  EXPECT_EQ(SwapPath(old), "");
  EXPECT_NE(SwapPath(VE(scene)), "");
  EXPECT_NE(std::string(VE(scene)->name), old);
  EXPECT_EQ(std::string(VE(scene)->name).substr(0, dir.path.size()), dir.path);
  EXPECT_TRUE(dir.Files().empty());
  EXPECT_EQ(scene.GetInterfaceCount(), 3);
}

TEST(VolumetricEngineInterface, FatalExitLeavesNoSwapFile) {
  ScratchDir dir;
  EnvOverride tmp("DUZOZARUVIDEV", dir.path.c_str());
  EXPECT_EXIT(
      {
        KvScene *scene = new KvScene(1024);
        KvVolumetricEngine engine(scene, KvVector3(0, 0, 0), KvVector3(1, 1, 1), 0.1);
        engine.Set(KvVector3(0.5, 0.5, 0.5), KvVector3(1, 1, 1));
        scene->NewInterior("no-such-medium", KvArgList());
      },
      testing::ExitedWithCode(1), "KvScene::NewInterior\\(\\)");
  EXPECT_TRUE(dir.Files().empty());
}

TEST(VolumetricEngineInterface, UnusableDirectoryIsAFault) {
  EnvOverride tmp("DUZOZARUVIDEV", "/nonexistent-vadoduriv-dir");
  EXPECT_EXIT({ KvScene scene(1024); }, testing::ExitedWithCode(1),
              "KvFileIOBStream\nerror opening /nonexistent-vadoduriv-dir/tmp_ve_XXXXXX");
}

class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : tmp("DUZOZARUVIDEV", dir.path.c_str()), scene(1024), ve(VE(scene)) {}
  ScratchDir dir;
  EnvOverride tmp;
  KvScene scene;
  KvVolumetricEngineInterface *ve;
};

TEST_F(EngineTest, BlockLayout) {
  struct Case {
    KvVector3 max;
    double step;
    long nx, ny, nz;
  } cases[] = {{KvVector3(14, 14, 14), 1.0, 1, 1, 1},
               {KvVector3(14.5, 1, 29), 1.0, 2, 1, 3},
               {KvVector3(1, 1, 1), 0.01, 8, 8, 8}};
  for (const Case &c : cases) {
    KvVolumetricEngine e(&scene, KvVector3(0, 0, 0), c.max, c.step);
    EXPECT_EQ(e.nx, c.nx);
    EXPECT_EQ(e.ny, c.ny);
    EXPECT_EQ(e.nz, c.nz);
    EXPECT_DOUBLE_EQ(e.blockSize.x, c.max.x / c.nx);
    EXPECT_LE(e.blockSize.x / 14.0, c.step);
  }
  // A flat box or a step that is not positive caches nothing.
  for (double step : {1.0, 0.0, -1.0}) {
    KvVector3 top = step == 1.0 ? KvVector3(14, 0, 14) : KvVector3(14, 14, 14);
    KvVolumetricEngine e(&scene, KvVector3(0, 0, 0), top, step);
    KvVector3 r(9, 9, 9);
    e.Set(KvVector3(1, 0, 1), KvVector3(1, 1, 1));
    EXPECT_FALSE(e.Get(KvVector3(1, 0, 1), r));
    EXPECT_EQ(r, KvVector3(9, 9, 9));
    EXPECT_EQ(FileSize(SwapPath(ve)), 0);
  }
}

TEST_F(EngineTest, LookUpsWeighSamplesWithinOneStep) {
  KvVolumetricEngine e(&scene, KvVector3(0, 0, 0), KvVector3(14, 14, 14), 1.0);
  KvVector3 r;
  // The minimum corner is block 0, cell 1 along each axis.
  e.Set(KvVector3(0, 0, 0), KvVector3(0.25, 0.5, 0.75));
  ASSERT_TRUE(e.Get(KvVector3(0, 0, 0), r));
  EXPECT_EQ(r, KvVector3(0.25, 0.5, 0.75));
  EXPECT_EQ(e.GetBlock(0, 0, 0)->present[1 + 16 + 256], 1);

  e.Set(KvVector3(0.5, 0.5, 0.5), KvVector3(1, 0, 0));
  e.Set(KvVector3(1.5, 0.5, 0.5), KvVector3(0, 1, 0));
  ASSERT_TRUE(e.Get(KvVector3(1.0, 0.5, 0.5), r));
  EXPECT_NEAR(r.x, 0.5, 1e-7);
  EXPECT_NEAR(r.y, 0.5, 1e-7);
  // An empty own cell misses, even with samples next to it.
  r = KvVector3(9, 9, 9);
  EXPECT_FALSE(e.Get(KvVector3(2.5, 0.5, 0.5), r));
  EXPECT_EQ(r, KvVector3(9, 9, 9));
  // Samples farther than one step do not count.
  e.Set(KvVector3(5.01, 5.01, 5.01), KvVector3(1, 1, 1));
  EXPECT_FALSE(e.Get(KvVector3(5.99, 5.99, 5.99), r));
  EXPECT_EQ(r, KvVector3(9, 9, 9));
  // Outside the box: ignored and missed.
  for (KvVector3 p : {KvVector3(-0.01, 1, 1), KvVector3(14, 1, 1), KvVector3(1, 1, 1e30)}) {
    e.Set(p, KvVector3(1, 1, 1));
    EXPECT_FALSE(e.Get(p, r));
  }
}

TEST_F(EngineTest, EdgeSamplesAreSeenFromTheNeighbouringBlock) {
  KvVolumetricEngine e(&scene, KvVector3(0, 0, 0), KvVector3(28, 14, 14), 1.0);
  ASSERT_EQ(e.nx, 2);
  e.Set(KvVector3(13.5, 0.5, 0.5), KvVector3(1, 0, 0));  // block 0, cell 14
  e.Set(KvVector3(14.5, 0.5, 0.5), KvVector3(0, 1, 0));  // block 1, cell 1
  KvVector3 r;
  ASSERT_TRUE(e.Get(KvVector3(14.0, 0.5, 0.5), r));
  EXPECT_NEAR(r.x, 0.5, 1e-7);
  EXPECT_NEAR(r.y, 0.5, 1e-7);
  ASSERT_TRUE(e.Get(KvVector3(13.9, 0.5, 0.5), r));
  EXPECT_GT(r.y, 0.3);
  EXPECT_EQ(e.GetBlock(1, 0, 0)->present[0 + 16 + 256], 1);
  EXPECT_EQ(e.GetBlock(0, 0, 0)->present[15 + 16 + 256], 1);
}

TEST_F(EngineTest, EvictedBlocksComeBackFromTheSwapFile) {
  ve->SetLimitKiB(0);
  KvVolumetricEngine e(&scene, KvVector3(0, 0, 0), KvVector3(28, 14, 14), 1.0);
  e.Set(KvVector3(0.5, 0.5, 0.5), KvVector3(0.25, 0.5, 1));
  e.Set(KvVector3(20.5, 0.5, 0.5), KvVector3(1, 1, 1));
  EXPECT_EQ(ve->used, VE_RecordSize);
  EXPECT_EQ(e.GetBlock(0, 0, 0)->cache, nullptr);
  EXPECT_EQ(e.GetBlock(0, 0, 0)->present, nullptr);
  EXPECT_EQ(FileSize(SwapPath(ve)), 2 * 102400);

  // The record: presence bytes, positions and values as 32-bit floats.
  FILE *f = std::fopen(SwapPath(ve).c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<unsigned char> record(102400);
  ASSERT_EQ(std::fread(record.data(), 1, record.size(), f), record.size());
  std::fclose(f);
  long cell = 1 + 16 + 256;
  EXPECT_EQ(record[cell], 1);
  float position[3], value[3];
  std::memcpy(position, &record[4096 + 12 * cell], 12);
  std::memcpy(value, &record[53248 + 12 * cell], 12);
  EXPECT_EQ(position[0], 0.5f);
  EXPECT_EQ(value[2], 1.0f);

  KvVector3 r;
  ASSERT_TRUE(e.Get(KvVector3(0.5, 0.5, 0.5), r));
  EXPECT_EQ(r, KvVector3(0.25, 0.5, 1));
  EXPECT_EQ(e.GetBlock(1, 0, 0)->cache, nullptr);
  EXPECT_EQ(FileSize(SwapPath(ve)), 2 * 102400);
}

// A child made by fork pages blocks through a swap file of its own: what it
// writes and reads leaves the parent's records and reads as they were.
TEST_F(EngineTest, ForkedChildPagesThroughASwapFileOfItsOwn) {
  ve->SetLimitKiB(0);
  KvVolumetricEngine e(&scene, KvVector3(0, 0, 0), KvVector3(28, 14, 14), 1.0);
  e.Set(KvVector3(0.5, 0.5, 0.5), KvVector3(0.25, 0.5, 1));
  e.Set(KvVector3(20.5, 0.5, 0.5), KvVector3(1, 1, 1));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Reads the parent's records, then overwrites both and reads them back.
    KvVector3 r;
    bool right = e.Get(KvVector3(0.5, 0.5, 0.5), r) && r == KvVector3(0.25, 0.5, 1);
    e.Set(KvVector3(0.5, 0.5, 0.5), KvVector3(7, 7, 7));
    e.Set(KvVector3(20.5, 0.5, 0.5), KvVector3(8, 8, 8));
    right = right && e.Get(KvVector3(0.5, 0.5, 0.5), r) && r == KvVector3(7, 7, 7);
    _exit(right ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  KvVector3 r;
  ASSERT_TRUE(e.Get(KvVector3(0.5, 0.5, 0.5), r));
  EXPECT_EQ(r, KvVector3(0.25, 0.5, 1));
  ASSERT_TRUE(e.Get(KvVector3(20.5, 0.5, 0.5), r));
  EXPECT_EQ(r, KvVector3(1, 1, 1));
  EXPECT_EQ(FileSize(SwapPath(ve)), 2 * 102400);
}

TEST_F(EngineTest, TenBlocksFitInAMegabyte) {
  ve->SetLimitKiB(1024);
  KvVolumetricEngine e(&scene, KvVector3(0, 0, 0), KvVector3(14 * 12, 14, 14), 1.0);
  KvVector3 r;
  auto touch = [&](long b) { e.Get(KvVector3(14.0 * b + 1, 1, 1), r); };
  for (long b = 0; b < 10; b++)
    touch(b);
  EXPECT_EQ(ve->used, 10 * VE_RecordSize);
  EXPECT_NE(e.GetBlock(0, 0, 0)->cache, nullptr);
  touch(10);
  EXPECT_EQ(ve->used, 10 * VE_RecordSize);
  EXPECT_EQ(e.GetBlock(0, 0, 0)->cache, nullptr);
  // Opening block 1 again makes block 2 the least recently opened.
  touch(1);
  touch(11);
  EXPECT_NE(e.GetBlock(1, 0, 0)->cache, nullptr);
  EXPECT_EQ(e.GetBlock(2, 0, 0)->cache, nullptr);
  EXPECT_EQ(ve->head, e.GetBlock(11, 0, 0)->cache);
  EXPECT_EQ(ve->tail, e.GetBlock(3, 0, 0)->cache);
  EXPECT_EQ(FileSize(SwapPath(ve)), 12 * 102400);
}

TEST_F(EngineTest, AnEngineThatGoesAwayGivesBackItsBlocks) {
  {
    KvVolumetricEngine e(&scene, KvVector3(0, 0, 0), KvVector3(42, 14, 14), 1.0);
    for (double x : {1.0, 15.0, 29.0})
      e.Set(KvVector3(x, 1, 1), KvVector3(1, 1, 1));
    EXPECT_EQ(ve->used, 3 * VE_RecordSize);
  }
  EXPECT_EQ(ve->used, 0);
  EXPECT_EQ(ve->head, nullptr);
  EXPECT_EQ(ve->tail, nullptr);
}

TEST_F(EngineTest, EnginesMoveToAReplacingInterface) {
  KvVolumetricEngine e(&scene, KvVector3(0, 0, 0), KvVector3(28, 14, 14), 1.0);
  e.Set(KvVector3(1, 1, 1), KvVector3(1, 1, 1));
  e.Set(KvVector3(20, 1, 1), KvVector3(1, 1, 1));
  scene.NewInterface("volumetric-engine", List({"caching", 1L}));
  KvVolumetricEngineInterface *now = VE(scene);
  // The samples went with the old swap file; the engine goes on caching.
  KvVector3 r;
  EXPECT_FALSE(e.Get(KvVector3(1, 1, 1), r));
  e.Set(KvVector3(20, 1, 1), KvVector3(0, 1, 0));
  ASSERT_TRUE(e.Get(KvVector3(20, 1, 1), r));
  EXPECT_EQ(r, KvVector3(0, 1, 0));
  EXPECT_EQ(e.GetBlock(0, 0, 0)->owner, now);
  EXPECT_EQ(now->used, VE_RecordSize);
  EXPECT_EQ(FileSize(SwapPath(now)), 2 * 102400);
}

}  // namespace
