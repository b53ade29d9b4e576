// Hands every byte to a file descriptor, whatever the kernel makes of it.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <cstdint>
#include <string_view>

namespace console {

// The system calls the loop makes, so that a test can play a difficult terminal.
struct WriteCalls {
  ssize_t (*write)(int fd, const void* data, size_t size);
  int (*poll)(pollfd* fds, nfds_t count, int timeout_ms);
  std::int64_t (*now_ms)();  // a monotonic clock
};

extern const WriteCalls kSystemWriteCalls;

// The write loop's limits: a terminal that takes nothing for this long has
// gone away; once a signal waits, the write ends this soon after, whatever
// the terminal takes meanwhile.
inline constexpr std::int64_t kStuckLimitMs = 5000;
inline constexpr std::int64_t kHurriedLimitMs = 200;

// Retries after EINTR and short writes, and waits for room after EAGAIN (the
// terminal is opened non-blocking, so that a stopped one never holds the
// process). False if the terminal refused the bytes (EIO after a hang-up, for
// one), took none for kStuckLimitMs by the monotonic clock, however often
// signals cut the wait short, or kHurriedLimitMs have passed since
// `signal_waits` first said so.
bool write_fully(int fd, std::string_view bytes, const WriteCalls& calls,
                 bool (*signal_waits)() = nullptr);

}  // namespace console
