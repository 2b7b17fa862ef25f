// KvNetServer: accepts connections on the scene port and forks one child per
// connection.  The parent reaps its finished children, retries transient
// accept failures, drops a connection it cannot fork for or that exceeds the
// child limit, and goes on.  Each child replays the stream on its own scene
// without translating handles, since the peer holds the scene's own.
#include "remote/net_server.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <system_error>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "foundation/error.h"
#include "foundation/resource.h"
#include "remote/binary_server.h"
#include "remote/net_scene_proxy.h"
#include "remote/scene_messages.h"
#include "remote/tcp.h"
#include "scene/scene.h"
#include "scene/scene_path.h"
#include "scene/scene_proxy.h"

namespace {

const char *const kLocation = "KvNetServer";

// Creates the element of a creation message and returns its handle.
long Create(KvScene &scene, const KvSceneMessage &m) {
  switch (m.code) {
    case KV_MSG_NEW_CAMERA:
      return scene.NewCamera(m.name, m.args);
    case KV_MSG_NEW_IMAGER:
      return scene.NewImager(m.name, m.args);
    case KV_MSG_NEW_INTERFACE:
      return scene.NewInterface(m.name, m.args);
    case KV_MSG_NEW_INTERIOR:
      return scene.NewInterior(m.name, m.args);
    case KV_MSG_NEW_LIGHT:
      return scene.NewLight(m.name, m.args);
    case KV_MSG_NEW_MATERIAL:
      return scene.NewMaterial(m.name, m.args);
    case KV_MSG_NEW_OBJECT:
      return scene.NewObject(m.name, m.args);
    case KV_MSG_NEW_PATTERN:
      return scene.NewPattern(m.name, m.args);
    case KV_MSG_NEW_TEXTURE:
      return scene.NewTexture(m.name);
    default:
      return scene.NewTrimmer(m.name, m.args);
  }
}

// Replays one message other than Begin, End, the creations and Render.
void Apply(KvScene &scene, const KvSceneMessage &m) {
  switch (m.code) {
    case KV_MSG_IMAGER_BEGIN:
      scene.ImagerBegin(m.handle);
      break;
    case KV_MSG_IMAGER_END:
      scene.ImagerEnd();
      break;
    case KV_MSG_INTERIOR_BEGIN:
      scene.InteriorBegin(m.handle);
      break;
    case KV_MSG_INTERIOR_END:
      scene.InteriorEnd();
      break;
    case KV_MSG_LIGHT_ON:
      scene.LightOn(m.handle);
      break;
    case KV_MSG_LIGHT_OFF:
      scene.LightOff(m.handle);
      break;
    case KV_MSG_LIGHT_BEGIN:
      scene.LightBegin();
      break;
    case KV_MSG_LIGHT_END:
      scene.LightEnd();
      break;
    case KV_MSG_MATERIAL_BEGIN:
      scene.MaterialBegin(m.handle);
      break;
    case KV_MSG_MATERIAL_END:
      scene.MaterialEnd();
      break;
    case KV_MSG_ADD_OBJECT:
      scene.AddObject(m.handle);
      break;
    case KV_MSG_TRANSFORM_BEGIN:
      scene.TransformBegin(m.transform);
      break;
    case KV_MSG_TRANSFORM_END:
      scene.TransformEnd();
      break;
    case KV_MSG_RADIOSITY:
      scene.Radiosity();
      break;
    default:
      break;
  }
}

bool IsCreation(long code) { return code >= KV_MSG_NEW_CAMERA && code <= KV_MSG_NEW_TRIMMER; }

// Accept failures that concern one connection or a passing shortage.
bool Transient(int error) {
  switch (error) {
    case EINTR:
    case EAGAIN:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM:
    case EPERM:
      return true;
    default:
      return false;
  }
}

// The time limit of a connection's writes (a peer that does not read its
// replies); 0 lifts it.
void SetWriteTimeout(int fd, long seconds) {
  struct timeval tv;
  tv.tv_sec = seconds > 0 ? seconds : 0;
  tv.tv_usec = 0;
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// A reason a child ends with, made before it can be needed: its report and
// the cause the server logs with the connection's end.
struct Reason {
  char text[120];
  size_t length = 0;
  char cause[80];
  size_t causeLength = 0;
  void Set(const std::string &what, const std::string &why) {
    length = what.size() < sizeof text ? what.size() : sizeof text - 1;
    std::memcpy(text, what.data(), length);
    text[length] = '\0';
    causeLength = why.size() < sizeof cause ? why.size() : sizeof cause - 1;
    std::memcpy(cause, why.data(), causeLength);
    cause[causeLength] = '\0';
  }
};

// A child of the server tells it the cause of its end on its log pipe, in a
// line of its own that starts with this byte; the server logs it with the
// connection's end instead of passing it on.
constexpr char kCauseMark = '\x01';
volatile sig_atomic_t gTellsCause = 0;

// Tells the server the cause of the end, from any thread or a signal
// handler.
void TellCause(const char *cause, size_t length) {
  if (!gTellsCause)
    return;
  char line[96];
  size_t n = 0;
  line[n++] = '\n';
  line[n++] = kCauseMark;
  for (size_t i = 0; i < length && n + 1 < sizeof line; ++i)
    line[n++] = cause[i];
  line[n++] = '\n';
  (void)!write(2, line, n);
}

// The cause of a fault that a limit of the connection raised, told should
// the fault end the child.
Reason gLimitCause;

// How long a connection may keep its child waiting.  The opening message
// must be complete by its deadline, however its bytes are spread; at any
// time the peer may stay silent for at most the idle time; and a message
// that has begun must bring KV_NET_PROGRESS_BYTES in each idle-time window
// until it is complete.  Only the time the child waits for input counts:
// each message's times start when the child turns to read it.  Whole
// messages, however slow, meet none of these; the building time bounds
// them: the connection's time outside its renders, from its start.
class ConnectionPace : public KvNetReadPace {
 public:
  ConnectionPace(const KvNetServerOptions &options, KvNetServerClock &clock_)
      : clock(clock_),
        openingSeconds(options.openingSeconds),
        idleSeconds(options.idleSeconds),
        buildSeconds(options.buildSeconds),
        idle(options.idleSeconds > 0 ? options.idleSeconds * 1000LL : 0) {
    long long now = clock.Now();
    openingEnd = openingSeconds > 0 ? now + openingSeconds * 1000LL : -1;
    buildEnd = buildSeconds > 0 ? now + buildSeconds * 1000LL : -1;
    lastInput = windowStart = now;
  }

  // A render's time does not count against the building time.
  void RenderBegins() { renderStart = clock.Now(); }
  void RenderEnded() {
    if (buildEnd >= 0)
      buildEnd += clock.Now() - renderStart;
  }

  // The opening message is in; the next one begins with what has arrived of
  // it already.
  void NextMessage(size_t buffered) {
    openingEnd = -1;
    lastInput = windowStart = clock.Now();
    begun = buffered > 0;
    windowBytes = (long long)buffered;
  }

  void AwaitInput(int fd) override {
    for (;;) {
      long long now = clock.Now();
      // The nearest of the limits that apply, and which one it is.
      long long left = -1;
      Limit why = kNone;
      auto limit = [&](long long end, Limit which) {
        if (why == kNone || end - now < left) {
          left = end - now;
          why = which;
        }
      };
      if (openingEnd >= 0)
        limit(openingEnd, kOpening);
      if (buildEnd >= 0)
        limit(buildEnd, kBuilding);
      if (idle > 0) {
        limit(lastInput + idle, kSilent);
        if (begun) {
          Roll(now);
          if (windowBytes < KV_NET_PROGRESS_BYTES)
            limit(windowStart + idle, kProgress);
        }
      }
      if (why != kNone && left <= 0)
        Drop(why);
      if (clock.Wait(fd, why != kNone ? left : -1))
        return;
    }
  }

  void Received(size_t count) override {
    long long now = clock.Now();
    if (!begun) {
      begun = true;
      windowStart = now;
      windowBytes = 0;
    } else {
      Roll(now);
    }
    lastInput = now;
    windowBytes += (long long)count;
  }

 private:
  // Moves past the windows that brought enough.
  void Roll(long long now) {
    while (idle > 0 && now >= windowStart + idle && windowBytes >= KV_NET_PROGRESS_BYTES) {
      windowStart += idle;
      windowBytes = 0;
    }
  }

  enum Limit { kNone, kOpening, kBuilding, kSilent, kProgress };

  [[noreturn]] void Drop(Limit why) {
    static const char *const causes[] = {"", "limit (opening time)", "limit (building time)",
                                         "limit (silence)", "limit (slow message)"};
    gLimitCause.Set("", causes[why]);
    if (why == kOpening)
      KvStreamFault(kLocation,
                    KvFormatMessage("opening message not complete within %ld s", openingSeconds));
    if (why == kBuilding)
      KvStreamFault(kLocation,
                    KvFormatMessage("scene not built within %ld s (renders not counted)",
                                    buildSeconds));
    if (why == kSilent)
      KvStreamFault(kLocation, KvFormatMessage("connection silent for %ld s", idleSeconds));
    KvStreamFault(kLocation, KvFormatMessage("message too slow: fewer than %ld bytes in %ld s",
                                             KV_NET_PROGRESS_BYTES, idleSeconds));
  }

  KvNetServerClock &clock;
  long openingSeconds, idleSeconds, buildSeconds;
  long long idle;        // milliseconds; 0 for no limit
  long long openingEnd;  // deadline of the opening message, or -1
  long long buildEnd;    // deadline of the building time, or -1
  long long renderStart = 0;
  long long lastInput;   // when bytes last came, or the message's reading began
  long long windowStart;
  long long windowBytes = 0;
  bool begun = false;  // bytes of the message being read have arrived
};

// The data root of the connection being served, with a closing '/', and
// its length (0 while there is none): made before any signal handler can
// need it.
char gRootPrefix[PATH_MAX + 2];
volatile sig_atomic_t gRootPrefixLength = 0;

void SetRootPrefix(const char *dataRoot) {
  gRootPrefixLength = 0;
  char *real = realpath(dataRoot, nullptr);
  if (!real)
    return;
  size_t n = std::strlen(real);
  if (n + 2 <= sizeof gRootPrefix) {
    std::memcpy(gRootPrefix, real, n);
    if (n == 0 || real[n - 1] != '/')
      gRootPrefix[n++] = '/';
    gRootPrefix[n] = '\0';
    gRootPrefixLength = sig_atomic_t(n);
  }
  std::free(real);
}

// Removes the files the process holds open for writing below the data root:
// while a render runs, these are its partial images.  Each is removed by its
// name only while that name still leads to the open file.  Makes only calls
// that a signal handler may make; returns how many it removed.
long RemoveFilesBeingWritten() {
  size_t rootLength = size_t(gRootPrefixLength);
  if (rootLength == 0)
    return 0;
  int dir = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0)
    return 0;
  long removed = 0;
  alignas(struct dirent64) char entries[4096];
  ssize_t got;
  while ((got = getdents64(dir, entries, sizeof entries)) > 0) {
    for (ssize_t at = 0; at < got;) {
      const struct dirent64 *e = reinterpret_cast<const struct dirent64 *>(entries + at);
      at += e->d_reclen;
      // "/proc/self/fd/<n>", its number read as it is copied.
      char link[32] = "/proc/self/fd/";
      size_t length = std::strlen(link);
      long fd = 0;
      const char *digit = e->d_name;
      for (; *digit >= '0' && *digit <= '9' && length + 1 < sizeof link && fd < INT_MAX / 10;
           ++digit) {
        fd = fd * 10 + (*digit - '0');
        link[length++] = *digit;
      }
      link[length] = '\0';
      if (digit == e->d_name || *digit || fd == dir)
        continue;
      int flags = fcntl(int(fd), F_GETFL);
      struct stat open;
      if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || fstat(int(fd), &open) != 0 ||
          !S_ISREG(open.st_mode))
        continue;
      char path[PATH_MAX];
      ssize_t n = readlink(link, path, sizeof path - 1);
      if (n <= 0)
        continue;
      path[n] = '\0';
      struct stat named;
      if (size_t(n) > rootLength && std::memcmp(path, gRootPrefix, rootLength) == 0 &&
          lstat(path, &named) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino &&
          unlink(path) == 0)
        ++removed;
    }
  }
  close(dir);
  return removed;
}

