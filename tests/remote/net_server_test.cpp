// The TCP scene server: the connection routine on a socket pair (replies,
// exit status and reports), and the vadodurivd program on a loopback port
// (children, concurrent clients, a mixed load, the child limit).
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

#include "foundation/file_stream.h"
#include "image/pipe.h"
#include "image/tga.h"
#include "net_helpers.h"
#include "remote/ascii_scene_proxy.h"
#include "remote/ascii_server.h"
#include "remote/binary_scene_proxy.h"
#include "remote/net_scene_proxy.h"
#include "remote/net_server.h"
#include "remote/scene_messages.h"
#include "tests/remote/memory_streams.h"
#include "tests/support/temp_files.h"

namespace {

using kvtest::Contents;

void WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// A 2 x 2 uncompressed 24-bit TGA image.
std::vector<uint8_t> SmallTGA() {
  std::vector<uint8_t> b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
  for (int i = 0; i < 4; ++i)
    b.insert(b.end(), {uint8_t(10 * i), 100, 200});
  return b;
}

// <tmp>/net_XXXXXX holding outside.tga, its data directory "data" with
// inside.tga and sub/deep.tga, and "temp" for a server's temporary files.
struct DataDirectory {
  std::string top, data, temp;
  DataDirectory() {
    const char *tmp = std::getenv("DUZOZARUVIDEV");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/net_XXXXXX";
    top = mkdtemp(&pattern[0]) ? pattern : std::string();
    data = top + "/data";
    mkdir(data.c_str(), 0700);
    mkdir((data + "/sub").c_str(), 0700);
    temp = top + "/temp";
    mkdir(temp.c_str(), 0700);
    WriteFile(top + "/outside.tga", SmallTGA());
    WriteFile(data + "/inside.tga", SmallTGA());
    WriteFile(data + "/sub/deep.tga", SmallTGA());
  }
  ~DataDirectory() { std::system(("rm -rf '" + top + "'").c_str()); }
  // The names in the temporary directory.
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> names;
    DIR *d = opendir(temp.c_str());
    while (dirent *e = d ? readdir(d) : nullptr)
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    if (d)
      closedir(d);
    return names;
  }
  // The files of the temporary directory that `pid` holds open after their
  // names were removed.
  std::vector<std::string> NamelessFilesOf(pid_t pid) const {
    std::vector<std::string> held;
    char *real = realpath(temp.c_str(), nullptr);
    std::string prefix = std::string(real ? real : temp.c_str()) + "/";
    std::free(real);
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR *d = opendir(fds.c_str());
    while (dirent *e = d ? readdir(d) : nullptr) {
      char target[4096];
      ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
      std::string link = n > 0 ? std::string(target, size_t(n)) : std::string();
      const std::string gone = " (deleted)";
      if (link.rfind(prefix, 0) == 0 && link.size() > gone.size() &&
          link.compare(link.size() - gone.size(), gone.size(), gone) == 0)
        held.push_back(link);
    }
    if (d)
      closedir(d);
    return held;
  }
};

// The binary messages of some proxy calls, with or without the closing End.
std::vector<uint8_t> Messages(const std::function<void(KvBinarySceneProxy &)> &calls,
                              bool end = true) {
  BytesOB out;
  std::vector<uint8_t> open;
  {
    KvBinarySceneProxy proxy(&out);
    calls(proxy);
    open = out.bytes;
  }
  return end ? out.bytes : open;
}

struct Served {
  int status = -1;
  std::vector<int32_t> replies;
  std::string log;
};

// The connection routine running in a child on one end of a socket pair:
// the child, the parent's end and the file the child's stderr goes to.
struct Connection {
  pid_t pid = -1;
  int fd = -1;
  std::string logPath;
};

Connection StartConnection(const std::string &root, const KvNetServerOptions &options) {
  Connection c;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
    return c;
  const char *tmp = std::getenv("DUZOZARUVIDEV");
  c.logPath = std::string(tmp ? tmp : "/tmp") + "/serve_XXXXXX";
  int logFd = mkstemp(&c.logPath[0]);
  std::fflush(nullptr);
  c.pid = fork();
  if (c.pid == 0) {
    close(fds[0]);
    dup2(logFd, 2);
    // The stops the tests send reach it even when the tests run with them
    // ignored.
    for (int stop : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
      signal(stop, SIG_DFL);
    KvNetLimitConnection(options.lifeSeconds);
    KvNetServeConnection(fds[1], root.c_str(), options);
    std::exit(0);
  }
  close(fds[1]);
  close(logFd);
  c.fd = fds[0];
  return c;
}

// The child's stderr, its file removed.
std::string TakeLog(const Connection &c) {
  std::string log = Contents(c.logPath);
  unlink(c.logPath.c_str());
  return log;
}

// Runs the connection routine in a child on one end of a socket pair, sends
// the input on the other and closes it for writing; collects the replies,
// the child's stderr and its exit status.
Served Serve(const std::vector<uint8_t> &input, const std::string &root, long maxImage = 64,
             long long maxValueBytes = 64LL << 20) {
  Served result;
  KvNetServerOptions options;
  options.maxImageSize = maxImage;
  options.maxValueBytes = maxValueBytes;
  Connection c = StartConnection(root, options);
  if (c.pid < 0)
    return result;
  if (!input.empty())
    (void)!write(c.fd, input.data(), input.size());
  shutdown(c.fd, SHUT_WR);
  std::vector<uint8_t> bytes = ReadAll(c.fd, 60000);
  close(c.fd);
  waitpid(c.pid, &result.status, 0);
  for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
    result.replies.push_back(GetInt32(&bytes[i]));
  result.log = TakeLog(c);
  return result;
}

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

}  // namespace

TEST(NetServerConnection, RepliesWithTheScenesHandles) {
  DataDirectory dir;
  Served s = Serve(Messages([](KvBinarySceneProxy &p) {}), dir.data);
  EXPECT_EQ(ExitCode(s.status), 0) << s.log;
  EXPECT_TRUE(s.replies.empty());

  s = Serve(Messages([](KvBinarySceneProxy &p) {
              p.NewImager((char *)"saver", NetArgs({"file", "a.kvt"}));
              p.NewImager((char *)"tga-saver", KvArgList());
              p.NewTexture((char *)"inside.tga");
              p.NewTexture((char *)"sub/./deep.tga");
              p.ImagerBegin(1);
              p.NewImager((char *)"saver", NetArgs({"imager", 0L}));
              p.ImagerEnd();
              p.TransformBegin(KvTransform().Identity());
              p.TransformEnd();
            }),
            dir.data);
  EXPECT_EQ(ExitCode(s.status), 0) << s.log;
  EXPECT_EQ(s.replies, (std::vector<int32_t>{0, 1, 0, 1, 2}));
}

TEST(NetServerConnection, RefusesBadStreamsAndFilesOutsideTheDataDirectory) {
  DataDirectory dir;
  auto begin = [](std::initializer_list<int32_t> words) {
    std::vector<uint8_t> b;
    PutInt32(b, 0);
    for (int32_t w : words)
      PutInt32(b, w);
    return b;
  };
  auto withEnd = [](const std::function<void(KvBinarySceneProxy &)> &f) { return Messages(f); };
  // A peer gone before End is reported under the server's name.
  const char *kGone = "KvNetServer\nreading error: the peer closed the connection";
  struct Case {
    const char *what;
    std::vector<uint8_t> input;
    const char *message;
  } cases[] = {
      {"End first", {1, 0, 0, 0, 1, 0, 0, 0}, "KvNetServer\nwrong starting message"},
      {"garbage first", {0xde, 0xad, 0xbe, 0xef}, "KvNetServer\nwrong starting message"},
      {"nothing at all", {}, kGone},
      {"Begin twice", begin({0}), "KvNetServer\nunrecognized message"},
      {"code 27", begin({27}), "KvNetServer\nunrecognized message"},
      {"code -1", begin({-1}), "KvNetServer\nunrecognized message"},
      {"no End", begin({18}), kGone},
      {"cut in a message", begin({8, 6, 0x68707300}), kGone},
      {"long name", begin({8, 4096}), "invalid name length 4096"},
      {"huge name", begin({10, 0x7fffffff}), "invalid name length 2147483647"},
      {"negative count", begin({8, 0, -1}), "invalid argument count -1"},
      {"huge count", begin({8, 0, 0x7fffffff}), "invalid argument count 2147483647"},
      // A string of 256 MiB is refused from its length, before its bytes
      // (which never come) are waited for.
      {"long string", begin({8, 0, 1, 3, 0x10000000}),
       "KvNetServer\nstring value of 268435456 bytes is longer than 4095"},
      {"string of 4096", begin({8, 0, 1, 3, 4096}),
       "KvNetServer\nstring value of 4096 bytes is longer than 4095"},
      {"wide image", withEnd([](KvBinarySceneProxy &p) { p.Render(0, 100000, 10, 0, 0, 1, 1); }),
       "image size 100000 x 10 is outside 1 to 64"},
      {"empty image", withEnd([](KvBinarySceneProxy &p) { p.Render(0, 8, 0, 0, 0, 1, 1); }),
       "image size 8 x 0 is outside 1 to 64"},
      {"texture above",
       withEnd([](KvBinarySceneProxy &p) { p.NewTexture((char *)"../outside.tga"); }),
       "file name \"../outside.tga\" is outside the data directory"},
      {"texture below and above",
       withEnd([](KvBinarySceneProxy &p) { p.NewTexture((char *)"sub/../../outside.tga"); }),
       "is outside the data directory"},
      {"saver output", withEnd([](KvBinarySceneProxy &p) {
         p.NewImager((char *)"saver", NetArgs({"file", "/tmp/escape.kvt"}));
       }),
       "file name \"/tmp/escape.kvt\" is outside the data directory"},
      {"depth output", withEnd([](KvBinarySceneProxy &p) {
         p.NewImager((char *)"tga-saver", NetArgs({"depth", 1L, "../z.tga"}));
       }),
       "file name \"../z.tga\" is outside the data directory"},
      {"mesh file", withEnd([](KvBinarySceneProxy &p) {
         p.NewObject((char *)"mesh", NetArgs({"file", "../m.msh", 0L}));
       }),
       "file name \"../m.msh\" is outside the data directory"},
      {"radiosity file", withEnd([](KvBinarySceneProxy &p) {
         p.NewInterface((char *)"default", NetArgs({"radiosity-file", "../r.txt", "save"}));
       }),
       "file name \"../r.txt\" is outside the data directory"},
  };
  // The absolute name of a file that exists outside.
  std::string absolute = dir.top + "/outside.tga";
  std::vector<uint8_t> absoluteTexture =
      Messages([&](KvBinarySceneProxy &p) { p.NewTexture(&absolute[0]); });
  Served s = Serve(absoluteTexture, dir.data);
  EXPECT_EQ(ExitCode(s.status), 1);
  EXPECT_NE(s.log.find("is outside the data directory"), std::string::npos) << s.log;
  EXPECT_TRUE(s.replies.empty());

  for (const Case &c : cases) {
    Served r = Serve(c.input, dir.data);
    EXPECT_EQ(ExitCode(r.status), 1) << c.what << "\n" << r.log;
    EXPECT_NE(r.log.find(c.message), std::string::npos) << c.what << "\n" << r.log;
  }
  // Nothing was written outside the data directory.
  EXPECT_NE(access((dir.top + "/escape.kvt").c_str(), F_OK), 0);
  EXPECT_NE(access((dir.top + "/r.txt").c_str(), F_OK), 0);
}

