#include "console/posix/write_fully.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace console {

const WriteCalls kSystemWriteCalls = {::write, ::poll};

bool write_fully(int fd, std::string_view bytes, const WriteCalls& calls, bool (*hurry)()) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  int waited_ms = 0;
  while (left > 0) {
    // Asked before every write: one from the background would stop the process again.
    const bool hurrying = hurry != nullptr && hurry();
    ssize_t n = calls.write(fd, data, left);
    if (n > 0) {
      data += n;
      left -= static_cast<std::size_t>(n);
      waited_ms = 0;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // EWOULDBLOCK is EAGAIN on every system this is built for.
    if (n < 0 && errno == EAGAIN) {
      // A terminal that never drains again has gone away in all but name.
      const int limit_ms = hurrying ? 200 : 5000;
      if (waited_ms >= limit_ms) return false;
      // In slices, so that a signal's hurry is seen soon.
      const int slice_ms = std::min(50, limit_ms - waited_ms);
      pollfd room{fd, POLLOUT, 0};
      if (calls.poll(&room, 1, slice_ms) == 0) waited_ms += slice_ms;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace console
