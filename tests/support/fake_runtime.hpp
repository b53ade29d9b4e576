// The clock and the pause of the program, played by the test: a fixed seed,
// and pauses that return at once after telling the test a frame has ended.
#pragma once

#include <ctime>
#include <functional>

namespace fake_runtime {

void set_clock(std::time_t seconds);
// Called at every pause with its length; the frame before it stands complete.
void on_pause(std::function<void(unsigned milliseconds)> hook);
int pauses();
void reset();

}  // namespace fake_runtime