TEST(NetServerConnection, CapsTheValueBytesOfAConnection) {
  DataDirectory dir;
  // Each message carries 4 + 154 bytes of values ("file" and the name).
  std::string name = std::string(150, 'a') + ".kvt";
  auto send = [&](int messages) {
    return Messages([&](KvBinarySceneProxy &p) {
      for (int i = 0; i < messages; ++i)
        p.NewImager((char *)"saver", NetArgs({"file", name.c_str()}));
    });
  };
  // Within the cap, spread over messages: served.
  Served s = Serve(send(2), dir.data, 64, 400);
  EXPECT_EQ(ExitCode(s.status), 0) << s.log;
  EXPECT_EQ(s.replies.size(), 2u);
  // The third message passes it: refused with the server's location.
  s = Serve(send(3), dir.data, 64, 400);
  EXPECT_EQ(ExitCode(s.status), 1);
  EXPECT_NE(s.log.find("KvNetServer\nvalues exceed the limit of 400 bytes"), std::string::npos)
      << s.log;
  EXPECT_EQ(s.replies.size(), 2u);
  // The limit may be lifted.
  s = Serve(send(3), dir.data, 64, 0);
  EXPECT_EQ(ExitCode(s.status), 0) << s.log;
}

namespace {

// A peer on a clock of its own: each piece arrives at its time (in
// milliseconds from the start) when the server waits for it, and a wait
// with nothing due lets its whole time pass, so no one waits for real.
// After the last piece the peer stays silent, or closes when the server
// would wait without a limit.  Once a leap file exists, the clock reads an
// hour later: a render that writes that file seems to take an hour.
class ScriptedPeer : public KvNetServerClock {
 public:
  struct Piece {
    long long at;
    std::vector<uint8_t> bytes;
  };
  ScriptedPeer(int peer_, std::vector<Piece> pieces_, std::string leapFile_ = "")
      : peer(peer_), pieces(std::move(pieces_)), leapFile(std::move(leapFile_)) {}

  long long Now() override {
    bool leapt = !leapFile.empty() && access(leapFile.c_str(), F_OK) == 0;
    return now + (leapt ? 3600000 : 0);
  }
  bool Wait(int fd, long long milliseconds) override {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0)
      return true;
    if (next < pieces.size() && (milliseconds < 0 || pieces[next].at <= now + milliseconds)) {
      now = std::max(now, pieces[next].at);
      (void)!write(peer, pieces[next].bytes.data(), pieces[next].bytes.size());
      ++next;
      return true;
    }
    if (milliseconds < 0) {
      shutdown(peer, SHUT_WR);
      return true;
    }
    now += milliseconds;
    return false;
  }

 private:
  int peer;
  std::vector<Piece> pieces;
  std::string leapFile;
  size_t next = 0;
  long long now = 0;
};

// The bytes in pieces of `size`, the first at `start` and one every `step`
// milliseconds after it.
std::vector<ScriptedPeer::Piece> Spread(const std::vector<uint8_t> &bytes, size_t size,
                                        long long start, long long step) {
  std::vector<ScriptedPeer::Piece> pieces;
  for (size_t at = 0; at < bytes.size(); at += size)
    pieces.push_back(
        {start + step * static_cast<long long>(at / size),
         std::vector<uint8_t>(bytes.begin() + long(at),
                              bytes.begin() + long(std::min(at + size, bytes.size())))});
  return pieces;
}

// Runs the connection routine in a child, with the peer's script on the
// other end of a socket pair as the clock; the exit status and the log.
Served ServeOnClock(const std::vector<ScriptedPeer::Piece> &script, long opening, long idle,
                    const std::string &root, long build = 600, const std::string &leapFile = "") {
  Served result;
  const char *tmp = std::getenv("DUZOZARUVIDEV");
  std::string logPattern = std::string(tmp ? tmp : "/tmp") + "/serve_XXXXXX";
  int logFd = mkstemp(&logPattern[0]);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(logFd, 2);
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
      _exit(3);
    ScriptedPeer peer(fds[0], script, leapFile);
    KvNetServerOptions options;
    options.openingSeconds = opening;
    options.idleSeconds = idle;
    options.buildSeconds = build;
    options.clock = &peer;
    KvNetServeConnection(fds[1], root.c_str(), options);
    std::exit(0);
  }
  close(logFd);
  waitpid(pid, &result.status, 0);
  result.log = Contents(logPattern);
  unlink(logPattern.c_str());
  return result;
}

}  // namespace

