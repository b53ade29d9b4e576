/*
 * Defines the runtime's clock and pause over three shared variables that a test sets; reset()
 * clears them so that nothing carries over into the next run.
 */
#include "fake_runtime.hpp"

#include "runtime/clock.hpp"
#include "runtime/pause.hpp"

namespace fake_runtime {
namespace {
std::time_t clock_value = 0;
std::function<void(unsigned)> pause_hook;
int pause_count = 0;
}  // namespace

void set_clock(std::time_t seconds) {
  clock_value = seconds;
}
void on_pause(std::function<void(unsigned)> hook) {
  pause_hook = std::move(hook);
}
int pauses() {
  return pause_count;
}

void reset() {
  clock_value = 0;
  pause_hook = nullptr;
  pause_count = 0;
}

}  // namespace fake_runtime

namespace runtime {

std::time_t time(std::time_t* out) {
  if (out != nullptr) *out = fake_runtime::clock_value;
  return fake_runtime::clock_value;
}

void Sleep(unsigned milliseconds) {
  // Counted before the hook runs, so pauses() gives 1 inside the first call.
  ++fake_runtime::pause_count;
  if (fake_runtime::pause_hook) fake_runtime::pause_hook(milliseconds);
}

}  // namespace runtime
