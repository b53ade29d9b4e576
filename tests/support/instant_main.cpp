// The program with pauses that return at once, for runs that must not take
// seven minutes; it says how many pauses it made.
#include <cstdio>

#include "fake_runtime.hpp"
#include "rain.hpp"

int main() {
  fake_runtime::set_clock(1);
  int status = rain();
  std::printf("%d pauses\n", fake_runtime::pauses());
  return status;
}
