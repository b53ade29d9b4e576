// The pause between frames.
#pragma once

namespace runtime {

// Suspends the program for `milliseconds`, all of them, signals or not.
void Sleep(unsigned milliseconds);

}  // namespace runtime
