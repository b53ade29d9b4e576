#include <cerrno>
#include <ctime>

#include "runtime/pause.hpp"

namespace runtime {

void Sleep(unsigned milliseconds) {
  timespec left{static_cast<std::time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  // An interrupted sleep reports what is left of it: sleep that too.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace runtime
