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

// Retries after EINTR and short writes, and waits for room after EAGAIN (the
// terminal is opened non-blocking, so that a stopped one never holds the
// process). False if the terminal refused the bytes (EIO after a hang-up, for
// one) or took none for 5 s by the clock, however often signals cut the wait
// short; once `signal_waits` says so, for 0.2 s only.
bool write_fully(int fd, std::string_view bytes, const WriteCalls& calls,
                 bool (*signal_waits)() = nullptr);

}  // namespace console
