// Error records, the default handler's texts and exit, the resource
// registry and the locks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "foundation/error.h"
#include "foundation/lock.h"
#include "foundation/resource.h"
#include "tests/support/temp_files.h"

namespace {

using kvtest::Contents;

// A resource owning a temporary file; it appends its tag to a log when it is
// released, and removes its file.
class TempFileResource : public KvResourceHandler {
 public:
  TempFileResource(const std::string &log, const char *tag) : log_(log), tag_(tag) {
    std::string tmpl = TmpDir() + "/kvres-XXXXXX";
    path_.assign(tmpl.begin(), tmpl.end());
    path_.push_back('\0');
    int fd = mkstemp(path_.data());
    if (fd >= 0)
      close(fd);
  }
  ~TempFileResource() override {
    unlink(path_.data());
    if (!log_.empty()) {
      std::ofstream out(log_, std::ios::app);
      out << tag_;
    }
  }
  std::string Path() const { return path_.data(); }
  static std::string TmpDir() {
    const char *d = std::getenv("DUZOZARUVIDEV");
    return d && *d ? d : "/tmp";
  }

 private:
  std::string log_;
  const char *tag_;
  std::vector<char> path_;
};

// A resource whose release raises a fault of its own.
class FaultingResource : public KvResourceHandler {
 public:
  ~FaultingResource() override {
    KvReportError("cannot remove", "FaultingResource::~FaultingResource()", 1);
  }
};

bool Exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

std::string NewLogPath() {
  char tmpl[4096];
  std::snprintf(tmpl, sizeof tmpl, "%s/kvlog-XXXXXX", TempFileResource::TmpDir().c_str());
  int fd = mkstemp(tmpl);
  close(fd);
  return tmpl;
}

}  // namespace

TEST(Error, RecordCopiesItsTexts) {
  char msg[] = "out of memory";
  KvError e(msg, "KvBBox::SetObjectCount()", 0);
  msg[0] = 'X';
  KvError copy(e);
  EXPECT_STREQ(e.GetString(), "out of memory");
  EXPECT_STREQ(copy.GetLocation(), "KvBBox::SetObjectCount()");
  EXPECT_EQ(copy.GetLevel(), 0);
  KvError assigned("a", "b", 2);
  assigned = e;
  EXPECT_STREQ(assigned.GetString(), "out of memory");
}

TEST(Error, FormattedMessagesHaveNoLengthLimit) {
  std::string name(5000, 'p');
  std::string msg = KvFormatMessage("unknown parameter %s", name.c_str());
  EXPECT_EQ(msg, "unknown parameter " + name);
  EXPECT_EQ(KvFormatMessage("%s", ""), "");
}

TEST(Error, NonFatalLevelsPrintAndReturn) {
  struct Case {
    long level;
    const char *expected;
  } cases[] = {
      {0, "\nError (KvWarning):\nKvBBox::SetObjectCount()\nout of memory\n\n"},
      {2, "\nError (level 2):\nKvBBox::SetObjectCount()\nout of memory\n\n"},
      {-1, "\nError (level -1):\nKvBBox::SetObjectCount()\nout of memory\n\n"},
  };
  for (const Case &c : cases) {
    testing::internal::CaptureStderr();
    KvDefaultErrorHandler(KvError("out of memory", "KvBBox::SetObjectCount()", c.level));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected);
  }
}

TEST(ErrorDeathTest, FaultReleasesResourcesAndExits) {
  std::string log = NewLogPath();
  std::string first, second;
  EXPECT_EXIT(
      {
        TempFileResource *a = new TempFileResource(log, "a");
        TempFileResource *b = new TempFileResource(log, "b");
        // Publish the file names so the parent can check they are gone.
        std::ofstream(log + ".names") << a->Path() << "\n" << b->Path() << "\n";
        KvReportError("out of memory", "KvBBox::SetObjectCount()", 1);
        std::fprintf(stderr, "returned");
      },
      testing::ExitedWithCode(1),
      "^\nError \\(KvFault\\):\nKvBBox::SetObjectCount\\(\\)\nout of memory\n\n$");
  std::ifstream names(log + ".names");
  std::getline(names, first);
  std::getline(names, second);
  ASSERT_FALSE(first.empty());
  EXPECT_FALSE(Exists(first));
  EXPECT_FALSE(Exists(second));
  // Newest first.
  EXPECT_EQ(Contents(log), "ba");
  unlink((log + ".names").c_str());
  unlink(log.c_str());
}

