// The write loop's limits against a terminal that takes nothing (stopped by
// Ctrl+S) while signals keep cutting its waits short, as a window being
// dragged sends SIGWINCH every few milliseconds, and against one that takes
// a byte now and then (a slow link).
#include "console/posix/write_fully.hpp"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

// The wall clock as a user's ntpd or `date -s` may set it: an hour further
// back at every read. The monotonic clocks are the kernel's own.
extern "C" int clock_gettime(clockid_t clock, timespec* now) {
  static time_t stepped_back = 0;
  const long result = syscall(SYS_clock_gettime, clock, now);
  if (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE) {
    stepped_back += 3600;
    now->tv_sec -= stepped_back;
  }
  return static_cast<int>(result);
}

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

// A terminal that drains a byte every 10 ms: each wait for room ends after
// 10 ms with room for one byte.
bool g_room = false;
int g_writes_before_a_signal = 0;

ssize_t a_byte_when_there_is_room(int, const void*, size_t) {
  if (!g_room) {
    errno = EAGAIN;
    return -1;
  }
  g_room = false;
  return 1;
}

int room_after_10_ms(pollfd*, nfds_t, int timeout_ms) {
  g_now_ms += timeout_ms < 10 ? timeout_ms : 10;
  g_room = timeout_ms >= 10;
  return g_room ? 1 : 0;
}

// A signal comes after the write has begun, and waits from then on.
bool a_signal_comes_later() {
  return --g_writes_before_a_signal < 0;
}

TEST(WriteLoop, ATerminalThatTakesAByteNowAndThen) {
  struct Case {
    const char* name;
    bool (*signal_waits)();
    bool whole;
    std::int64_t most_ms;  // from the signal, when one comes
  };
  const Case cases[] = {
      // 4 KB at 100 bytes a second: 40 s, but never 5 s without a byte.
      {"drawing, slower than the limit for a stuck terminal", nullptr, true, 41'000},
      {"a signal from the start", [] { return true; }, false, 200},
      {"a signal in the middle", a_signal_comes_later, false, 200},
  };
  const std::string bytes(4096, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_now_ms = 1'000'000;
    g_room = false;
    g_writes_before_a_signal = 1000;
    std::int64_t signal_at = -1;
    static std::int64_t* signalled = nullptr;
    signalled = &signal_at;
    static bool (*inner)() = nullptr;
    inner = c.signal_waits;
    // Notes the clock when the signal is first seen waiting.
    auto watched = [] {
      const bool waits = inner != nullptr && inner();
      if (waits && *signalled < 0) *signalled = g_now_ms;
      return waits;
    };
    const std::int64_t start = g_now_ms;
    EXPECT_EQ(console::write_fully(3, bytes, {a_byte_when_there_is_room, room_after_10_ms, now_ms},
                                   c.signal_waits != nullptr ? +watched : nullptr),
              c.whole);
    const std::int64_t from = signal_at >= 0 ? signal_at : start;
    EXPECT_LE(g_now_ms - from, c.most_ms);
    if (!c.whole) {
      EXPECT_GE(g_now_ms - from, c.most_ms - 10);
    }
  }
}

TEST(WriteLoop, ItsClockGoesOnWhenTheWallClockIsSetBack) {
  const std::int64_t before = console::kSystemWriteCalls.now_ms();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::int64_t waited = console::kSystemWriteCalls.now_ms() - before;
  EXPECT_GE(waited, 40);
  EXPECT_LE(waited, 5000);
}

}  // namespace
