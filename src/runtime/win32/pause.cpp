/*
 * Passes the pause to Windows; the leading :: keeps the function from calling itself.
 */
#include <windows.h>

#include "runtime/pause.hpp"

namespace runtime {

void Sleep(unsigned milliseconds) {
  ::Sleep(milliseconds);
}

}  // namespace runtime
