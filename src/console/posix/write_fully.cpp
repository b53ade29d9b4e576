#include "console/posix/write_fully.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/posix/monotonic_clock.hpp"

namespace console {

const WriteCalls kSystemWriteCalls = {::write, ::poll, monotonic_ms};

bool write_fully(int fd, std::string_view bytes, const WriteCalls& calls, bool (*signal_waits)()) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  // Since when the terminal has taken nothing; -1 while it takes bytes.
  std::int64_t stuck_since_ms = -1;
  // Since when a signal has waited; -1 while none does. Its 0.2 s are the
  // user's: they count from the signal, however the terminal drains.
  std::int64_t hurried_since_ms = -1;
  while (left > 0) {
    // Asked before every write: one from the background would stop the process again.
    if (hurried_since_ms < 0 && signal_waits != nullptr && signal_waits())
      hurried_since_ms = calls.now_ms();
    if (hurried_since_ms >= 0 && calls.now_ms() - hurried_since_ms >= kHurriedLimitMs) return false;
    ssize_t n = calls.write(fd, data, left);
    if (n > 0) {
      data += n;
      left -= static_cast<std::size_t>(n);
      stuck_since_ms = -1;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EWOULDBLOCK is EAGAIN on every system this is built for.
    if (n < 0 && errno == EAGAIN) {
      // A terminal that never drains again has gone away in all but name.
      // By the clock: a poll that a signal cuts short has waited too.
      const std::int64_t now_ms = calls.now_ms();
      if (stuck_since_ms < 0) stuck_since_ms = now_ms;
      std::int64_t left_ms = kStuckLimitMs - (now_ms - stuck_since_ms);
      if (hurried_since_ms >= 0)
        left_ms = std::min(left_ms, kHurriedLimitMs - (now_ms - hurried_since_ms));
      if (left_ms <= 0) return false;
      // In slices, so that a signal's hurry is seen soon.
      pollfd room{fd, POLLOUT, 0};
      calls.poll(&room, 1, static_cast<int>(std::min<std::int64_t>(50, left_ms)));
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace console
