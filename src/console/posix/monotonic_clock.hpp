// Milliseconds from some fixed moment, for the looks at the terminal a few
// times a second: cheap enough to read every so many writes.
#pragma once

#include <time.h>

namespace console {

inline long monotonic_ms() {
  timespec now{};
#ifdef CLOCK_MONOTONIC_COARSE
  // Linux's: read without a system call, to the kernel's tick.
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
#else
  clock_gettime(CLOCK_MONOTONIC, &now);
#endif
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

}  // namespace console