TEST(ErrorDeathTest, FaultDuringReleaseEndsWithoutRecursion) {
  std::string log = NewLogPath();
  EXPECT_EXIT(
      {
        new TempFileResource(log, "a");
        new FaultingResource;
        new TempFileResource(log, "c");
        KvReportError("first", "Test()", 1);
      },
      testing::ExitedWithCode(1),
      "Error \\(KvFault\\):\nTest\\(\\)\nfirst\n\n\nError \\(KvFault\\):\n"
      "FaultingResource::~FaultingResource\\(\\)\ncannot remove\n\n$");
  // The newest resource went first; the nested fault ended the process there.
  EXPECT_EQ(Contents(log), "c");
  unlink(log.c_str());
}

TEST(Resource, RegistryOrderAndUnlinking) {
  std::string log = NewLogPath();
  long base = KvResourceCount();
  KvFreeResources();
  EXPECT_EQ(KvResourceCount(), 0);

  // Deleting the middle one leaves the others; freeing goes newest first.
  auto *a = new TempFileResource(log, "1");
  auto *b = new TempFileResource(log, "2");
  new TempFileResource(log, "3");
  EXPECT_EQ(KvResourceCount(), 3);
  delete b;
  EXPECT_EQ(KvResourceCount(), 2);
  KvFreeResources();
  EXPECT_EQ(KvResourceCount(), 0);
  EXPECT_EQ(Contents(log), "231");

  // Deleting the oldest keeps the newer ones registered.
  a = new TempFileResource("", "");
  b = new TempFileResource("", "");
  auto *c = new TempFileResource("", "");
  std::string pathB = b->Path();
  delete a;
  EXPECT_EQ(KvResourceCount(), 2);
  EXPECT_TRUE(Exists(pathB));
  delete c;
  delete b;
  EXPECT_EQ(KvResourceCount(), base);
  EXPECT_FALSE(Exists(pathB));
  unlink(log.c_str());
}

TEST(Resource, DestructorThatDeletesAnotherHandler) {
  // A handler that owns an older handler deletes it while the registry is
  // being freed; nothing is deleted twice.
  struct Owner : KvResourceHandler {
    KvResourceHandler *owned;
    explicit Owner(KvResourceHandler *o) : owned(o) {}
    ~Owner() override { delete owned; }
  };
  auto *inner = new TempFileResource("", "");
  std::string path = inner->Path();
  new Owner(inner);
  KvFreeResources();
  EXPECT_EQ(KvResourceCount(), 0);
  EXPECT_FALSE(Exists(path));
}

// Work under way is deleted newest first, also when a deletion deletes other
// work; a release of the resources forgets the work registered so far,
// which can no longer be deleted.
TEST(Resource, CutShortWork) {
  static std::string order;
  struct Work : KvCutShortWork {
    char tag;
    KvCutShortWork *owned = nullptr;
    explicit Work(char t) : tag(t) {}
    ~Work() override {
      order += tag;
      delete owned;
    }
  };
  order.clear();
  auto *a = new Work('a');
  new Work('b');
  auto *c = new Work('c');
  c->owned = a;
  new Work('d');
  KvFreeCutShortWork();
  EXPECT_EQ(order, "dcab");
  KvFreeCutShortWork();
  EXPECT_EQ(order, "dcab");

  order.clear();
  auto *forgotten = new Work('f');
  KvFreeResources();
  new Work('g');
  KvFreeCutShortWork();
  EXPECT_EQ(order, "g");
  delete forgotten;
  EXPECT_EQ(order, "gf");
}