// The opening message has one deadline however its bytes are spread; later
// a peer may be silent for the idle time, and a message that has begun must
// bring KV_NET_PROGRESS_BYTES in each idle-time window.
TEST(NetServerConnection, PacesSlowPeers) {
  DataDirectory dir;
  std::vector<uint8_t> begin, end;
  PutInt32(begin, 0);
  PutInt32(end, 1);
  using Script = std::vector<ScriptedPeer::Piece>;
  auto join = [](std::initializer_list<Script> parts) {
    Script all;
    for (const Script &part : parts)
      all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  // A message of about 36 KB: a mesh of 1500 points.
  std::vector<KvVector3> points(1500, KvVector3(1, 2, 3));
  KvArgList meshArgs;
  meshArgs.Add(KvArgType("points"));
  meshArgs.Add(KvArgType(long(points.size()), points.data()));
  std::vector<uint8_t> mesh =
      Messages([&](KvBinarySceneProxy &p) { p.NewObject((char *)"mesh", meshArgs); }, false);
  mesh.erase(mesh.begin(), mesh.begin() + 4);
  ASSERT_GT(mesh.size(), 2u * KV_NET_PROGRESS_BYTES);

  // Whole 4-byte messages, one a second.
  std::vector<uint8_t> lightBegin;
  PutInt32(lightBegin, 18);
  auto trickle = [&](int count) {
    Script all = {{0, begin}};
    for (int i = 1; i <= count; ++i)
      all.push_back({1000LL * i, lightBegin});
    all.push_back({1000LL * (count + 1), end});
    return all;
  };

  struct Case {
    const char *what;
    long opening, idle;
    Script script;
    const char *message;  // null: served to its end
    long build = 600;
  } cases[] = {
      {"Begin a byte every 2.5 s", 3, 300, join({Spread(begin, 1, 2500, 2500), {{10000, end}}}),
       "KvNetServer\nopening message not complete within 3 s"},
      {"Begin a byte every 0.5 s", 3, 300, join({Spread(begin, 1, 500, 500), {{2500, end}}}),
       nullptr},
      {"Begin a byte every 2.5 s, no opening time", 0, 3,
       join({Spread(begin, 1, 2500, 2500), {{10000, end}}}),
       "KvNetServer\nmessage too slow: fewer than 16384 bytes in 3 s"},
      {"Begin, silent beyond the idle time", 30, 3,
       join({Spread(begin, 2, 0, 4000), {{8000, end}}}), "KvNetServer\nconnection silent for 3 s"},
      {"End just within the idle time", 10, 10, {{0, begin}, {9999, end}}, nullptr},
      {"End after the idle time",
       10,
       10,
       {{0, begin}, {10001, end}},
       "KvNetServer\nconnection silent for 10 s"},
      {"a message at 1000 bytes a second", 10, 10,
       join({{{0, begin}}, Spread(mesh, 1000, 0, 1000), {{60000, end}}}),
       "KvNetServer\nmessage too slow: fewer than 16384 bytes in 10 s"},
      {"a message at 2000 bytes a second", 10, 10,
       join({{{0, begin}}, Spread(mesh, 2000, 0, 1000), {{25000, end}}}), nullptr},
      {"no idle time, no building time", 0, 0,
       join({{{0, begin}}, Spread(mesh, 100, 0, 1000000), {{1LL << 40, end}}}), nullptr, 0},
      // Whole messages meet the idle and progress rules however slow they
      // come; the building time ends them.
      {"whole messages past the building time", 10, 300, trickle(120),
       "KvNetServer\nscene not built within 60 s", 60},
      {"whole messages within the building time", 10, 300, trickle(50), nullptr, 60},
      {"whole messages, no building time", 10, 300, trickle(120), nullptr, 0},
      {"silent past the building time", 10, 300, {{0, begin}, {70000, end}},
       "KvNetServer\nscene not built within 60 s", 60},
  };
  for (const Case &c : cases) {
    Served s = ServeOnClock(c.script, c.opening, c.idle, dir.data, c.build);
    if (c.message) {
      EXPECT_EQ(ExitCode(s.status), 1) << c.what << "\n" << s.log;
      EXPECT_NE(s.log.find(c.message), std::string::npos) << c.what << "\n" << s.log;
    } else {
      EXPECT_EQ(ExitCode(s.status), 0) << c.what << "\n" << s.log;
    }
  }
}

// A render's time is not building time: here the render seems to take an
// hour, and the End that follows it is still served.
TEST(NetServerConnection, LeavesRendersOutOfTheBuildingTime) {
  DataDirectory dir;
  std::vector<uint8_t> opening = Messages(
      [](KvBinarySceneProxy &p) {
        long saver = p.NewImager((char *)"saver", NetArgs({"file", "leap.kvt"}));
        p.ImagerBegin(saver);
        long camera = p.NewCamera((char *)"pinhole", KvArgList());
        p.ImagerEnd();
        p.Render(camera, 4, 4, 0, 0, 1, 1);
      },
      false);
  std::vector<uint8_t> end;
  PutInt32(end, 1);
  std::string leap = dir.data + "/leap.kvt";
  Served s = ServeOnClock({{0, opening}, {2000, end}}, 10, 300, dir.data, 60, leap);
  EXPECT_EQ(ExitCode(s.status), 0) << s.log;
  // The time outside the render still counts.
  unlink(leap.c_str());
  s = ServeOnClock({{0, opening}, {61000, end}}, 10, 300, dir.data, 60, leap);
  EXPECT_EQ(ExitCode(s.status), 1) << s.log;
  EXPECT_NE(s.log.find("KvNetServer\nscene not built within 60 s"), std::string::npos) << s.log;
}

namespace {

// Runs the connection routine in a child on a socket pair; sends the input,
// and once `file` exists (the render has begun writing it) closes the
// connection.  The exit status and the log; the child is ended after a
// minute at most.
Served CloseDuringRender(const std::vector<uint8_t> &input, const std::string &root,
                         const std::string &file) {
  Served result;
  KvNetServerOptions options;
  options.maxImageSize = 4096;
  Connection c = StartConnection(root, options);
  if (c.pid < 0)
    return result;
  (void)!write(c.fd, input.data(), input.size());
  for (int i = 0; i < 60000 && access(file.c_str(), F_OK) != 0; ++i)
    usleep(1000);
  close(c.fd);
  for (int i = 0; i < 60000 && waitpid(c.pid, &result.status, WNOHANG) == 0; ++i)
    usleep(1000);
  if (!WIFEXITED(result.status) && !WIFSIGNALED(result.status)) {
    kill(c.pid, SIGKILL);
    waitpid(c.pid, &result.status, 0);
  }
  result.log = TakeLog(c);
  return result;
}

// A scene whose every pixel hits a sphere, rendered at size x size into
// `file` by the saver of that type.
void Shot(KvBinarySceneProxy &p, const char *saver, const char *file, long size) {
  long sky = p.NewMaterial((char *)"diffuse", NetArgs({"ka", KvVector3(0.5, 0.5, 0.5), "empty"}));
  p.MaterialBegin(sky);
  p.AddObject(p.NewObject((char *)"sphere", NetArgs({"radius", 50.0})));
  p.MaterialEnd();
  long imager = p.NewImager((char *)saver, NetArgs({"file", file}));
  p.ImagerBegin(imager);
  long camera = p.NewCamera((char *)"pinhole", KvArgList());
  p.ImagerEnd();
  p.Render(camera, size, size, 0, 0, 1, 1);
}

}  // namespace

// A peer that goes before End while its scene renders stops the render, and
// the image it leaves half written is removed; one that sent End may go at
// once, and its image is finished and kept.
TEST(NetServerConnection, StopsTheRenderOfAPeerThatIsGone) {
  DataDirectory dir;
  // Gone with nothing after the render, in the middle of a message, or
  // while waiting for a reply.
  std::vector<uint8_t> cut = Messages([](KvBinarySceneProxy &p) {
    p.NewObject((char *)"sphere", NetArgs({"radius", 1.0}));
  }, false);
  cut.resize(cut.size() - 3);
  struct Case {
    const char *what, *saver, *file;
    std::vector<uint8_t> after;
  } cases[] = {
      {"nothing after", "saver", "gone.kvt", {}},
      {"a cut message after", "tga-saver", "gone.tga", cut},
      {"a creation after", "saver", "waiting.kvt",
       Messages([](KvBinarySceneProxy &p) { p.NewLight((char *)"point", KvArgList()); }, false)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> input =
        Messages([&](KvBinarySceneProxy &p) { Shot(p, c.saver, c.file, 2048); }, false);
    input.insert(input.end(), c.after.begin() + (c.after.empty() ? 0 : 4), c.after.end());
    std::string file = dir.data + "/" + c.file;
    Served s = CloseDuringRender(input, dir.data, file);
    EXPECT_EQ(ExitCode(s.status), 1) << s.log;
    EXPECT_NE(s.log.find("KvNetServer\npeer closed the connection before End during the render"),
              std::string::npos)
        << s.log;
    EXPECT_NE(access(file.c_str(), F_OK), 0);
  }
  // Render and End sent together, the peer closing at once: the image is
  // rendered to its end and stays.
  Served s = Serve(Messages([](KvBinarySceneProxy &p) { Shot(p, "tga-saver", "kept.tga", 64); }),
                   dir.data);
  EXPECT_EQ(ExitCode(s.status), 0) << s.log;
  std::string tga = Contents(dir.data + "/kept.tga");
  ASSERT_GE(tga.size(), 18u + 64 * 64 * 3) << s.log;
  EXPECT_GT(uint8_t(tga[18]), 0);
  // Files the scene reads are not touched.
  EXPECT_EQ(access((dir.data + "/inside.tga").c_str(), F_OK), 0);
}

namespace {

// A scene that renders "done.tga" to its end, then begins "partial.tga"
// and "partial.kvt" (a TGA file's header, footer and black pixels) and
// holds there: the outermost stage of the second image opens the FIFO
// "hold" for writing, and no one opens it to read.  The FIFO is made here.
std::vector<uint8_t> HeldRender(const std::string &data, bool end) {
  mkfifo((data + "/hold").c_str(), 0600);
  return Messages(
      [](KvBinarySceneProxy &p) {
        long sky =
            p.NewMaterial((char *)"diffuse", NetArgs({"ka", KvVector3(0.5, 0.5, 0.5), "empty"}));
        p.MaterialBegin(sky);
        p.AddObject(p.NewObject((char *)"sphere", NetArgs({"radius", 50.0})));
        p.MaterialEnd();
        long done = p.NewImager((char *)"tga-saver", NetArgs({"file", "done.tga"}));
        p.ImagerBegin(done);
        long first = p.NewCamera((char *)"pinhole", KvArgList());
        p.ImagerEnd();
        long tga = p.NewImager((char *)"tga-saver", NetArgs({"file", "partial.tga"}));
        long kvt = p.NewImager((char *)"saver", NetArgs({"file", "partial.kvt", "imager", tga}));
        long hold = p.NewImager((char *)"tga-saver", NetArgs({"file", "hold", "imager", kvt}));
        p.ImagerBegin(hold);
        long second = p.NewCamera((char *)"pinhole", KvArgList());
        p.ImagerEnd();
        p.Render(first, 8, 8, 0, 0, 1, 1);
        p.Render(second, 8, 8, 0, 0, 1, 1);
      },
      end);
}

// A connection to the server at `port` that sends HeldRender's scene, or
// -1 when none could be made.
int ConnectHeldRender(const std::string &data, int port) {
  std::vector<uint8_t> input = HeldRender(data, true);
  int fd = ConnectLoopback(port);
  if (fd >= 0)
    (void)!write(fd, input.data(), input.size());
  return fd;
}

// Waits (bounded) until the held render's partial files both exist.
bool PartialFilesMade(const std::string &data) {
  for (int i = 0; i < 60000; ++i) {
    if (access((data + "/partial.tga").c_str(), F_OK) == 0 &&
        access((data + "/partial.kvt").c_str(), F_OK) == 0)
      return true;
    usleep(1000);
  }
  return false;
}

// Waits for the child; one still there after a minute is killed.
int Finish(pid_t pid) {
  int status = -1;
  for (int i = 0; i < 60000 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    usleep(1000);
  if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  return status;
}

}  // namespace

// A child ended by its time limit (the alarm comes at once here) or a stop
// (SIGTERM, SIGINT, or SIGHUP and SIGQUIT, which a terminal sends it
// directly) removes the files its render holds open, which would otherwise
// be left as whole-looking black images; a finished image, the scene's
// input files and files of other kinds stay.  A stop outside a render
// removes nothing.
TEST(NetServerConnection, EndsOnItsTimeLimitOrAStopRemovingItsPartialFiles) {
  struct Case {
    int signal;
    std::string reason;
  } cases[] = {
      {SIGALRM, "connection ended after its time limit of 3600 s"},
      {SIGTERM, "connection stopped by signal " + std::to_string(SIGTERM) + " ("},
      {SIGINT, "connection stopped by signal " + std::to_string(SIGINT) + " ("},
      {SIGHUP, "connection stopped by signal " + std::to_string(SIGHUP) + " ("},
      {SIGQUIT, "connection stopped by signal " + std::to_string(SIGQUIT) + " ("},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.signal);
    DataDirectory dir;
    KvNetServerOptions options;
    Connection connection = StartConnection(dir.data, options);
    ASSERT_GT(connection.pid, 0);
    std::vector<uint8_t> input = HeldRender(dir.data, true);
    (void)!write(connection.fd, input.data(), input.size());
    bool made = PartialFilesMade(dir.data);
    kill(connection.pid, c.signal);
    int status = Finish(connection.pid);
    close(connection.fd);
    std::string log = TakeLog(connection);
    ASSERT_TRUE(made) << log;
    EXPECT_EQ(ExitCode(status), 1) << log;
    EXPECT_NE(log.find("KvNetServer\n" + c.reason), std::string::npos) << log;
    EXPECT_NE(log.find("; its partial files were removed\n"), std::string::npos) << log;
    EXPECT_NE(access((dir.data + "/partial.tga").c_str(), F_OK), 0);
    EXPECT_NE(access((dir.data + "/partial.kvt").c_str(), F_OK), 0);
    EXPECT_EQ(access((dir.data + "/done.tga").c_str(), F_OK), 0);
    EXPECT_EQ(access((dir.data + "/hold").c_str(), F_OK), 0);
    EXPECT_EQ(access((dir.data + "/inside.tga").c_str(), F_OK), 0);
  }
  // Stopped while it waits for its next message: nothing to remove.
  DataDirectory dir;
  KvNetServerOptions options;
  Connection connection = StartConnection(dir.data, options);
  ASSERT_GT(connection.pid, 0);
  std::vector<uint8_t> opening =
      Messages([](KvBinarySceneProxy &p) { p.NewImager((char *)"saver", KvArgList()); }, false);
  (void)!write(connection.fd, opening.data(), opening.size());
  EXPECT_EQ(ReadAll(connection.fd, 60000, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  kill(connection.pid, SIGTERM);
  int status = Finish(connection.pid);
  close(connection.fd);
  std::string log = TakeLog(connection);
  EXPECT_EQ(ExitCode(status), 1) << log;
  EXPECT_NE(log.find("KvNetServer\nconnection stopped by signal " + std::to_string(SIGTERM) + " (" +
                     strsignal(SIGTERM) + ")\n\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(access((dir.data + "/inside.tga").c_str(), F_OK), 0);
}

// A render ended by a fault after its first stages made their files (a
// TGA file and a KVT file, whole-looking from the start) leaves neither:
// the last stage cannot make its own.  The scene's files stay.
TEST(NetServerConnection, ARenderEndedByAFaultLeavesNoImage) {
  DataDirectory dir;
  std::vector<uint8_t> input = Messages([](KvBinarySceneProxy &p) {
    long sky = p.NewMaterial((char *)"diffuse", NetArgs({"ka", KvVector3(0.5, 0.5, 0.5), "empty"}));
    p.MaterialBegin(sky);
    p.AddObject(p.NewObject((char *)"sphere", NetArgs({"radius", 50.0})));
    p.MaterialEnd();
    long tga = p.NewImager((char *)"tga-saver", NetArgs({"file", "big.tga"}));
    long kvt = p.NewImager((char *)"saver", NetArgs({"file", "big.kvt", "imager", tga}));
    long last = p.NewImager((char *)"tga-saver", NetArgs({"file", "sub", "imager", kvt}));
    p.ImagerBegin(last);
    long camera = p.NewCamera((char *)"pinhole", KvArgList());
    p.ImagerEnd();
    p.Render(camera, 16, 16, 0, 0, 1, 1);
  });
  Served s = Serve(input, dir.data);
  EXPECT_EQ(ExitCode(s.status), 1) << s.log;
  EXPECT_NE(s.log.find("unable to open \""), std::string::npos) << s.log;
  EXPECT_NE(access((dir.data + "/big.tga").c_str(), F_OK), 0);
  EXPECT_NE(access((dir.data + "/big.kvt").c_str(), F_OK), 0);
  EXPECT_EQ(access((dir.data + "/inside.tga").c_str(), F_OK), 0);
  EXPECT_EQ(access((dir.data + "/sub/deep.tga").c_str(), F_OK), 0);
}

namespace {

// The image (counted from 1) at whose start the child is stopped.
long gStopAtImage = 0;
long gImagesBegun = 0;

// Sent every message of a "pipe" stage: a stop to the child at the start
// of the chosen image.
void StopAtTheChosenImage(const std::vector<unsigned char> &message) {
  if (message.size() >= 4 && GetInt32(message.data()) == 0 && ++gImagesBegun == gStopAtImage)
    raise(SIGTERM);
}

}  // namespace

// A render with the irradiance pre-pass writes its reduced images (6 x 4,
// 12 x 8, 24 x 16 for a 48 x 32 frame) into the frame's files before the
// frame itself.  A child stopped at the start of any image after the first
// (a "pipe" stage innermost in the chain stops it there, before the savers
// make their files for that image) removes them: no earlier image is left
// under the frame's names.
TEST(NetServerConnection, AStopBetweenThePrePassImagesLeavesNoImage) {
  std::vector<uint8_t> input = Messages([](KvBinarySceneProxy &p) {
    p.NewInterface((char *)"default", NetArgs({"radiosity-depth", 1L}));
    p.LightOn(p.NewLight((char *)"point", NetArgs({"position", KvVector3(-5, -10, 8), "color",
                                                    KvVector3(150, 150, 150)})));
    p.MaterialBegin(p.NewMaterial((char *)"diffuse", NetArgs({"kr", KvVector3(0.8, 0.6, 0.4)})));
    p.AddObject(p.NewObject((char *)"sphere", NetArgs({"radius", 2.0})));
    p.MaterialEnd();
    long pipe = p.NewImager((char *)"pipe", KvArgList());
    long kvt = p.NewImager((char *)"saver", NetArgs({"file", "frame.kvt", "imager", pipe}));
    p.ImagerBegin(p.NewImager((char *)"tga-saver", NetArgs({"file", "frame.tga", "imager", kvt})));
    long camera = p.NewCamera((char *)"pinhole", NetArgs({"eye", KvVector3(0, -10, 2), "aim",
                                                          KvVector3(0, 0, 0)}));
    p.ImagerEnd();
    p.Render(camera, 48, 32, 0, 0, 1, 1);
  });
  KvPipeImagerSink = StopAtTheChosenImage;
  for (long image = 2; image <= 4; image++) {
    SCOPED_TRACE(image);
    gStopAtImage = image;
    gImagesBegun = 0;
    DataDirectory dir;
    Served s = Serve(input, dir.data);
    EXPECT_EQ(ExitCode(s.status), 1) << s.log;
    EXPECT_NE(s.log.find("connection stopped by signal " + std::to_string(SIGTERM) + " (" +
                         strsignal(SIGTERM) + "); its partial files were removed\n"),
              std::string::npos)
        << s.log;
    EXPECT_NE(access((dir.data + "/frame.tga").c_str(), F_OK), 0);
    EXPECT_NE(access((dir.data + "/frame.kvt").c_str(), F_OK), 0);
  }
  KvPipeImagerSink = nullptr;
}

// The look-ahead that tells a finished stream from one cut short measures
// messages without decoding them.
TEST(NetServerConnection, ScansMessagesForEnd) {
  auto bytes = [](const std::function<void(KvBinarySceneProxy &)> &calls, bool end) {
    std::vector<uint8_t> b = Messages(calls, end);
    b.erase(b.begin(), b.begin() + 4);  // the Begin
    return b;
  };
  KvArgList nested;
  nested.Add(KvArgType(NetArgs({1L, "two", KvVector3(1, 2, 3)})));
  const double reals[] = {1, 2, 3};
  nested.Add(KvArgType(3, reals));
  nested.Add(KvArgType(KvMatrix3()));
  auto render = [](KvBinarySceneProxy &p) { p.Render(0, 8, 8, 0, 0, 1, 1); };
  auto rich = [&](KvBinarySceneProxy &p) {
    p.NewObject((char *)"mesh", nested);
    p.TransformBegin(KvTransform());
    p.NewTexture((char *)"a.tga");
  };
  std::vector<uint8_t> handleOne;
  PutInt32(handleOne, 22);
  PutInt32(handleOne, 1);  // AddObject 1: ends with the bytes of an End
  std::vector<uint8_t> richBytes = bytes(rich, false);
  std::vector<uint8_t> renderBytes = bytes(render, false);
  std::vector<uint8_t> longString;
  for (int32_t w : {8, 0, 1, 3, 4096})
    PutInt32(longString, w);
  struct Case {
    const char *what;
    std::vector<uint8_t> input;
    KvMessageScan scan;
    size_t complete;
  } cases[] = {
      {"End alone", bytes([](KvBinarySceneProxy &) {}, true), KvMessageScan::kEnd, 0},
      {"Render, End", bytes(render, true), KvMessageScan::kEnd, 48},
      {"Render", bytes(render, false), KvMessageScan::kShort, 48},
      {"half a Render", std::vector<uint8_t>(renderBytes.begin(), renderBytes.begin() + 20),
       KvMessageScan::kShort, 0},
      {"values of every form, End", bytes(rich, true), KvMessageScan::kEnd, richBytes.size()},
      {"values of every form, cut", std::vector<uint8_t>(richBytes.begin(), richBytes.end() - 1),
       KvMessageScan::kShort, richBytes.size() - (4 + 4 + 5)},
      {"AddObject 1", handleOne, KvMessageScan::kShort, 8},
      {"Begin again", {0, 0, 0, 0, 1, 0, 0, 0}, KvMessageScan::kBroken, 0},
      {"code 27", {27, 0, 0, 0}, KvMessageScan::kBroken, 0},
      {"string of 4096", longString, KvMessageScan::kBroken, 0},
  };
  for (const Case &c : cases) {
    size_t complete = 99;
    EXPECT_EQ(KvScanBinaryMessages(c.input.data(), c.input.size(), complete), c.scan) << c.what;
    EXPECT_EQ(complete, c.complete) << c.what;
  }
}

namespace {

// vadodurivd on a loopback port, its stderr in a file; stopped (with its
// remaining children) when the test ends.  It counts as started once it
// holds the listening socket, so every connection it serves is the test's.
// A temporary directory given is its scenes' DUZOZARUVIDEV.
struct ServerProcess {
  pid_t pid = -1;
  int port = 0;
  std::string logPath;
  std::string tempDir;

  explicit ServerProcess(const std::string &dataDir, std::vector<std::string> extra = {},
                         const std::string &temp = "")
      : tempDir(temp) {
    std::string program = std::string(VADODURIV_TEST_BINARY_DIR) + "/remote/programs/vadodurivd";
    if (access(program.c_str(), X_OK) != 0) {
      ADD_FAILURE() << "vadodurivd is not built: " << program;
      return;
    }
    const char *tmp = std::getenv("DUZOZARUVIDEV");
    logPath = std::string(tmp ? tmp : "/tmp") + "/vadodurivd_XXXXXX";
    close(mkstemp(&logPath[0]));
    // A port found free can be taken by another process before the server
    // binds it; the server then ends and is started again on another port.
    for (int attempt = 0; attempt < 5; ++attempt)
      if (Start(program, dataDir, extra))
        return;
    ADD_FAILURE() << "vadodurivd did not start:\n" << Log();
  }

  bool Start(const std::string &program, const std::string &dataDir,
             const std::vector<std::string> &extra) {
    LoopbackListener probe;
    port = probe.Release();
    std::vector<std::string> args = {"vadodurivd", "-p", std::to_string(port), "-d", dataDir};
    args.insert(args.end(), extra.begin(), extra.end());
    int logFd = open(logPath.c_str(), O_WRONLY | O_TRUNC);
    std::fflush(nullptr);
    pid = fork();
    if (pid == 0) {
      dup2(logFd, 2);
      if (!tempDir.empty())
        setenv("DUZOZARUVIDEV", tempDir.c_str(), 1);
      // The signals the tests send reach it as they would a server started
      // from a shell, even when the tests run with them ignored.
      for (int sent : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2})
        signal(sent, SIG_DFL);
      std::vector<char *> argv;
      for (std::string &a : args)
        argv.push_back(&a[0]);
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(logFd);
    for (int i = 0; i < 800; ++i) {
      if (Listening())
        return true;
      // Ended already (reaped here), e.g. the port was taken meanwhile.
      if (waitpid(pid, nullptr, WNOHANG) != 0) {
        pid = -1;
        return false;
      }
      usleep(25000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
    return false;
  }

  // True when the server process holds a socket listening on the port.
  bool Listening() const {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    unsigned long inode = 0;
    while (inode == 0 && std::getline(table, line)) {
      unsigned localPort = 0, state = 0;
      unsigned long node = 0;
      if (std::sscanf(line.c_str(), " %*d: %*x:%x %*x:%*x %x %*x:%*x %*x:%*x %*x %*u %*u %lu",
                      &localPort, &state, &node) == 3 &&
          int(localPort) == port && state == 0x0A)
        inode = node;
    }
    if (inode == 0)
      return false;
    std::string wanted = "socket:[" + std::to_string(inode) + "]";
    std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR *dir = opendir(fds.c_str());
    bool found = false;
    while (dirent *e = (dir && !found) ? readdir(dir) : nullptr) {
      char target[64];
      ssize_t n = readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
      found = n > 0 && std::string(target, size_t(n)) == wanted;
    }
    if (dir)
      closedir(dir);
    return found;
  }

  ~ServerProcess() {
    if (pid > 0) {
      for (pid_t child : Children())
        kill(child, SIGKILL);
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (!logPath.empty())
      unlink(logPath.c_str());
  }
  std::string Log() const { return Contents(logPath); }
  bool Alive() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

  // The server's children, and how many of them are zombies.
  std::vector<pid_t> Children(int *zombies = nullptr) const {
    std::vector<pid_t> children;
    if (zombies)
      *zombies = 0;
    DIR *proc = opendir("/proc");
    while (dirent *e = proc ? readdir(proc) : nullptr) {
      if (e->d_name[0] < '0' || e->d_name[0] > '9')
        continue;
      std::string stat = Contents(std::string("/proc/") + e->d_name + "/stat");
      size_t close = stat.rfind(')');
      if (close == std::string::npos)
        continue;
      char state = 0;
      int ppid = 0;
      if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2)
        continue;
      if (ppid != pid)
        continue;
      children.push_back(pid_t(std::atoi(e->d_name)));
      if (zombies && state == 'Z')
        ++*zombies;
    }
    if (proc)
      closedir(proc);
    return children;
  }

  // Waits (bounded) until the server has no children left.
  bool Settles(int seconds) const {
    for (int i = 0; i < seconds * 20; ++i) {
      if (Children().empty())
        return true;
      usleep(50000);
    }
    return false;
  }

  // Whether the log comes to hold `what` within `seconds`: the server reaps
  // a child before it logs how the child ended.
  bool LogHolds(const std::string &what, int seconds) const {
    for (int i = 0; i < seconds * 20; ++i) {
      if (Log().find(what) != std::string::npos)
        return true;
      usleep(50000);
    }
    return false;
  }
};

size_t Count(const std::string &text, const std::string &what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

}  // namespace

TEST(NetServerProgram, ServesEachProxyInAChildOfItsOwn) {
  DataDirectory dir;
  ServerProcess server(dir.data, {"-t", "60"});
  ASSERT_TRUE(server.Alive());
  KvNetSceneProxyPort = short(server.port);
  {
    KvNetSceneProxy first;
    KvNetSceneProxy second;
    // Two scenes at once, each numbering from 0.
    EXPECT_EQ(first.NewImager((char *)"saver", NetArgs({"file", "one.kvt"})), 0);
    EXPECT_EQ(second.NewImager((char *)"saver", KvArgList()), 0);
    EXPECT_EQ(first.NewImager((char *)"tga-saver", KvArgList()), 1);
    EXPECT_EQ(first.NewTexture((char *)"inside.tga"), 0);
    EXPECT_EQ(second.NewTexture((char *)"sub/deep.tga"), 0);
    first.ImagerBegin(1);
    EXPECT_EQ(first.NewImager((char *)"saver", NetArgs({"imager", 0L})), 2);
    first.ImagerEnd();
  }
  // A client that leaves without End ends only its own child.
  int quitter = ConnectLoopback(server.port);
  std::vector<uint8_t> begin;
  PutInt32(begin, 0);
  (void)!write(quitter, begin.data(), begin.size());
  close(quitter);
  {
    KvNetSceneProxy again;
    EXPECT_EQ(again.NewImager((char *)"saver", KvArgList()), 0);
  }
  EXPECT_TRUE(server.Settles(30));
  EXPECT_TRUE(server.Alive());
  std::string log = server.Log();
  // Two proxies, the quitter and the last proxy; only the quitter failed.
  EXPECT_EQ(Count(log, "Server: connect from host 127.0.0.1, port "), 4u) << log;
  EXPECT_EQ(Count(log, "reading error"), 1u) << log;
  EXPECT_EQ(Count(log, "Error ("), 1u) << log;
}

TEST(NetServerProgram, RendersIntoTheDataDirectory) {
  DataDirectory dir;
  ServerProcess server(dir.data);
  ASSERT_TRUE(server.Alive());
  KvNetSceneProxyPort = short(server.port);
  {
    KvNetSceneProxy client;
    // A sky sphere around the eye, seen through a TGA saver.
    long sky =
        client.NewMaterial((char *)"diffuse", NetArgs({"ka", KvVector3(0.5, 0.5, 0.5), "empty"}));
    client.MaterialBegin(sky);
    client.AddObject(client.NewObject((char *)"sphere", NetArgs({"radius", 50.0})));
    client.MaterialEnd();
    long saver =
        client.NewImager((char *)"tga-saver", NetArgs({"file", "sub/shot.tga", "alpha", 0L}));
    client.ImagerBegin(saver);
    long camera = client.NewCamera((char *)"pinhole", KvArgList());
    client.ImagerEnd();
    client.Render(camera, 8, 6, 0, 0, 1, 1);
  }
  EXPECT_TRUE(server.Settles(60));
  EXPECT_EQ(Count(server.Log(), "Error ("), 0u) << server.Log();
  std::string tga = Contents(dir.data + "/sub/shot.tga");
  ASSERT_GE(tga.size(), 18u + 8 * 6 * 3) << server.Log();
  EXPECT_EQ(uint8_t(tga[12]) | uint8_t(tga[13]) << 8, 8);
  EXPECT_EQ(uint8_t(tga[14]) | uint8_t(tga[15]) << 8, 6);
  // The sky's colour, not black.
  EXPECT_GT(uint8_t(tga[18]), 0);
  EXPECT_TRUE(server.Alive());
}

// The README's lines that write a scene stream and send it to the server,
// compiled here as shown: README_LINES keeps their text beside the code.
#define README_LINES(...) \
  __VA_ARGS__             \
  const char *const kReadmeLines = #__VA_ARGS__;

namespace readme {

README_LINES(
    void Ball(KvSceneProxy &s);

    void Record(const char *path) {
      KvFileIOAStream out(path, "w");
      KvASCIISceneProxy recorder(&out);
      Ball(recorder);
    }

    void Send(const char *path) {
      KvFileIOAStream in(path, "r");
      KvNetSceneProxy server;
      KvASCIIServer(&in, &server);
    })

// The README's ball, at a test's size.
void Ball(KvSceneProxy &s) {
  long lamp = s.NewLight((char *)"point", NetArgs({"position", KvVector3(-4, -6, 8), "color",
                                                   KvVector3(500, 500, 500)}));
  s.LightOn(lamp);
  long red = s.NewMaterial((char *)"standard",
                           NetArgs({"kc", KvVector3(0.8, 0.1, 0.1), "kd", 0.7, "km", 0.03}));
  long sky = s.NewMaterial((char *)"diffuse", NetArgs({"ka", KvVector3(0.5, 0.5, 0.55),
                                                       "shadowing", 0.0, "empty"}));
  s.MaterialBegin(sky);
  s.AddObject(s.NewObject((char *)"sphere", NetArgs({"radius", 50.0})));
  s.MaterialEnd();
  s.MaterialBegin(red);
  KvTransform up;
  up.Translation(KvVector3(0, 0, 1));
  s.TransformBegin(up);
  s.AddObject(s.NewObject((char *)"sphere", NetArgs({"radius", 1.0})));
  s.TransformEnd();
  s.MaterialEnd();
  long tga = s.NewImager((char *)"tga-saver", NetArgs({"file", "ball.tga", "alpha", 0L}));
  s.ImagerBegin(tga);
  long cam = s.NewCamera((char *)"pinhole",
                         NetArgs({"eye", KvVector3(0, -6, 2), "aim", KvVector3(0, 0, 1)}));
  s.ImagerEnd();
  s.Render(cam, 8, 6, 0.0, 0.0, 1.0, 1.0);
}

// C++ text as the compiler reads it: no includes, no comments, and a blank
// only where it parts two words.
std::string Tokens(const std::string &text) {
  std::string joined, line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    if (line.find("#include") != std::string::npos)
      continue;
    joined += line.substr(0, line.find("//")) + " ";
  }
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  std::string out;
  bool blank = false;
  for (char c : joined) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      blank = true;
      continue;
    }
    if (blank && !out.empty() && word(out.back()) && word(c))
      out += ' ';
    out += c;
    blank = false;
  }
  return out;
}

// The README's C++ block that holds `marker`, and the headers it includes.
std::string Block(const std::string &readme, const std::string &marker,
                  std::vector<std::string> &includes) {
  size_t at = readme.find(marker);
  size_t start = readme.rfind("```cpp\n", at), end = readme.find("```\n", at);
  if (at == std::string::npos || start == std::string::npos || end == std::string::npos)
    return "";
  std::string block = readme.substr(start + 7, end - start - 7);
  std::istringstream in(block);
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, 10, "#include \"") == 0)
      includes.push_back(line.substr(10, line.find('"', 10) - 10));
  return block;
}

}  // namespace readme

TEST(NetServerProgram, SendsAStreamWrittenAsTheReadmeShows) {
  std::string readmeText = Contents(std::string(VADODURIV_TEST_SOURCE_DIR) + "/README.md");
  std::vector<std::string> includes;
  std::string block = readme::Block(readmeText, "void Record(", includes);
  ASSERT_FALSE(block.empty()) << "the README shows no lines that write a scene stream";
  EXPECT_EQ(readme::Tokens(readme::kReadmeLines), readme::Tokens(block));
  for (const std::string &header : includes)
    EXPECT_EQ(0, access((std::string(VADODURIV_TEST_SOURCE_DIR) + "/" + header).c_str(), R_OK))
        << header;
  // The classes the README names are those the lines use.
  for (const char *name : {"KvASCIISceneProxy", "KvBinarySceneProxy", "KvASCIIServer",
                           "KvBinaryServer", "KvFileIOAStream", "KvFileIOBStream"})
    EXPECT_NE(std::string::npos, readmeText.find(std::string("`") + name)) << name;

  DataDirectory dir;
  ServerProcess server(dir.data);
  ASSERT_TRUE(server.Alive());
  std::string path = dir.top + "/ball_XXXXXX";
  close(mkstemp(&path[0]));
  readme::Record(path.c_str());
  EXPECT_EQ(0u, Contents(path).find("Begin")) << Contents(path);
  KvNetSceneProxyPort = short(server.port);
  readme::Send(path.c_str());
  EXPECT_TRUE(server.Settles(60));
  EXPECT_EQ(Count(server.Log(), "Error ("), 0u) << server.Log();
  // The red ball in the middle of the grey sky.
  struct RedPixels : KvTGALoader {
    long width = 0, height = 0, red = 0, middle = 0;
    unsigned char SetFormat(unsigned short w, unsigned short h, unsigned char,
                            unsigned char) override {
      width = w;
      height = h;
      return 1;
    }
    void SetCPixel(long x, long y, unsigned char r, unsigned char g, unsigned char) override {
      red += r > 2 * g;
      middle += r > 2 * g && (x == 3 || x == 4) && (y == 2 || y == 3);
    }
  } image;
  ASSERT_TRUE(KvLoadTGA((dir.data + "/ball.tga").c_str(), &image)) << server.Log();
  EXPECT_EQ(8, image.width);
  EXPECT_EQ(6, image.height);
  // Lit from the upper left: three of the four middle pixels are red.
  EXPECT_GE(image.middle, 3);
  EXPECT_LT(image.red, 48);
}

TEST(NetServerProgram, MixedLoadLeavesTheServerAliveWithoutZombies) {
  DataDirectory dir;
  ServerProcess server(dir.data, {"-t", "1", "-c", "200", "-n", "0"});
  ASSERT_TRUE(server.Alive());
  std::vector<uint8_t> valid =
      Messages([](KvBinarySceneProxy &p) { p.NewImager((char *)"saver", KvArgList()); });
  std::vector<uint8_t> truncated(valid.begin(), valid.begin() + 10);
  std::vector<uint8_t> oversized;
  for (int32_t w : {0, 8, 0x7ffffff0})
    PutInt32(oversized, w);
  std::vector<uint8_t> slow;
  PutInt32(slow, 0);
  uint32_t seed = 12345;

  std::vector<int> slowFds;
  long servedValid = 0, validCount = 0;
  // Few connections at a time: the listen backlog is 5.
  for (int round = 0; round < 75; ++round) {
    std::vector<std::pair<int, int>> open;  // (kind, fd)
    for (int i = 0; i < 4; ++i) {
      int kind = (round * 4 + i) % 5;
      int fd = ConnectLoopback(server.port);
      ASSERT_GE(fd, 0);
      std::vector<uint8_t> garbage(64);
      for (uint8_t &b : garbage)
        b = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
      const std::vector<uint8_t> &input = kind == 0   ? valid
                                          : kind == 1 ? truncated
                                          : kind == 2 ? garbage
                                          : kind == 3 ? oversized
                                                      : slow;
      (void)!write(fd, input.data(), input.size());
      if (kind == 4)
        slowFds.push_back(fd);
      else
        open.push_back({kind, fd});
    }
    for (auto &[kind, fd] : open) {
      if (kind == 1)
        shutdown(fd, SHUT_WR);
      std::vector<uint8_t> reply = ReadAll(fd, 60000);
      if (kind == 0) {
        ++validCount;
        if (reply == std::vector<uint8_t>{0, 0, 0, 0})
          ++servedValid;
      }
      close(fd);
    }
  }
  EXPECT_EQ(servedValid, validCount);
  // The silent connections are dropped after the idle time.
  for (int fd : slowFds) {
    EXPECT_TRUE(ReadAll(fd, 60000).empty());
    close(fd);
  }
  EXPECT_TRUE(server.Settles(30));
  int zombies = -1;
  server.Children(&zombies);
  EXPECT_EQ(zombies, 0);
  ASSERT_TRUE(server.Alive());
  KvNetSceneProxyPort = short(server.port);
  {
    KvNetSceneProxy after;
    EXPECT_EQ(after.NewImager((char *)"saver", KvArgList()), 0);
  }
  EXPECT_EQ(Count(server.Log(), "Server: connect from host"), 301u);
}

TEST(NetServerProgram, ClosesConnectionsBeyondTheChildLimit) {
  DataDirectory dir;
  // The held connections stay silent; their children must outlive the test.
  ServerProcess server(dir.data, {"-t", "120", "-c", "2"});
  ASSERT_TRUE(server.Alive());
  std::vector<uint8_t> begin;
  PutInt32(begin, 0);
  int held[2];
  for (int &fd : held) {
    fd = ConnectLoopback(server.port);
    (void)!write(fd, begin.data(), begin.size());
  }
  // Accepted in order, so both are served before the third arrives.
  int extra = ConnectLoopback(server.port);
  ASSERT_GE(extra, 0);
  // Closed by the parent: the end of stream comes, not the read's time limit
  // (a child would keep the connection for the idle time of 120 s).
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ReadAll(extra, 60000).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << server.Log();
  close(extra);
  std::string log = server.Log();
  EXPECT_EQ(Count(log, "Server: connect from host"), 3u) << log;
  EXPECT_EQ(Count(log, "Server: 2 connections already served, closing host 127.0.0.1"), 1u) << log;
  EXPECT_EQ(server.Children().size(), 2u);
  for (int fd : held)
    close(fd);
  EXPECT_TRUE(server.Settles(30));
  EXPECT_TRUE(server.Alive());
}

namespace {

// A raw connection to 127.0.0.1:port from another loopback address, or -1.
int ConnectFrom(const char *source, int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, source, &a.sin_addr);
  if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}

}  // namespace

// Silent connections from one address cannot lock the others out, nor
// keep their places for the idle time.
TEST(NetServerProgram, LimitsEachAddressAndTheOpeningTime) {
  DataDirectory dir;
  ServerProcess server(dir.data, {"-t", "120", "-n", "2", "-o", "1"});
  ASSERT_TRUE(server.Alive());
  std::vector<uint8_t> begin;
  PutInt32(begin, 0);
  int held[2];
  for (int &fd : held) {
    fd = ConnectLoopback(server.port);
    (void)!write(fd, begin.data(), begin.size());
  }
  // A third from the same address is closed by the parent at once (a child
  // would keep it for the idle time of 120 s).
  int extra = ConnectLoopback(server.port);
  ASSERT_GE(extra, 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ReadAll(extra, 60000).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  close(extra);
  // Another address is served meanwhile.
  std::vector<uint8_t> valid =
      Messages([](KvBinarySceneProxy &p) { p.NewImager((char *)"saver", KvArgList()); });
  int other = ConnectFrom("127.0.0.2", server.port);
  ASSERT_GE(other, 0);
  (void)!write(other, valid.data(), valid.size());
  EXPECT_EQ(ReadAll(other, 60000), (std::vector<uint8_t>{0, 0, 0, 0})) << server.Log();
  close(other);
  // A connection that never sends its opening message is dropped after the
  // opening time, not the idle time.
  int silent = ConnectFrom("127.0.0.3", server.port);
  ASSERT_GE(silent, 0);
  start = std::chrono::steady_clock::now();
  EXPECT_TRUE(ReadAll(silent, 60000).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  close(silent);
  std::string log = server.Log();
  EXPECT_EQ(Count(log, "Server: 2 connections already served for host 127.0.0.1, closing port"), 1u)
      << log;
  for (int fd : held)
    close(fd);
  EXPECT_TRUE(server.Settles(30));
  EXPECT_TRUE(server.Alive());
}

// A child that cannot end (here one held in its render for ever) is ended
// by its time limit, and the image files the render holds open go with it.
TEST(NetServerProgram, EndsAChildAtItsTimeLimit) {
  DataDirectory dir;
  // The limit leaves a child on a slow, loaded machine (a sanitizer build
  // on two busy cores) the time to make its scene and start the render.
  ServerProcess server(dir.data, {"-t", "0", "-o", "0", "-l", "4"}, dir.temp);
  ASSERT_TRUE(server.Alive());
  int fd = ConnectHeldRender(dir.data, server.port);
  ASSERT_GE(fd, 0);
  auto start = std::chrono::steady_clock::now();
  // The render holds its partial files when the limit ends it.
  ASSERT_TRUE(PartialFilesMade(dir.data)) << server.Log();
  // The handles of the eight creations, then the end of the connection.
  EXPECT_EQ(ReadAll(fd, 60000).size(), 8u * 4) << server.Log();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  close(fd);
  EXPECT_TRUE(server.Settles(30));
  // The report's lines and the end, each naming the connection.
  std::string log = server.Log();
  EXPECT_EQ(Count(log, ": KvNetServer\nServer: child "), 1u) << log;
  EXPECT_EQ(Count(log, ": connection ended after its time limit of 4 s"), 1u) << log;
  EXPECT_EQ(Count(log, " ended: limit (connection time of 4 s), status 1.\n"), 1u) << log;
  EXPECT_NE(access((dir.data + "/partial.tga").c_str(), F_OK), 0);
  EXPECT_NE(access((dir.data + "/partial.kvt").c_str(), F_OK), 0);
  // Its scene's swap file went with it.
  EXPECT_TRUE(dir.TempFiles().empty());
  EXPECT_TRUE(server.Alive());
}

// SIGTERM, SIGINT, SIGHUP (a terminal's hang-up) or SIGQUIT to the server
// is passed on to its children: each removes the image files its render
// holds open and ends, and the server ends by the signal once they have,
// its children reaped, without a core file.
TEST(NetServerProgram, PassesAStopOnToItsChildren) {
  for (int stop : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(stop);
    DataDirectory dir;
    ServerProcess server(dir.data, {}, dir.temp);
    ASSERT_TRUE(server.Alive());
    // One child held in its render, one waiting for its next message.
    int held = ConnectHeldRender(dir.data, server.port);
    ASSERT_GE(held, 0);
    ASSERT_TRUE(PartialFilesMade(dir.data)) << server.Log();
    std::vector<uint8_t> opening =
        Messages([](KvBinarySceneProxy &p) { p.NewImager((char *)"saver", KvArgList()); }, false);
    int waiting = ConnectLoopback(server.port);
    ASSERT_GE(waiting, 0);
    (void)!write(waiting, opening.data(), opening.size());
    EXPECT_EQ(ReadAll(waiting, 60000, 4), (std::vector<uint8_t>{0, 0, 0, 0})) << server.Log();
    std::vector<pid_t> children = server.Children();
    EXPECT_EQ(children.size(), 2u);

    kill(server.pid, stop);
    int status = Finish(server.pid);
    server.pid = -1;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == stop && !WCOREDUMP(status)) << status;
    for (pid_t child : children) {
      EXPECT_NE(kill(child, 0), 0) << "child " << child << " outlived the server";
      kill(child, SIGKILL);
    }
    std::string log = server.Log();
    std::string name = strsignal(stop);
    EXPECT_EQ(Count(log, "\nServer: signal " + std::to_string(stop) + " (" + name +
                             "), stopping 2 connections.\n"),
              1u)
        << log;
    std::string signal = "signal " + std::to_string(stop) + " (" + name + ")";
    std::string stopped = ": connection stopped by " + signal;
    EXPECT_EQ(Count(log, stopped + "; its partial files were removed\n"), 1u) << log;
    EXPECT_EQ(Count(log, stopped + "\n"), 1u) << log;
    EXPECT_EQ(Count(log, " ended: " + signal + ", status 1.\n"), 2u) << log;
    EXPECT_EQ(Count(log, "Server: stopped.\n"), 1u) << log;
    EXPECT_NE(access((dir.data + "/partial.tga").c_str(), F_OK), 0);
    EXPECT_NE(access((dir.data + "/partial.kvt").c_str(), F_OK), 0);
    EXPECT_EQ(access((dir.data + "/done.tga").c_str(), F_OK), 0);
    EXPECT_TRUE(dir.TempFiles().empty());
    close(held);
    close(waiting);
  }
}

// SIGPIPE (a log pipe whose reader is gone), SIGUSR1 and SIGUSR2 neither end
// the server, which would leave its children rendering, orphaned, nor touch
// them: it goes on serving.
TEST(NetServerProgram, IgnoresSIGPIPEAndTheUserSignals) {
  DataDirectory dir;
  ServerProcess server(dir.data, {}, dir.temp);
  ASSERT_TRUE(server.Alive());
  int held = ConnectHeldRender(dir.data, server.port);
  ASSERT_GE(held, 0);
  ASSERT_TRUE(PartialFilesMade(dir.data)) << server.Log();
  std::vector<pid_t> children = server.Children();
  ASSERT_EQ(children.size(), 1u);
  for (int sent : {SIGPIPE, SIGUSR1, SIGUSR2})
    kill(server.pid, sent);
  // A new connection is served.
  std::vector<uint8_t> opening =
      Messages([](KvBinarySceneProxy &p) { p.NewImager((char *)"saver", KvArgList()); }, false);
  int fd = ConnectLoopback(server.port);
  EXPECT_GE(fd, 0);
  (void)!write(fd, opening.data(), opening.size());
  EXPECT_EQ(ReadAll(fd, 60000, 4), (std::vector<uint8_t>{0, 0, 0, 0})) << server.Log();
  EXPECT_TRUE(server.Alive());
  EXPECT_EQ(kill(children[0], 0), 0);
  EXPECT_EQ(access((dir.data + "/partial.tga").c_str(), F_OK), 0);
  EXPECT_EQ(Count(server.Log(), "Error ("), 0u) << server.Log();
  // Not left rendering should the server have died.
  kill(children[0], SIGKILL);
  close(fd);
  close(held);
}

// A child that dies by a signal is logged with the signal, on a line of
// its own though the child's render progress left its line open; its scene
// leaves no swap file.
TEST(NetServerProgram, LogsAChildEndedByASignal) {
  DataDirectory dir;
  ServerProcess server(dir.data, {"-t", "120"}, dir.temp);
  ASSERT_TRUE(server.Alive());
  // A render far longer than the test: it is killed while under way.
  std::vector<uint8_t> opening =
      Messages([](KvBinarySceneProxy &p) { Shot(p, "tga-saver", "killed.tga", 4096); }, false);
  int fd = ConnectLoopback(server.port);
  ASSERT_GE(fd, 0);
  sockaddr_in local{};
  socklen_t length = sizeof local;
  getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length);
  (void)!write(fd, opening.data(), opening.size());
  // The replies: the child's scene exists.
  EXPECT_EQ(ReadAll(fd, 60000, 16).size(), 16u) << server.Log();
  // Once the render is under way, the files the scene made in the temporary
  // directory (its image's among them) are open and have no name: each has
  // one only between its making and its unlinking, before the render.
  EXPECT_TRUE(server.LogHolds(" - 0.0%", 60)) << server.Log();
  std::vector<pid_t> children = server.Children();
  ASSERT_EQ(children.size(), 1u);
  EXPECT_FALSE(dir.NamelessFilesOf(children[0]).empty());
  EXPECT_TRUE(dir.TempFiles().empty());
  kill(children[0], SIGKILL);
  // Reaped, so logged.
  EXPECT_TRUE(server.Settles(30));
  std::string line = "Server: child " + std::to_string(children[0]) + " for host 127.0.0.1, port " +
                     std::to_string(ntohs(local.sin_port)) + " ended by signal " +
                     std::to_string(SIGKILL) + " (";
  EXPECT_TRUE(server.LogHolds(line, 30)) << server.Log();
  std::string log = server.Log();
  EXPECT_EQ(Count(log, line), 1u) << log;
  size_t at = log.find(line);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(log[at - 1], '\n') << log;
  EXPECT_EQ(Count(log, "ended by signal"), 1u) << log;
  EXPECT_TRUE(ReadAll(fd, 60000).empty());
  close(fd);
  EXPECT_TRUE(dir.TempFiles().empty());
  EXPECT_TRUE(server.Alive());
}

// The log is made of whole lines: the children's text, their render
// progress among it, comes line by line, each line naming its connection,
// and every connection's end is logged with its cause.
TEST(NetServerProgram, LogsEachConnectionsLinesWholeAndItsEndWithTheCause) {
  DataDirectory dir;
  ServerProcess server(dir.data, {"-s", "32", "-n", "0"}, dir.temp);
  ASSERT_TRUE(server.Alive());
  struct Case {
    const char *cause;
    std::vector<uint8_t> input;
    int fd = -1;
    int port = 0;
  };
  std::vector<uint8_t> opening;
  PutInt32(opening, 0);
  std::vector<Case> cases = {
      {"normal end, status 0",
       Messages([](KvBinarySceneProxy &p) { Shot(p, "tga-saver", "whole.tga", 32); })},
      {"fault, status 1", Messages([](KvBinarySceneProxy &p) {
         p.NewObject((char *)"sphere", NetArgs({"radius", "one"}));
       })},
      {"limit (image size), status 1",
       Messages([](KvBinarySceneProxy &p) { Shot(p, "tga-saver", "wide.tga", 64); })},
      {"peer gone, status 1", opening},
      {"peer gone, status 1", HeldRender(dir.data, false)},
      {"signal 15 (Terminated), status 1",
       Messages([](KvBinarySceneProxy &p) { p.NewImager((char *)"saver", KvArgList()); }, false)},
  };
  for (Case &c : cases) {
    c.fd = ConnectLoopback(server.port);
    ASSERT_GE(c.fd, 0);
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(c.fd, reinterpret_cast<sockaddr *>(&local), &length);
    c.port = ntohs(local.sin_port);
    (void)!write(c.fd, c.input.data(), c.input.size());
  }
  // The first three end by themselves; the upload is cut short; the render
  // loses its peer once under way; the last is stopped while it waits.
  for (int i = 0; i < 3; ++i)
    ReadAll(cases[size_t(i)].fd, 60000);
  close(cases[3].fd);
  ASSERT_TRUE(PartialFilesMade(dir.data)) << server.Log();
  close(cases[4].fd);
  EXPECT_EQ(ReadAll(cases[5].fd, 60000, 4).size(), 4u) << server.Log();
  for (int i = 0; i < 1200 && server.Children().size() > 1; ++i)
    usleep(50000);
  std::vector<pid_t> children = server.Children();
  ASSERT_EQ(children.size(), 1u) << server.Log();
  kill(children[0], SIGTERM);
  EXPECT_TRUE(server.Settles(60));
  for (const Case &c : cases)
    EXPECT_TRUE(server.LogHolds("for host 127.0.0.1, port " + std::to_string(c.port) + " ended: " +
                                    c.cause + ".\n",
                                30))
        << c.cause << "\n"
        << server.Log();
  close(cases[5].fd);

  std::string log = server.Log();
  EXPECT_EQ(log.find('\r'), std::string::npos) << log;
  std::set<int> ports;
  for (const Case &c : cases)
    ports.insert(c.port);
  size_t progress = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty())
      continue;
    if (line.rfind("Server: connect from ", 0) == 0 || line.rfind("vadodurivd: ", 0) == 0)
      continue;
    // Every other line is a connection's.
    int pid = 0, port = 0;
    EXPECT_EQ(std::sscanf(line.c_str(), "Server: child %d for host 127.0.0.1, port %d", &pid,
                          &port),
              2)
        << line << "\n"
        << log;
    EXPECT_EQ(ports.count(port), 1u) << line;
    progress += line.find(" - 100.0%") != std::string::npos;
  }
  EXPECT_GE(progress, 1u) << log;
  EXPECT_EQ(Count(log, " ended: "), cases.size()) << log;
  EXPECT_EQ(Count(log, ": reading error: the peer closed the connection\n"), 1u) << log;
  EXPECT_TRUE(server.Alive());
}

TEST(NetServerProgram, CommandLine) {
  std::string program = std::string(VADODURIV_TEST_BINARY_DIR) + "/remote/programs/vadodurivd";
  for (const char *args : {"-p 0", "-p 70000", "-c 0", "-t x", "-s 0", "-n -1", "-o x", "-l -1",
                           "-b -1", "-b x", "-m 2000000", "extra", "-q"}) {
    std::string command = program + " " + args + " 2>/dev/null";
    EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1) << args;
  }
  EXPECT_EQ(WEXITSTATUS(std::system((program + " -h >/dev/null").c_str())), 0);
  // A data directory that does not exist is refused before listening.
  std::string missing = program + " -p 1 -d /nonexistent/dir 2>&1";
  FILE *out = popen(missing.c_str(), "r");
  ASSERT_NE(out, nullptr);
  char line[512];
  std::string text;
  while (std::fgets(line, sizeof line, out))
    text += line;
  EXPECT_EQ(WEXITSTATUS(pclose(out)), 1);
  EXPECT_NE(text.find("cannot use data directory \"/nonexistent/dir\""), std::string::npos) << text;
}

