// Loaded with LD_PRELOAD into the program that rain-bench measures: records
// its stream to the terminal as it makes it, each write() to a terminal as one
// record and each pause as a mark, into the file that RAIN_RECORD names. The
// benchmark replays the record from a writer that does nothing else: the floor
// of what the program's own writes cost.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

int record_fd() {
  static int fd = [] {
    const char* path = std::getenv("RAIN_RECORD");
    return path == nullptr ? -1 : open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0600);
  }();
  return fd;
}

// A record: its length, then its bytes; a pause: minus its milliseconds.
void record(std::int32_t head, const void* data, std::size_t size) {
  int fd = record_fd();
  if (fd < 0) return;
  char buffer[8192];
  if (size > sizeof buffer - sizeof head) return;
  __builtin_memcpy(buffer, &head, sizeof head);
  if (size > 0) __builtin_memcpy(buffer + sizeof head, data, size);
  syscall(SYS_write, fd, buffer, sizeof head + size);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  ssize_t n = syscall(SYS_write, fd, data, size);
  if (n > 0 && isatty(fd)) record(static_cast<std::int32_t>(n), data, static_cast<size_t>(n));
  return n;
}

extern "C" int nanosleep(const timespec* wanted, timespec* left) {
  record(-static_cast<std::int32_t>(wanted->tv_sec * 1000 + wanted->tv_nsec / 1000000), nullptr, 0);
  return clock_nanosleep(CLOCK_MONOTONIC, 0, wanted, left);
}