// The signals that stop the server and each child it serves: asked for by
// a user (SIGTERM, SIGINT), or by the terminal, which sends SIGHUP when it
// hangs up and SIGQUIT on its quit key to the server and its children alike.
constexpr int kStops[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
constexpr int kStopCount = int(sizeof kStops / sizeof kStops[0]);

Reason gGone, gLifeEnded, gStopped[kStopCount];
// The connection's stream was closed by its peer (set as it is released).
bool gPeerClosed = false;
std::atomic<bool> gEnding{false};

// The signals that end a child: its time limit and the stops.
void AddEndings(sigset_t &set) {
  sigaddset(&set, SIGALRM);
  for (int signal : kStops)
    sigaddset(&set, signal);
}

// Ends the child at once, from any thread or a signal handler: the files
// being written in the data root are removed, the reason is reported and
// the status is 1.  A second ending meanwhile, on another thread, waits for
// the first; none can interrupt it on its own.
[[noreturn]] void EndConnection(const Reason &reason) {
  sigset_t stops;
  sigemptyset(&stops);
  AddEndings(stops);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  if (gEnding.exchange(true))
    for (;;)
      pause();
  long removed = RemoveFilesBeingWritten();
  char message[256];
  size_t n = 0;
  auto add = [&](const char *text, size_t length) {
    if (length > sizeof message - n)
      length = sizeof message - n;
    std::memcpy(message + n, text, length);
    n += length;
  };
  static const char head[] = "\nError (KvFault):\nKvNetServer\n";
  static const char partial[] = "; its partial files were removed";
  add(head, sizeof head - 1);
  add(reason.text, reason.length);
  if (removed > 0)
    add(partial, sizeof partial - 1);
  add("\n\n", 2);
  (void)!write(2, message, n);
  TellCause(reason.cause, reason.causeLength);
  _exit(1);
}

void LifeEnded(int) { EndConnection(gLifeEnded); }

void Stopped(int signal) {
  int i = 0;
  while (i + 1 < kStopCount && kStops[i] != signal)
    ++i;
  EndConnection(gStopped[i]);
}

// Watches the peer while the child renders.  The peer's client sends its
// remaining messages (End at least) without waiting for the render, so a
// thread reads ahead what arrives, at most kReadAhead bytes, and measures
// the messages: when the input ends before an End message, the peer is
// gone, and the child ends at once, its partial files removed.  Once End
// has arrived, or the look-ahead is full, the render is left to finish.
// The bytes read ahead go back to the stream when the watch ends.
class PeerWatch {
 public:
  explicit PeerWatch(KvNetIOStream &stream_) : stream(stream_) {
    if (gRootPrefixLength == 0)
      return;
    bytes.assign(stream.BufferedBytes(), stream.BufferedBytes() + stream.Buffered());
    kept = bytes.size();
    if (pipe2(stop, O_CLOEXEC) != 0)
      return;
    // The watch never takes an ending signal: the render's thread does, at
    // a point where each file it made is held by its descriptor.
    sigset_t endings, before;
    sigemptyset(&endings);
    AddEndings(endings);
    pthread_sigmask(SIG_BLOCK, &endings, &before);
    try {
      watcher = std::thread([this] { Run(); });
    } catch (const std::system_error &) {
      // No thread to be had: the render goes unwatched.
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }

  ~PeerWatch() {
    if (watcher.joinable()) {
      (void)!write(stop[1], "", 1);
      watcher.join();
    }
    for (int fd : stop)
      if (fd >= 0)
        close(fd);
    stream.Feed(bytes.data() + kept, bytes.size() - kept);
  }

 private:
  static constexpr size_t kReadAhead = size_t(1) << 20;

  void Run() {
    size_t scanned = 0;
    bool broken = false;
    for (;;) {
      if (!broken) {
        size_t complete = 0;
        KvMessageScan scan = KvScanBinaryMessages(
            reinterpret_cast<const unsigned char *>(bytes.data()) + scanned,
            bytes.size() - scanned, complete);
        scanned += complete;
        if (scan == KvMessageScan::kEnd)
          return;
        // The child refuses the stream after the render; its end still
        // tells whether the peer is there.
        broken = scan == KvMessageScan::kBroken;
      }
      bool full = bytes.size() >= kReadAhead;
      struct pollfd p[2] = {{stop[0], POLLIN, 0}, {stream.GetDescriptor(), POLLIN, 0}};
      if (poll(p, full ? 1 : 2, -1) < 0) {
        if (errno == EINTR)
          continue;
        return;
      }
      if (p[0].revents)
        return;
      if (full || !p[1].revents)
        continue;
      char piece[16384];
      size_t room = kReadAhead - bytes.size();
      ssize_t got = recv(stream.GetDescriptor(), piece, room < sizeof piece ? room : sizeof piece,
                         MSG_DONTWAIT);
      if (got > 0) {
        bytes.insert(bytes.end(), piece, piece + got);
        continue;
      }
      if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        continue;
      Gone();
    }
  }

  [[noreturn]] void Gone() { EndConnection(gGone); }

  KvNetIOStream &stream;
  std::vector<char> bytes;  // the stream's unread bytes, then those read ahead
  size_t kept = 0;          // how many of them the stream holds already
  int stop[2] = {-1, -1};
  std::thread watcher;
};

// What a call of KvNetServeConnection holds: the stream, its reader, the
// message being read, the scene and, while it renders, the watch.
struct Served;
Served *gServed = nullptr;
struct Served : KvCutShortWork {
  Served(int fd, long long maxValueBytes)
      : stream(fd, kLocation), reader(stream, kLocation, maxValueBytes) {
    gServed = this;
  }
  ~Served() override {
    gPeerClosed = gPeerClosed || stream.PeerClosed();
    gServed = nullptr;
    delete watch;
    if (scene) {
      KvDeleteCameras(scene);
      delete scene;
    }
  }
  KvNetIOStream stream;
  KvBinaryMessageReader reader;
  KvSceneMessage message;
  KvScene *scene = nullptr;
  PeerWatch *watch = nullptr;
};

// At a child's exit: the cause of a fault that ends it, when it is known
// (a peer that closed the connection, a limit).
void TellFaultCause() {
  if (gServed && gServed->stream.PeerClosed())
    gPeerClosed = true;
  if (gPeerClosed)
    TellCause("peer gone", 9);
  else if (gLimitCause.causeLength)
    TellCause(gLimitCause.cause, gLimitCause.causeLength);
}

// Renders after checking the image size; the render's time is kept out of
// the building time, and the peer is watched meanwhile.
void Render(Served &served, const KvNetServerOptions &options, ConnectionPace &pace) {
  const KvSceneMessage &m = served.message;
  long maxImageSize = options.maxImageSize;
  if (m.width < 1 || m.width > maxImageSize || m.height < 1 || m.height > maxImageSize) {
    gLimitCause.Set("", "limit (image size)");
    KvStreamFault(kLocation, KvFormatMessage("image size %ld x %ld is outside 1 to %ld", m.width,
                                             m.height, maxImageSize));
  }
  pace.RenderBegins();
  served.watch = new PeerWatch(served.stream);
  served.scene->Render(m.handle, m.width, m.height, m.window[0], m.window[1], m.window[2],
                       m.window[3]);
  delete served.watch;
  served.watch = nullptr;
  pace.RenderEnded();
}

// A child being served: its peer's address and port, and the pipe that
// its stderr writes to: the server reads it and logs each of its lines
// whole, naming the connection.
struct Child {
  in_addr_t address;
  int port;
  int log = -1;         // read end of the child's stderr, or -1 once closed
  std::string pending;  // the text of a line not yet ended
  long long pendingSince = 0;
  std::string cause;  // the cause the child told, if any
};
std::map<pid_t, Child> gChildren;

// The time in milliseconds, for the lines left open.
long long Milliseconds() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Logs one line of a child's text, unless it is blank or tells its cause.
void ChildLine(pid_t pid, Child &child, const std::string &text) {
  if (!text.empty() && text[0] == kCauseMark) {
    child.cause = text.substr(1);
    return;
  }
  if (text.find_first_not_of(" \t") == std::string::npos)
    return;
  struct in_addr address;
  address.s_addr = child.address;
  std::fprintf(stderr, "Server: child %d for host %s, port %d: %s\n", int(pid), inet_ntoa(address),
               child.port, text.c_str());
}

// Logs the line a child left open (its render progress, which moves back
// with a carriage return rather than ends its lines).
void FlushPending(pid_t pid, Child &child) {
  if (!child.pending.empty())
    ChildLine(pid, child, child.pending);
  child.pending.clear();
}

// Reads what the child wrote and logs its lines: a line feed or a carriage
// return ends one.  At the end of the pipe, or when `all` and nothing more
// is there, the pipe is closed.
void ReadChildLog(pid_t pid, Child &child, bool all) {
  while (child.log >= 0) {
    char piece[4096];
    ssize_t got = read(child.log, piece, sizeof piece);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      if (got == 0 || all || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        FlushPending(pid, child);
        close(child.log);
        child.log = -1;
      }
      return;
    }
    for (ssize_t i = 0; i < got; ++i) {
      char c = piece[i];
      if (c == '\n' || c == '\r') {
        FlushPending(pid, child);
        continue;
      }
      if (child.pending.empty())
        child.pendingSince = Milliseconds();
      // A line longer than any the library prints is logged in pieces.
      if (child.pending.size() >= 4000)
        FlushPending(pid, child);
      child.pending.push_back(c);
    }
  }
}

// Logs the end of a connection with its cause, after the rest of its
// child's text.
void Ended(pid_t pid, int status) {
  auto found = gChildren.find(pid);
  if (found == gChildren.end())
    return;
  Child &child = found->second;
  ReadChildLog(pid, child, true);
  struct in_addr address;
  address.s_addr = child.address;
  if (WIFSIGNALED(status)) {
    int signal = WTERMSIG(status);
    const char *name = strsignal(signal);
    std::fprintf(stderr, "Server: child %d for host %s, port %d ended by signal %d (%s).\n",
                 int(pid), inet_ntoa(address), child.port, signal, name ? name : "unknown");
    return;
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::string cause = code == 0 ? "normal end" : !child.cause.empty() ? child.cause : "fault";
  std::fprintf(stderr, "Server: child %d for host %s, port %d ended: %s, status %d.\n", int(pid),
               inet_ntoa(address), child.port, cause.c_str(), code);
}

// Reaps every finished child and logs its end.
void Reap() {
  int status;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
    Ended(pid, status);
    gChildren.erase(pid);
  }
  // None left to wait for: none is being served.
  if (pid < 0 && errno == ECHILD) {
    for (auto &child : gChildren)
      if (child.second.log >= 0)
        close(child.second.log);
    gChildren.clear();
  }
}

// Waits at most `milliseconds` (-1: without end) for the listener (when
// not -1) or a child's text, with the signals of `mask`, and logs the text
// that came; lines left open for a second are logged as they are.  Answers
// whether the listener is ready.
bool AwaitWork(int listener, int milliseconds, const sigset_t *mask) {
  std::vector<struct pollfd> fds;
  std::vector<pid_t> owners;
  if (listener >= 0)
    fds.push_back({listener, POLLIN, 0});
  for (auto &child : gChildren) {
    if (child.second.log < 0)
      continue;
    fds.push_back({child.second.log, POLLIN, 0});
    owners.push_back(child.first);
  }
  struct timespec wait = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  int ready = ppoll(fds.data(), fds.size(), milliseconds < 0 ? nullptr : &wait, mask);
  const size_t first = listener >= 0 ? 1 : 0;
  for (size_t i = first; ready > 0 && i < fds.size(); ++i) {
    auto child = gChildren.find(owners[i - first]);
    if (fds[i].revents && child != gChildren.end())
      ReadChildLog(child->first, child->second, false);
  }
  const long long now = Milliseconds();
  for (auto &child : gChildren)
    if (!child.second.pending.empty() && now - child.second.pendingSince >= 1000)
      FlushPending(child.first, child.second);
  return ready > 0 && listener >= 0 && (fds[0].revents & POLLIN);
}

long ConnectionsFrom(in_addr_t address) {
  long n = 0;
  for (const auto &child : gChildren)
    n += child.second.address == address;
  return n;
}

// Wakes the parent's wait when a child ends.
void ChildEnded(int) {}

// The stop the parent was asked for: one of kStops, 0 for none.
volatile sig_atomic_t gStopSignal = 0;

void StopAsked(int signal) { gStopSignal = signal; }

// Stops the server on `signal`: no connection is taken any more, the signal
// is passed on to every child (each removes its partial files and ends),
// and once all have ended the server ends by the same signal, without a
// core file (SIGQUIT would leave one: the stop was orderly).
[[noreturn]] void StopServer(int signal, int listener) {
  close(listener);
  const char *name = strsignal(signal);
  std::fprintf(stderr, "\nServer: signal %d (%s), stopping %ld connections.\n", signal,
               name ? name : "unknown", long(gChildren.size()));
  for (const auto &child : gChildren)
    kill(child.first, signal);
  // Their text is logged while they end, so that none waits on a full pipe.
  sigset_t waking;
  sigprocmask(SIG_SETMASK, nullptr, &waking);
  sigdelset(&waking, SIGCHLD);
  while (!gChildren.empty()) {
    Reap();
    if (!gChildren.empty())
      AwaitWork(-1, 100, &waking);
  }
  std::fprintf(stderr, "Server: stopped.\n");
  std::fflush(nullptr);
  struct rlimit noCore = {0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal, &plain, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);
}

}  // namespace