TEST(Lock, EverythingSucceeds) {
  KvMutexAttribute attr;
  long kind = 42;
  EXPECT_EQ(attr.GetKind(kind), 1);
  EXPECT_EQ(kind, 42);
  EXPECT_EQ(attr.SetKind(7), 1);
  KvMutex m(attr);
  EXPECT_EQ(m.Lock(), 1);
  EXPECT_EQ(m.TryLock(), 1);
  EXPECT_EQ(m.UnLock(), 1);
  EXPECT_EQ(KvStreamLocker.Lock(), 1);
  EXPECT_EQ(KvStreamLocker.UnLock(), 1);
  long id = -5;
  void *result = &id;
  EXPECT_EQ(KvThreadCreate(
                &id, [](void *) -> void * { return nullptr; }, &result),
            1);
  EXPECT_EQ(id, -5);
  EXPECT_EQ(result, &id);
  EXPECT_EQ(KvThreadJoin(id, &result), 1);
}

// Runs body in a child made by fork, its stderr caught; the child's exit
// status, or 100 + the signal that ended it (an alarm of 60 s guards a hang).
static int InForkedChild(const std::function<void()> &body, std::string &err) {
  int fds[2];
  if (pipe(fds) != 0)
    return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    close(fds[0]);
    alarm(60);
    body();
    _exit(0);
  }
  close(fds[1]);
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0)
    err.append(buf, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Another thread inside the library: it holds the process lock from the
// making of this until Leave().
class LockHolder {
 public:
  LockHolder()
      : left_(leave_.get_future().share()), thread_([this] {
          KvProcessLock hold;
          inside_.set_value();
          left_.wait();
        }) {
    inside_.get_future().wait();
  }
  ~LockHolder() {
    if (thread_.joinable())
      Leave();
  }
  void Leave() {
    leave_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> inside_, leave_;
  std::shared_future<void> left_;
  std::thread thread_;
};

TEST(Lock, ForkedChildTakesTheLockOrRefusesAtOnce) {
  const char *refusal = "it was forked while a thread was inside the library";
  auto takeTwice = [] {
    KvProcessLock a;
    KvProcessLock b;
  };
  // Nobody inside the library: the child takes the lock as the parent does.
  std::string err;
  EXPECT_EQ(InForkedChild(takeTwice, err), 0) << err;
  EXPECT_EQ(err, "");

  // Another thread inside: the child's first lock is refused with the fault.
  LockHolder holder;
  err.clear();
  EXPECT_EQ(InForkedChild(takeTwice, err), 1);
  EXPECT_NE(err.find(refusal), std::string::npos) << err;
  holder.Leave();

  // The forking thread inside: in the child it goes on (a nested lock does
  // not wait) and leaves, and its next call is refused.
  err.clear();
  int status = -1;
  std::thread forker([&] {
    auto hold = std::make_unique<KvProcessLock>();
    status = InForkedChild(
        [&] {
          { KvProcessLock nested; }
          hold.reset();
          std::fputs("left\n", stderr);
          std::fflush(stderr);
          KvResourceCount();  // takes the lock again
        },
        err);
  });
  forker.join();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err.find("left\n"), 0u) << err;
  EXPECT_NE(err.find(refusal), std::string::npos) << err;
  // The parent itself was never refused.
  EXPECT_FALSE(KvForkedInsideLibrary());
  KvProcessLock again;
}

TEST(Lock, TakenIfFreeNeverWaits) {
  {
    KvProcessLockIfFree free;
    EXPECT_TRUE(free.Held());
    KvProcessLockIfFree nested;
    EXPECT_TRUE(nested.Held());
  }
  EXPECT_FALSE(KvInsideLibrary());

  // Another thread inside: not taken, and its end leaves that thread's lock
  // held; a child forked meanwhile goes on without it.
  LockHolder holder;
  for (int i = 0; i < 2; i++) {
    KvProcessLockIfFree busy;
    EXPECT_FALSE(busy.Held());
    EXPECT_FALSE(KvInsideLibrary());
  }
  std::string err;
  EXPECT_EQ(InForkedChild([] { _exit(KvProcessLockIfFree().Held() ? 2 : 3); }, err), 3) << err;
  holder.Leave();
  KvProcessLockIfFree again;
  EXPECT_TRUE(again.Held());
}
