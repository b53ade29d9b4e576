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
  while (left > 0) {
    // Asked before every write: one from the background would stop the process again.
    const bool hurrying = signal_waits != nullptr && signal_waits();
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
      const std::int64_t limit_ms = hurrying ? 200 : 5000;
      const std::int64_t waited_ms = now_ms - stuck_since_ms;
      if (waited_ms >= limit_ms) return false;
      // In slices, so that a signal's hurry is seen soon.
      pollfd room{fd, POLLOUT, 0};
      calls.poll(&room, 1, static_cast<int>(std::min<std::int64_t>(50, limit_ms - waited_ms)));
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace console