KvNetServerClock::~KvNetServerClock() = default;

long long KvNetServerClock::Now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

bool KvNetServerClock::Wait(int fd, long long milliseconds) {
  struct pollfd p = {fd, POLLIN, 0};
  int timeout = milliseconds < 0 ? -1 : milliseconds > INT_MAX ? INT_MAX : int(milliseconds);
  int n = poll(&p, 1, timeout);
  // An interrupted wait is measured again by the caller; a failed one is
  // left to the read to report.
  return n > 0 || (n < 0 && errno != EINTR);
}

void KvNetLimitConnection(long lifeSeconds) {
  gLifeEnded.Set(KvFormatMessage("connection ended after its time limit of %ld s", lifeSeconds),
                 KvFormatMessage("limit (connection time of %ld s)", lifeSeconds));
  for (int i = 0; i < kStopCount; ++i) {
    const char *name = strsignal(kStops[i]);
    std::string signal = KvFormatMessage("signal %d (%s)", kStops[i], name ? name : "unknown");
    gStopped[i].Set("connection stopped by " + signal, signal);
  }
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  AddEndings(action.sa_mask);
  for (int signal : kStops) {
    // A signal the process was started to ignore stays ignored.
    struct sigaction now;
    if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN)
      continue;
    action.sa_handler = Stopped;
    sigaction(signal, &action, nullptr);
  }
  if (lifeSeconds > 0) {
    action.sa_handler = LifeEnded;
    sigaction(SIGALRM, &action, nullptr);
    alarm(unsigned(lifeSeconds));
  }
}

