/* For the libFuzzer builds of the fuzz targets.  The library ends the
   process on a damaged input (exit status 1), which would end a fuzzing run
   at its first refused input; while a target runs, these stand-ins for the
   process-ending calls go back to the runner instead, which counts the
   input as done.  Any other ending (a sanitizer's report, libFuzzer's own
   crash and time-out handlers) is left alone.  The descriptors such an
   input leaves open are closed on the way back, as the end of the process
   would close them; one left open by an input that returns is a leak and
   ends the run. */
#define _GNU_SOURCE
/* The target's own entry point is renamed KvFuzzTarget for this build;
   the runner's entry point is defined here. */
#undef LLVMFuzzerTestOneInput
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

int KvFuzzTarget(const uint8_t *data, size_t size);

static sigjmp_buf back;
static volatile int inside;

static void Return(int status) {
  if (inside && (status == 0 || status == 1)) {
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

enum { kWatched = 4096 };
static unsigned char openBefore[kWatched];

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  for (int fd = 0; fd < kWatched; fd++)
    openBefore[fd] = fcntl(fd, F_GETFD) != -1;
  int ended = 1;
  if (sigsetjmp(back, 1) == 0) {
    inside = 1;
    KvFuzzTarget(data, size);
    ended = 0;
  }
  inside = 0;
  for (int fd = 0; fd < kWatched; fd++) {
    if (openBefore[fd] || fcntl(fd, F_GETFD) == -1)
      continue;
    if (!ended) {
      fprintf(stderr, "descriptor %d left open by an input\n", fd);
      abort();
    }
    close(fd);
  }
  return 0;
}
