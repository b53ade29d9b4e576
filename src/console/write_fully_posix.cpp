#include "console/write_fully_posix.hpp"

#include <unistd.h>

#include <cerrno>

namespace console {

const WriteCalls kSystemWriteCalls = {::write, ::poll};

bool write_fully(int fd, std::string_view bytes, const WriteCalls& calls) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = calls.write(fd, data, left);
    if (n > 0) {
      data += n;
      left -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd room{fd, POLLOUT, 0};
      // A terminal that never drains again has gone away in all but name.
      if (calls.poll(&room, 1, 5000) == 0) return false;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace console