void KvNetServeConnection(int fd, const char *dataRoot, const KvNetServerOptions &options) {
  // An ending is the connection's: one process serving another after an
  // ending that went back to it (a fuzzing runner's, whose process-ending
  // calls return) begins it with none, or its own ending would wait forever.
  gEnding = false;
  gGone.Set("peer closed the connection before End during the render", "peer gone");
  gLimitCause.Set("", "");
  gPeerClosed = false;
  SetRootPrefix(dataRoot);
  KvNetServerClock systemClock;
  ConnectionPace pace(options, options.clock ? *options.clock : systemClock);
  Served &served = *new Served(fd, options.maxValueBytes);
  KvNetIOStream &stream = served.stream;
  KvBinaryMessageReader &reader = served.reader;
  KvSceneMessage &m = served.message;
  stream.SetPace(&pace);
  SetWriteTimeout(fd, options.idleSeconds);
  if (reader.ReadCode() != KV_MSG_BEGIN)
    KvStreamFault(kLocation, "wrong starting message");

  served.scene = new KvScene(10240);
  KvScene &scene = *served.scene;
  if (!KvSetSceneDataRoot(&scene, dataRoot))
    KvStreamFault(kLocation, KvFormatMessage("cannot use data directory \"%s\"", dataRoot));
  for (;;) {
    pace.NextMessage(stream.Buffered());
    m.code = reader.ReadCode();
    if (m.code == KV_MSG_END)
      break;
    if (m.code <= KV_MSG_BEGIN)
      reader.Unrecognized(m.code);
    reader.ReadBody(m);
    if (IsCreation(m.code))
      KvWriteInt32(stream, Create(scene, m), kLocation);
    else if (m.code == KV_MSG_RENDER)
      Render(served, options, pace);
    else
      Apply(scene, m);
  }
  delete &served;
}

