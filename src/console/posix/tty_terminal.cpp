#include "console/posix/tty_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "console/codeset.hpp"
#include "console/posix/session.hpp"
#include "console/posix/terminfo.hpp"
#include "console/posix/write_fully.hpp"

namespace console {
namespace {

Charset charset_of(const char* codeset) {
  if (std::strcmp(codeset, "UTF-8") == 0) return Charset::utf8;
  if (std::strcmp(codeset, "ANSI_X3.4-1968") == 0 || std::strcmp(codeset, "ASCII") == 0) {
    return Charset::ascii;
  }
  return Charset::single_byte;
}

long milliseconds_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

std::optional<Size> window_size(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return std::nullopt;
  }
  return Size{size.ws_col, size.ws_row};
}

bool in_foreground(int fd) {
  return tcgetpgrp(fd) == getpgrp();
}

// Input that neither waits for a newline nor is echoed, for reading the
// terminal's answer; undone bit by bit, so that what others changed meanwhile stays.
class RawInput {
 public:
  explicit RawInput(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &found_) != 0) return;
    termios raw = found_;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(fd_, TCSANOW, &raw) == 0;
  }
  ~RawInput() {
    termios now{};
    if (!active_ || tcgetattr(fd_, &now) != 0) return;
    now.c_lflag |= found_.c_lflag & static_cast<tcflag_t>(ICANON | ECHO);
    now.c_cc[VMIN] = found_.c_cc[VMIN];
    now.c_cc[VTIME] = found_.c_cc[VTIME];
    tcsetattr(fd_, TCSANOW, &now);
  }
  RawInput(const RawInput&) = delete;
  RawInput& operator=(const RawInput&) = delete;
  bool active() const { return active_; }

 private:
  int fd_;
  termios found_{};
  bool active_ = false;
};

}  // namespace

TtyTerminal::~TtyTerminal() {
  if (fd_ < 0) return;
  // An answer still on its way would land in the shell: wait for it a little.
  if (answer_due_ && in_foreground(fd_)) collect_answer(500);
  session::end();
  close(fd_);
}

std::optional<Start> TtyTerminal::measure() {
  // The terminal itself, never standard output: redirecting that changes nothing.
  // Non-blocking, so that a terminal stopped by XOFF never holds the process.
  if (fd_ < 0) {
    fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) return std::nullopt;
    // One that cannot place its cursor would show the escape sequences as text.
    if (!can_address_cursor(fd_)) {
      close(fd_);
      fd_ = -1;
      return std::nullopt;
    }
    session::begin(fd_);
    last_look_ms_ = milliseconds_now();
  }

  Start start;
  std::optional<Size> size = window_size(fd_);
  start.width = size ? size->width : 80;
  start.height = size ? size->height : 25;
  // A terminal cannot say what its colours are: light grey on its own background.
  start.attribute = 0x07;
  start.charset = charset_of(terminal_codeset());
  return start;
}

void TtyTerminal::write(std::string_view bytes) {
  if (fd_ < 0) return;
  session::write_begins();
  bool whole = write_fully(fd_, bytes, kSystemWriteCalls, session::hurry);
  session::write_ends();
  if (!whole) lost_ = true;
}

std::optional<Position> TtyTerminal::report_cursor() {
  // Reading from the background would stop the process.
  if (fd_ < 0 || !in_foreground(fd_)) return std::nullopt;
  {
    RawInput raw(fd_);
    if (!raw.active()) return std::nullopt;
    // Keys typed ahead come before the answer; they could be handed back, but
    // a kernel may forbid that: better a guessed cursor than lost keys.
    int typed_ahead = 0;
    if (ioctl(fd_, FIONREAD, &typed_ahead) != 0 || typed_ahead > 0) return std::nullopt;
    write("\x1b[6n");
  }
  answer_due_ = true;
  return collect_answer(500);
}

std::optional<Position> TtyTerminal::collect_answer(int wait_ms) {
  std::optional<Position> at;
  {
    RawInput raw(fd_);
    if (!raw.active()) return std::nullopt;
    const long deadline = milliseconds_now() + wait_ms;
    for (long left = wait_ms; !at;) {
      char byte = 0;
      // One byte at a time: nothing after the answer is taken.
      if (read(fd_, &byte, 1) == 1) {
        at = scanner_.take(byte);
        continue;
      }
      left = deadline - milliseconds_now();
      if (left <= 0) break;
      pollfd in{fd_, POLLIN, 0};
      poll(&in, 1, static_cast<int>(left));
    }
  }
  if (at) answer_due_ = false;
  // Back in the input as if typed again, once the modes are the shell's:
  // TIOCSTI, which a kernel may forbid (Linux with legacy_tiocsti off).
  for (char c : scanner_.kept()) {
    if (ioctl(fd_, TIOCSTI, &c) != 0) break;
  }
  scanner_.clear_kept();
  return at;
}

bool TtyTerminal::take_screen_lost() {
  if (fd_ < 0) return std::exchange(lost_, false);
  // A few times a second: asking on every call would cost more than the drawing.
  long now = milliseconds_now();
  if (now - last_look_ms_ >= 100) {
    last_look_ms_ = now;
    // The window may have changed in the background, where SIGWINCH does not come.
    if (session::check_foreground()) lost_ = size_unknown_ = true;
    if (answer_due_ && in_foreground(fd_)) collect_answer(0);
  }
  if (session::take_continued()) lost_ = size_unknown_ = true;
  return std::exchange(lost_, false);
}

std::optional<Size> TtyTerminal::take_new_size() {
  if (fd_ < 0) return std::nullopt;
  bool resized = session::take_resized();
  bool unknown = std::exchange(size_unknown_, false);
  if (!resized && !unknown) return std::nullopt;
  return window_size(fd_);
}

}  // namespace console