namespace {

// vadodurivd started on a port with its stderr on a pipe, killed (if still
// running) when the test ends.
struct PipedServer {
  pid_t pid = -1;
  int err = -1;
  explicit PipedServer(int port) {
    std::string program = std::string(VADODURIV_TEST_BINARY_DIR) + "/remote/programs/vadodurivd";
    std::string portText = std::to_string(port);
    int fds[2];
    if (pipe(fds) != 0)
      return;
    std::fflush(nullptr);
    pid = fork();
    if (pid == 0) {
      dup2(fds[1], 2);
      close(fds[0]);
      close(fds[1]);
      for (int sent : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE})
        signal(sent, SIG_DFL);
      execl(program.c_str(), "vadodurivd", "-p", portText.c_str(), (char *)nullptr);
      _exit(127);
    }
    close(fds[1]);
    err = fds[0];
  }
  ~PipedServer() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (err >= 0)
      close(err);
  }
  // Its stderr up to the first end of line (or the end of the pipe).
  std::string FirstLine() const {
    std::string line;
    while (line.empty() || line.back() != '\n') {
      std::vector<uint8_t> b = ReadAll(err, 20000, 1);
      if (b.empty())
        break;
      line += char(b[0]);
    }
    return line;
  }
  // Its exit status once it has ended; -1 for an end by a signal.
  int Status() {
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

}  // namespace

