// Milliseconds from some fixed moment, for the looks at the terminal a few
// times a second and the write loop's limits: cheap enough to read every so
// many writes.
#pragma once

#include <time.h>

#include <cstdint>

namespace console {

// In 64 bits: a 32-bit long of milliseconds runs out after 24.8 days of uptime.
inline std::int64_t monotonic_ms() {
  timespec now{};
#ifdef CLOCK_MONOTONIC_COARSE
  // Linux's: read without a system call, to the kernel's tick.
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
#else
  clock_gettime(CLOCK_MONOTONIC, &now);
#endif
  return std::int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

}  // namespace console