void KvNetServer() { KvNetServer(KvNetServerOptions()); }

void KvNetServer(const KvNetServerOptions &options) {
  nw_init("Vadoduriv", 0);

  const char *directory = options.dataDirectory ? options.dataDirectory : ".";
  char *root = realpath(directory, nullptr);
  struct stat st;
  if (!root || stat(root, &st) != 0 || !S_ISDIR(st.st_mode))
    KvStreamFault(kLocation, KvFormatMessage("cannot use data directory \"%s\"", directory));
  long maxChildren = options.maxChildren > 0 ? options.maxChildren : 1;

  int listener = nw_make_socket_at((unsigned short)KvNetSceneProxyPort, options.address);
  if (listener < 0)
    KvStreamFault(kLocation, "cannot create connection port");
  if (listen(listener, 5) < 0)
    KvStreamFault(kLocation, "cannot listen for connections");
  if (options.listening)
    options.listening(options);

  // A child's end wakes the wait below (and only it), so that it is reaped
  // and logged at once; so does a stop (kStops, unless the server was
  // started to ignore it).
  sigset_t blocked, waking, original;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGCHLD);
  for (int signal : kStops)
    sigaddset(&blocked, signal);
  sigprocmask(SIG_BLOCK, &blocked, &original);
  waking = original;
  sigdelset(&waking, SIGCHLD);
  for (int signal : kStops)
    sigdelset(&waking, signal);
  struct sigaction onChild {};
  onChild.sa_handler = ChildEnded;
  sigemptyset(&onChild.sa_mask);
  onChild.sa_flags = SA_NOCLDSTOP;
  struct sigaction previousOnChild;
  sigaction(SIGCHLD, &onChild, &previousOnChild);
  struct sigaction onStop {};
  onStop.sa_handler = StopAsked;
  sigemptyset(&onStop.sa_mask);
  struct sigaction previousOnStop[kStopCount];
  for (int i = 0; i < kStopCount; ++i) {
    sigaction(kStops[i], nullptr, &previousOnStop[i]);
    if (previousOnStop[i].sa_handler != SIG_IGN)
      sigaction(kStops[i], &onStop, nullptr);
  }
  // The server and its children never end of a log pipe that closed (a
  // write to it fails instead), nor of the user signals, which they do not
  // use: either would leave the children orphaned or their partial images
  // behind.  A handler the process set stays.
  for (int signal : {SIGPIPE, SIGUSR1, SIGUSR2}) {
    struct sigaction now;
    if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_DFL)
      std::signal(signal, SIG_IGN);
  }

  for (;;) {
    Reap();
    // Wake at least once a second all the same.
    bool ready = AwaitWork(listener, 1000, &waking);
    if (gStopSignal)
      StopServer(gStopSignal, listener);
    if (!ready)
      continue;

    struct sockaddr_in peer;
    socklen_t length = sizeof peer;
    int fd = accept(listener, reinterpret_cast<struct sockaddr *>(&peer), &length);
    if (fd < 0) {
      int error = errno;
      if (!Transient(error))
        KvStreamFault(kLocation, "error accepting connection");
      // Out of descriptors or memory: give the children a moment.
      if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM)
        usleep(100000);
      continue;
    }
    std::fprintf(stderr, "Server: connect from host %s, port %d.\n", inet_ntoa(peer.sin_addr),
                 int(ntohs(peer.sin_port)));

    Reap();
    long children = long(gChildren.size());
    if (children >= maxChildren) {
      std::fprintf(stderr, "Server: %ld connections already served, closing host %s, port %d.\n",
                   children, inet_ntoa(peer.sin_addr), int(ntohs(peer.sin_port)));
      close(fd);
      continue;
    }
    // One address cannot take every place.
    long fromPeer = ConnectionsFrom(peer.sin_addr.s_addr);
    if (options.maxPerPeer > 0 && fromPeer >= options.maxPerPeer) {
      std::fprintf(stderr, "Server: %ld connections already served for host %s, closing port %d.\n",
                   fromPeer, inet_ntoa(peer.sin_addr), int(ntohs(peer.sin_port)));
      close(fd);
      continue;
    }
    // Replies are small and awaited: send them at once.
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // The child's stderr: a pipe that the server logs line by line.
    int log[2] = {-1, -1};
    if (pipe2(log, O_CLOEXEC) != 0)
      log[0] = log[1] = -1;
    // Nothing buffered may be written twice, by the parent and the child.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
      KvReportError("forking error", kLocation, 0);
      close(fd);
      for (int end : log)
        if (end >= 0)
          close(end);
      continue;
    }
    if (pid == 0) {
      close(listener);
      for (auto &child : gChildren)
        if (child.second.log >= 0)
          close(child.second.log);
      gChildren.clear();
      if (log[1] >= 0) {
        dup2(log[1], 2);
        close(log[0]);
        close(log[1]);
        gTellsCause = 1;
        std::atexit(TellFaultCause);
      }
      sigaction(SIGCHLD, &previousOnChild, nullptr);
      for (int i = 0; i < kStopCount; ++i)
        sigaction(kStops[i], &previousOnStop[i], nullptr);
      // A stop that came meanwhile waits, blocked, for the child's own
      // handlers.
      KvNetLimitConnection(options.lifeSeconds);
      sigprocmask(SIG_SETMASK, &original, nullptr);
      KvNetServeConnection(fd, root, options);
      std::exit(0);
    }
    close(fd);
    Child &child = gChildren[pid];
    child.address = peer.sin_addr.s_addr;
    child.port = int(ntohs(peer.sin_port));
    if (log[1] >= 0) {
      close(log[1]);
      fcntl(log[0], F_SETFL, fcntl(log[0], F_GETFL) | O_NONBLOCK);
      child.log = log[0];
    }
  }
}