// The program announces its port only once the socket listens: on a port
// another process holds it says why it cannot serve and ends, never having
// announced it, and on a free one the port takes connections as soon as the
// line has come.
TEST(NetServerProgram, AnnouncesItsPortOnlyOnceItListens) {
  {
    LoopbackListener taken;
    ASSERT_GE(taken.fd, 0);
    PipedServer server(taken.port);
    std::vector<uint8_t> bytes = ReadAll(server.err, 20000);
    std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(server.Status(), 1) << text;
    EXPECT_NE(text.find("in 'bind' call"), std::string::npos) << text;
    EXPECT_NE(text.find("cannot create connection port"), std::string::npos) << text;
    EXPECT_EQ(text.find("listening"), std::string::npos) << text;
  }
  // A port found free may be taken by another process before the server
  // binds it: the server then ends, and another port is tried.
  for (int attempt = 0; attempt < 5; ++attempt) {
    LoopbackListener probe;
    int port = probe.Release();
    PipedServer server(port);
    std::string line = server.FirstLine();
    if (line.find("listening") == std::string::npos && server.Status() == 1)
      continue;
    EXPECT_EQ(line, "vadodurivd: listening on 127.0.0.1 port " + std::to_string(port) +
                        ", data directory .\n");
    int client = ConnectLoopback(port);
    EXPECT_GE(client, 0) << "no connection right after the line";
    if (client >= 0)
      close(client);
    // A stop passes on to the child that took the connection, if any.
    kill(server.pid, SIGTERM);
    EXPECT_EQ(server.Status(), -1);
    return;
  }
  ADD_FAILURE() << "no free port served";
}

TEST(NetServerProgramDeathTest, APeerCannotReachFilesOutsideTheDataDirectory) {
  DataDirectory dir;
  ServerProcess server(dir.data);
  ASSERT_TRUE(server.Alive());
  KvNetSceneProxyPort = short(server.port);
  std::string absolute = dir.top + "/outside.tga";
  for (std::string name : {std::string("../outside.tga"), absolute}) {
    EXPECT_EXIT(
        {
          KvNetSceneProxy proxy;
          proxy.NewTexture(&name[0]);
        },
        testing::ExitedWithCode(1), "KvNetSceneProxy\nreading error");
  }
  EXPECT_EXIT(
      {
        KvNetSceneProxy proxy;
        proxy.NewImager((char *)"tga-saver", NetArgs({"file", "../stolen.tga"}));
      },
      testing::ExitedWithCode(1), "reading error");
  EXPECT_TRUE(server.Settles(30));
  EXPECT_EQ(Count(server.Log(), "is outside the data directory"), 3u) << server.Log();
  EXPECT_TRUE(server.Alive());
}
