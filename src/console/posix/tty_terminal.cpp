#include "console/posix/tty_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "console/posix/monotonic_clock.hpp"
#include "console/posix/session.hpp"
#include "console/posix/terminfo.hpp"
#include "console/posix/write_fully.hpp"
#include "runtime/posix/locale_codeset.hpp"

namespace console {
namespace {

Charset charset_of(const char* codeset) {
  if (std::strcmp(codeset, "UTF-8") == 0) return Charset::utf8;
  if (std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "ASCII") == 0) {
    return Charset::ascii;
  }
  return Charset::single_byte;
}

std::optional<Size> window_size(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return std::nullopt;
  }
  return Size{size.ws_col, size.ws_row};
}

}  // namespace

TtyTerminal::~TtyTerminal() {
  if (fd_ < 0) return;
  session::end();
  close(fd_);
}

std::optional<InitialState> TtyTerminal::measure() {
  // The terminal itself, never standard output: redirecting that changes nothing.
  // Non-blocking, so that a terminal stopped by XOFF never holds the process.
  if (fd_ < 0) {
    fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return std::nullopt;
    // One that cannot place its cursor as the encoder does would show the
    // escape sequences as text.
    Terminfo terminfo = look_up_terminfo(fd_);
    if (!terminfo.ansi_cursor) {
      close(fd_);
      fd_ = -1;
      return std::nullopt;
    }
    bright_is_bold_ = terminfo.bright_is_bold;
    deletes_lines_ = terminfo.deletes_lines;
    // Where the driver turns each carriage return into a line feed, one
    // would go down a row; where it drops one that it thinks comes at column
    // 0, counting escape sequences as columns, the cursor would stay put.
    termios modes{};
    passes_carriage_return_ = tcgetattr(fd_, &modes) != 0 || (modes.c_oflag & OPOST) == 0 ||
                              (modes.c_oflag & (OCRNL | ONOCR)) == 0;
    session::begin(fd_);
    last_look_ms_ = monotonic_ms();
  }

  InitialState start;
  std::optional<Size> size = window_size(fd_);
  start.width = size ? size->width : 80;
  start.height = size ? size->height : 25;
  size_ = {start.width, start.height};
  // A terminal cannot say what its colours are: light grey on its own background.
  start.attribute = 0x07;
  start.charset = charset_of(runtime::locale_codeset());
  return start;
}

void TtyTerminal::write(std::string_view bytes) {
  if (fd_ < 0) return;
  session::write_begins();
  bool whole = write_fully(fd_, bytes, kSystemWriteCalls, session::signal_waits);
  session::write_ends();
  if (!whole) {
    lost_ = true;
    session::flag_changes();
  }
  // A few times a second the next call looks whether the process has come to
  // the foreground, and at the window's size, of which a process in the
  // background, or one whose parent blocked SIGWINCH, hears nothing: even the
  // clock is read only every so many writes.
  if (++writes_ % 64 == 0) {
    const std::int64_t now_ms = monotonic_ms();
    if (now_ms - last_look_ms_ >= 100) {
      last_look_ms_ = now_ms;
      look_due_ = true;
      session::flag_changes();
    }
  }
}

bool TtyTerminal::take_screen_lost() {
  if (fd_ < 0) return std::exchange(lost_, false);
  session::clear_changes_flag();
  if (std::exchange(look_due_, false)) {
    size_unknown_ = true;
    if (session::check_foreground()) lost_ = true;
  }
  if (session::take_continued()) lost_ = size_unknown_ = true;
  return std::exchange(lost_, false);
}

const volatile std::sig_atomic_t* TtyTerminal::changes_flag() {
  return session::changes_flag();
}

std::optional<Size> TtyTerminal::take_new_size() {
  if (fd_ < 0) return std::nullopt;
  bool resized = session::take_resized();
  bool unknown = std::exchange(size_unknown_, false);
  if (!resized && !unknown) return std::nullopt;
  std::optional<Size> size = window_size(fd_);
  // A resize and back again between two looks may still have cut rows off.
  if (!size || (!resized && *size == size_)) return std::nullopt;
  size_ = settled(*size);
  return size_;
}

Size TtyTerminal::settled(Size size) const {
  // A window being dragged goes through many sizes, and one narrowed for a
  // moment gives back what its reflow pushed into the history only if
  // nothing was drawn on it meanwhile: nothing is, until the size has held.
  std::int64_t held_since_ms = monotonic_ms();
  for (;;) {
    const std::int64_t held_ms = monotonic_ms() - held_since_ms;
    if (held_ms >= kSettleMs) return size;
    // A signal cuts the wait short: SIGWINCH, or one that ends the process,
    // which acts at once, as no write is under way.
    poll(nullptr, 0, static_cast<int>(std::min<std::int64_t>(kLookMs, kSettleMs - held_ms)));
    const bool resized = session::take_resized();
    std::optional<Size> now = window_size(fd_);
    if (resized || (now && *now != size)) {
      if (now) size = *now;
      held_since_ms = monotonic_ms();
    }
  }
}

}  // namespace console
