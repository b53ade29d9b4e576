// The pause between frames.
#include "runtime/pause.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <chrono>

namespace {

// The handler writes this while the test runs, hence volatile sig_atomic_t.
volatile sig_atomic_t alarms = 0;

TEST(Pause, LastsItsWholeTimeThoughSignalsInterruptIt) {
  struct sigaction action {};
  action.sa_handler = [](int) { alarms = alarms + 1; };
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: the sleep is interrupted for real
  struct sigaction previous {};
  sigaction(SIGALRM, &action, &previous);
  // The first alarm comes after 5 ms and then one every 5 ms, about twelve in a 60 ms sleep; the
  // check below needs just two.
  itimerval every_5ms{{0, 5000}, {0, 5000}};
  setitimer(ITIMER_REAL, &every_5ms, nullptr);

  auto start = std::chrono::steady_clock::now();
  runtime::Sleep(60);
  auto elapsed = std::chrono::steady_clock::now() - start;

  itimerval off{};
  // Disarm before restoring the old action: a late SIGALRM under the default action would end the
  // process.
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &previous, nullptr);
  EXPECT_GE(alarms, 2);
  EXPECT_GE(elapsed, std::chrono::milliseconds(60));
}

}  // namespace
