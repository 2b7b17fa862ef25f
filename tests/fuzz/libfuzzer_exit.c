/* For the libFuzzer builds of the fuzz targets.  The library ends the
   process on a damaged input (exit status 1), which would end a fuzzing run
   at its first refused input; while a target runs, these stand-ins for the
   process-ending calls go back to the runner instead, which counts the
   input as done.  Only the thread that runs the input can go back to the
   runner: an ending called on another thread while an input runs (the
   scene server's watcher of its peer) ends that thread alone, and the
   input counts as ended once the runner's thread is back, by its own
   ending or its return.  Any other ending (a sanitizer's report,
   libFuzzer's own crash and time-out handlers) is left alone.  On the way
   back the target deletes what the input made (KvFuzzCleanUp, see
   fuzz_cleanup.h), and the descriptors still open are closed, as the end
   of the process would close them; one left open by an input that returns
   is a leak and ends the run. */
#define _GNU_SOURCE
/* The target's own entry point is renamed KvFuzzTarget for this build;
   the runner's entry point is defined here. */
#undef LLVMFuzzerTestOneInput
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

int KvFuzzTarget(const uint8_t *data, size_t size);
/* Defined by a target that makes something a fault would leave. */
void KvFuzzCleanUp(void) __attribute__((weak));

/* The jump buffer belongs to the thread running the input, `runner`:
   `inside` while that thread is in the target, `running` from the input's
   start to the end of its cleanup (another thread may end meanwhile, as the
   runner's thread joins it).  `endedElsewhere` counts the endings of other
   threads during the input. */
static sigjmp_buf back;
static volatile int inside;
static pthread_t runner;
static int running;
static int endedElsewhere;

static void Return(int status) {
  if (status != 0 && status != 1)
    return;
  if (__atomic_load_n(&running, __ATOMIC_ACQUIRE) && !pthread_equal(pthread_self(), runner)) {
    /* The process would end here, this thread with it; the runner's thread
       is not to be interrupted wherever it is, and goes on to its own end
       (a thread that waits for this one finds it ended). */
    __atomic_add_fetch(&endedElsewhere, 1, __ATOMIC_ACQ_REL);
    pthread_exit(NULL);
  }
  if (inside) {
    inside = 0;
    siglongjmp(back, 1);
  }
}

void exit(int status) {
  Return(status);
  void (*real)(int) = (void (*)(int))dlsym(RTLD_NEXT, "exit");
  real(status);
  __builtin_unreachable();
}

void _exit(int status) {
  Return(status);
  syscall(SYS_exit_group, status);
  __builtin_unreachable();
}

void _Exit(int status) {
  Return(status);
  syscall(SYS_exit_group, status);
  __builtin_unreachable();
}

/* The descriptors open before an input: read once from /proc/self/fd, and
   again only when the lowest free descriptor has moved since (the runner
   opens and closes files of its own between inputs, seldom).  A new
   descriptor takes the lowest free number, so those an input leaves lie from
   that number up; the check looks there, to kMargin past the highest known,
   which costs a few calls per input instead of one per possible
   descriptor. */
enum { kMargin = 16, kFallback = 4096 };
static unsigned char *known;
static int knownSize;
static int highest = -1;
static int lastLowest = -2;
static int probe = -1;

static void Mark(int fd) {
  if (fd >= knownSize) {
    int size = knownSize ? knownSize : 64;
    while (size <= fd)
      size *= 2;
    unsigned char *grown = realloc(known, (size_t)size);
    if (!grown)
      abort();
    memset(grown + knownSize, 0, (size_t)(size - knownSize));
    known = grown;
    knownSize = size;
  }
  known[fd] = 1;
  if (fd > highest)
    highest = fd;
}

static void ReadOpen(void) {
  if (known)
    memset(known, 0, (size_t)knownSize);
  highest = -1;
  DIR *dir = opendir("/proc/self/fd");
  if (!dir) {
    for (int fd = 0; fd < kFallback; fd++)
      if (fcntl(fd, F_GETFD) != -1)
        Mark(fd);
    return;
  }
  struct dirent *e;
  while ((e = readdir(dir)) != NULL) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9')
      continue;
    int fd = atoi(e->d_name);
    if (fd != dirfd(dir))
      Mark(fd);
  }
  closedir(dir);
}

static int LowestFree(void) {
  if (probe < 0)
    probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int fd = fcntl(probe, F_DUPFD, 0);
  if (fd >= 0)
    close(fd);
  return fd;
}

static int Known(int fd) { return fd <= highest && known[fd]; }

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  int lowest = LowestFree();
  if (lowest != lastLowest || lowest < 0) {
    ReadOpen();
    lastLowest = lowest;
  }
  int ended = 1;
  runner = pthread_self();
  __atomic_store_n(&endedElsewhere, 0, __ATOMIC_RELEASE);
  __atomic_store_n(&running, 1, __ATOMIC_RELEASE);
  if (sigsetjmp(back, 1) == 0) {
    inside = 1;
    KvFuzzTarget(data, size);
    ended = 0;
  }
  inside = 0;
  if (__atomic_load_n(&endedElsewhere, __ATOMIC_ACQUIRE))
    ended = 1;
  if (ended && KvFuzzCleanUp)
    KvFuzzCleanUp();
  int from = lowest > 0 ? lowest : 0;
  int to = (highest > from ? highest : from) + kMargin;
  for (int fd = from; fd <= to; fd++) {
    if (Known(fd) || fcntl(fd, F_GETFD) == -1)
      continue;
    if (!ended) {
      fprintf(stderr, "descriptor %d left open by an input\n", fd);
      abort();
    }
    close(fd);
  }
  __atomic_store_n(&running, 0, __ATOMIC_RELEASE);
  return 0;
}
