/*
 * Builds the console backend on the first call and returns that same object afterwards.
 */
#include "console/platform.hpp"
#include "console/win32/console_backend.hpp"

namespace console {

Backend& platform_backend() {
  static Win32ConsoleBackend backend;
  return backend;
}

}  // namespace console
