// A tool that cannot write its output whole (a write past the file size
// limit, no memory left, an input that fails half way) ends with status 1
// and its message, and leaves no output file that looks whole: neither a
// new one nor the earlier file it had cut.
#include <csignal>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "image/kvt.h"
#include "tool_test_util.h"

namespace {

// RunTool under a file size limit and an address space limit (0: none),
// SIGXFSZ ignored so that a write past the limit fails instead of killing.
ToolRun RunLimited(const std::string &tool, const std::vector<std::string> &args, long fileBytes,
                   long memoryBytes) {
  std::string path = std::string(VADODURIV_TOOLS_DIR) + "/" + tool;
  std::string errName = Scratch("limited_stderr");
  std::vector<char *> argv = ToolArgv(path, args);
  ToolRun r;
  pid_t pid = fork();
  if (pid == 0) {
    int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int none = open("/dev/null", O_WRONLY);
    dup2(none, 1);
    dup2(err, 2);
    std::signal(SIGXFSZ, SIG_IGN);
    if (fileBytes > 0) {
      struct rlimit limit = {rlim_t(fileBytes), rlim_t(fileBytes)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (memoryBytes > 0) {
      struct rlimit limit = {rlim_t(memoryBytes), rlim_t(memoryBytes)};
      setrlimit(RLIMIT_AS, &limit);
    }
    execve(path.c_str(), argv.data(), environ);
    _exit(127);
  }
  int ws = 0;
  waitpid(pid, &ws, 0);
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  r.err = ReadText(errName);
  unlink(errName.c_str());
  return r;
}

struct Fixtures {
  std::string kvt = Scratch("fo_in.kvt"), tga = Scratch("fo_in.tga");
  Fixtures() {
    Image im = MakeImage(64, 64, 1, 1, 1);
    for (long i = 0; i < 64 * 64; i++)
      im.pixels[i] = {KvVector3(0.5, 0.25, i / 4096.0), 0.25, 1.0 + i % 7};
    SaveKvt(kvt, im);
    SaveTga(tga, 64, 64, std::vector<unsigned char>(3 * 64 * 64, 200), {});
  }
  ~Fixtures() {
    unlink(kvt.c_str());
    unlink(tga.c_str());
  }
};

// Each tool that writes, into a new output and over an earlier file (cut
// at the start): the output needs more than 8000 bytes, the limit.
TEST(FailedOutput, EveryToolPastTheFileSizeLimitLeavesNoOutput) {
  Fixtures in;
  struct Case {
    const char *tool, *output;
    std::vector<std::string> options;
    bool tgaInput;
  };
  const Case cases[] = {
      {"kvtfilter", "fo_out.kvt", {}, false},
      {"kvtsmooth", "fo_out.kvt", {}, false},
      {"kvtdof", "fo_out.kvt", {"-d1", "-r0.02"}, false},
      {"tgatokvt", "fo_out.kvt", {}, true},
      {"kvttotga", "fo_out.tga", {}, false},
  };
  for (const Case &c : cases) {
    for (bool earlier : {false, true}) {
      SCOPED_TRACE(std::string(c.tool) + (earlier ? " over an earlier file" : ""));
      std::string out = Scratch(c.output);
      if (earlier)
        WriteBytes(out, std::vector<unsigned char>(3000, 7));
      std::vector<std::string> args = {"-i" + (c.tgaInput ? in.tga : in.kvt), "-o" + out};
      args.insert(args.end(), c.options.begin(), c.options.end());
      ToolRun r = RunLimited(c.tool, args, 8000, 0);
      EXPECT_EQ(r.status, 1) << r.err;
      EXPECT_NE(r.err.find("error writing \"" + out + "\""), std::string::npos) << r.err;
      EXPECT_FALSE(Exists(out));
      unlink(out.c_str());
      // Without the limit the same run writes the file.
      ASSERT_EQ(RunLimited(c.tool, args, 0, 0).status, 0);
      EXPECT_TRUE(Exists(out));
      unlink(out.c_str());
    }
  }
}

// Mounts a tmpfs of `kib` KiB at `dir` in a mount namespace of this process
// alone (and a user namespace when it is not privileged); false where none
// can be made.
bool MountSmallFileSystem(const std::string &dir, int kib) {
  uid_t uid = getuid();
  gid_t gid = getgid();
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
      return false;
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
    std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
  }
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return false;
  mkdir(dir.c_str(), 0700);
  return mount("tmpfs", dir.c_str(), "tmpfs", 0, ("size=" + std::to_string(kib) + "k").c_str()) == 0;
}

// On a full small file system the outputs' headers are written (their zero
// pixels take no room) and their pixels are not: each tool fails at a
// later write, and its output goes.  Run in a child with a mount namespace
// of its own; skipped where none can be made.
TEST(FailedOutput, EveryToolOnAFullFileSystemLeavesNoOutput) {
  std::string kvt = Scratch("fo_full_in.kvt"), tga = Scratch("fo_full_in.tga");
  Image im = MakeImage(128, 128, 1, 1, 1);
  for (long i = 0; i < 128 * 128; i++)
    im.pixels[i] = {KvVector3(0.5, 0.25, i / 16384.0), 0.25, 1.0 + i % 7};
  SaveKvt(kvt, im);
  SaveTga(tga, 128, 128, std::vector<unsigned char>(3 * 128 * 128, 200), {});
  std::string dir = Scratch("fo_full");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!MountSmallFileSystem(dir, 16))
      _exit(77);
    int failed = 0;
    const std::vector<std::vector<std::string>> runs = {
        {"kvtfilter", "-i" + kvt, "-o" + dir + "/out.kvt"},
        {"kvtsmooth", "-i" + kvt, "-o" + dir + "/out.kvt"},
        {"kvtdof", "-i" + kvt, "-o" + dir + "/out.kvt", "-d1", "-r0.02"},
        {"tgatokvt", "-i" + tga, "-o" + dir + "/out.kvt"},
        {"kvttotga", "-i" + kvt, "-o" + dir + "/out.tga"},
    };
    for (const auto &run : runs) {
      std::string out = run[2].substr(2);
      ToolRun r = RunLimited(run[0], {run.begin() + 1, run.end()}, 0, 0);
      if (r.status != 1 || r.err.find("error writing \"" + out + "\"") == std::string::npos ||
          Exists(out)) {
        std::fprintf(stderr, "%s: status %d, %s left, %s\n", run[0].c_str(), r.status,
                     Exists(out) ? "output" : "nothing", r.err.c_str());
        failed++;
      }
      unlink(out.c_str());
    }
    umount(dir.c_str());
    rmdir(dir.c_str());
    _exit(failed);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  unlink(kvt.c_str());
  unlink(tga.c_str());
  rmdir(dir.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77)
    GTEST_SKIP() << "no file system of its own can be mounted here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "tools that left an output or did not fail";
}

// A TGA file cut short fails half way through the reading: the KVT file
// made at the start goes.
TEST(FailedOutput, TgaCutShortLeavesNoKvt) {
  std::string in = Scratch("fo_cut.tga"), out = Scratch("fo_cut.kvt");
  // Run-length coded, every pixel a raw packet of one, then cut in half.
  std::vector<unsigned char> b = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 64, 0, 24, 0x20};
  for (int i = 0; i < 64 * 64; i++)
    b.insert(b.end(), {0, static_cast<unsigned char>(i), 100, 200});
  b.resize(b.size() / 2);
  WriteBytes(in, b);
  ToolRun r = RunLimited("tgatokvt", {"-i" + in, "-o" + out}, 0, 0);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("error reading \"" + in + "\""), std::string::npos) << r.err;
  EXPECT_FALSE(Exists(out));
  unlink(in.c_str());
  unlink(out.c_str());
}

// kvtdof on 16384 x 16384 pixels (a file of zeros, which takes no room on
// disk) cannot have its 2 GiB of distances in 1 GiB of address space: the
// output it made at the start goes.  (The address space is not capped
// under AddressSanitizer, whose shadow alone is larger.)
TEST(FailedOutput, ToolOutOfMemoryLeavesNoOutput) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address space limit is the sanitizer's";
#else
  std::string in = Scratch("fo_huge.kvt"), out = Scratch("fo_huge_out.kvt");
  ASSERT_TRUE(KvSaveTextureHeader(in.c_str(), 16384, 16384, 1, 0, 1, 0, nullptr, 0, nullptr));
  ToolRun r = RunLimited("kvtdof", {"-i" + in, "-o" + out, "-d1", "-r0.01"}, 0, 1L << 30);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("not enough memory for \"" + in + "\""), std::string::npos) << r.err;
  EXPECT_FALSE(Exists(out));
  unlink(in.c_str());
  unlink(out.c_str());
#endif
}

}  // namespace
