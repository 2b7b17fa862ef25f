/* For the libFuzzer builds of the fuzz targets.  The library ends the
   process on a damaged input (exit status 1), which would end a fuzzing run
   at its first refused input; while a target runs, these stand-ins for the
   process-ending calls go back to the runner instead, which counts the
   input as done.  Any other ending (a sanitizer's report, libFuzzer's own
   crash and time-out handlers) is left alone. */
#define _GNU_SOURCE
/* The target's own entry point is renamed KvFuzzTarget for this build;
   the runner's entry point is defined here. */
#undef LLVMFuzzerTestOneInput
#include <dlfcn.h>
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

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (sigsetjmp(back, 1) == 0) {
    inside = 1;
    KvFuzzTarget(data, size);
  }
  inside = 0;
  return 0;
}
