/*
 * Joins the tty terminal to the VT backend on first use.
 */
#include "console/platform.hpp"
#include "console/posix/tty_terminal.hpp"
#include "console/vt_backend.hpp"

namespace console {

Backend& platform_backend() {
  static TtyTerminal terminal;
  // Declared after the terminal it uses, so destroyed before it.
  static VtBackend backend(terminal);
  return backend;
}

}  // namespace console
