// Caps this process's address space at what it maps now plus `extra`
// bytes: a death test's child then meets a real failed allocation.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

inline void CapAddressSpace(long extra) {
  long pages = 0;
  if (FILE *f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1)
      pages = 0;
    std::fclose(f);
  }
  struct rlimit limit;
  limit.rlim_cur = limit.rlim_max = pages * sysconf(_SC_PAGESIZE) + extra;
  setrlimit(RLIMIT_AS, &limit);
}
