// The write loop's limits against a terminal that takes nothing (stopped by
// Ctrl+S) while signals keep cutting its waits short, as a window being
// dragged sends SIGWINCH every few milliseconds.
#include "console/posix/write_fully.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

namespace {

std::int64_t g_now_ms = 0;
int g_polls = 0;

ssize_t no_room(int, const void*, size_t) {
  errno = EAGAIN;
  return -1;
}

// Every wait is cut short by a signal after 10 ms.
int interrupted(pollfd*, nfds_t, int timeout_ms) {
  ++g_polls;
  g_now_ms += timeout_ms < 10 ? timeout_ms : 10;
  errno = EINTR;
  return -1;
}

std::int64_t now_ms() {
  return g_now_ms;
}

TEST(WriteLoop, GivesUpByTheClockHoweverOftenSignalsCutItsWaitsShort) {
  struct Case {
    const char* name;
    bool (*signal_waits)();
    std::int64_t limit_ms;
  };
  const Case cases[] = {
      {"drawing", nullptr, 5000},
      {"the way out, a signal waiting", [] { return true; }, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_now_ms = 1'000'000'000'000;  // decades of uptime: past what 32 bits of milliseconds hold
    g_polls = 0;
    const std::int64_t start = g_now_ms;
    EXPECT_FALSE(
        console::write_fully(3, "\x1b[12;34H5", {no_room, interrupted, now_ms}, c.signal_waits));
    EXPECT_GE(g_now_ms - start, c.limit_ms);
    EXPECT_LE(g_now_ms - start, c.limit_ms + 10);
    EXPECT_GT(g_polls, 0);
  }
}

}  // namespace
