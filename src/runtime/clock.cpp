/*
 * Forwards to std::time, which also stores the result through a non-null out.
 */
#include "runtime/clock.hpp"

namespace runtime {

std::time_t time(std::time_t* out) {
  return std::time(out);
}

}  // namespace runtime
