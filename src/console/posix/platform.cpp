/*
 * Joins the terminal to its encoder; the encoder, built last, is destroyed first.
 */
#include "console/platform.hpp"
#include "console/posix/tty_terminal.hpp"
#include "console/vt_encoder.hpp"

namespace console {

Backend& platform_backend() {
  static TtyTerminal terminal;
  static VtEncoder encoder(terminal);
  return encoder;
}

}  // namespace console
