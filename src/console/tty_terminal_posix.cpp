/*
 * Talks to the controlling terminal through one descriptor, which the first measurement opens and
 * the destructor closes. Opening it also starts the signal and echo session, so measuring must
 * come before output: until then writes and cursor queries do nothing. A failed write is only
 * remembered, and the next check for a lost screen reports it together with a resume after a stop.
 */
#include "console/tty_terminal_posix.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/codeset.hpp"
#include "console/terminal_session_posix.hpp"
#include "console/write_fully_posix.hpp"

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
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

// Finds the last complete "ESC [ row ; column R" in what the terminal answered.
std::optional<Position> parse_report(const char* text, std::size_t size) {
  std::optional<Position> found;
  for (std::size_t i = 0; i + 1 < size; ++i) {
    if (text[i] != '\x1b' || text[i + 1] != '[') continue;
    int numbers[2] = {0, 0};
    int which = 0;
    std::size_t j = i + 2;
    for (; j < size && which < 2; ++j) {
      char c = text[j];
      // Digits are taken only while the number is below 10000, so it ends at 99999 at most and
      // cannot overflow; a further digit ends this attempt.
      if (c >= '0' && c <= '9' && numbers[which] < 10000) {
        numbers[which] = numbers[which] * 10 + (c - '0');
      } else if (c == ';' && which == 0) {
        which = 1;
      } else if (c == 'R' && which == 1) {
        // The report gives the row first, Position the column: ESC [ 12 ; 40 R becomes {40, 12}.
        found = Position{numbers[1], numbers[0]};
        break;
      } else {
        break;
      }
    }
  }
  return found;
}

}  // namespace

TtyTerminal::~TtyTerminal() {
  if (fd_ < 0) return;
  // Must come before the close, as it still writes the old modes and the pen reset to this
  // descriptor.
  session::end();
  close(fd_);
}

std::optional<Start> TtyTerminal::measure() {
  // The terminal itself, never standard output: redirecting that changes nothing.
  if (fd_ < 0) {
    fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return std::nullopt;
    session::begin(fd_);
  }

  Start start;
  winsize size{};
  bool measured = ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
  start.width = measured ? size.ws_col : 80;
  start.height = measured ? size.ws_row : 25;
  // A terminal cannot say what its colours are: light grey on its own background.
  start.attribute = 0x07;
  start.charset = charset_of(terminal_codeset());
  return start;
}

void TtyTerminal::write(std::string_view bytes) {
  if (fd_ < 0) return;
  session::write_begins();
  bool whole = write_fully(fd_, bytes);
  session::write_ends();
  if (!whole) lost_ = true;
}

std::optional<Position> TtyTerminal::report_cursor() {
  // Reading from the background would stop the process.
  if (fd_ < 0 || tcgetpgrp(fd_) != getpgrp()) return std::nullopt;
  termios modes{};
  if (tcgetattr(fd_, &modes) != 0) return std::nullopt;
  // The answer comes as input: it must neither wait for a newline nor be echoed.
  termios raw = modes;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // With both at zero a read returns at once with what is there; the poll below does all the
  // waiting.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSANOW, &raw);
  write("\x1b[6n");

  char answer[64];
  std::size_t size = 0;
  std::optional<Position> at;
  // One deadline for the whole answer, so input that trickles in cannot extend the wait.
  const long deadline = milliseconds_now() + 500;
  for (long left = 500; !at && left > 0 && size < sizeof answer;
       left = deadline - milliseconds_now()) {
    pollfd in{fd_, POLLIN, 0};
    if (poll(&in, 1, static_cast<int>(left)) <= 0) continue;
    ssize_t n = read(fd_, answer + size, sizeof answer - size);
    if (n > 0) {
      size += static_cast<std::size_t>(n);
      // The answer may arrive in pieces, so everything gathered so far is parsed again.
      at = parse_report(answer, size);
    }
  }
  tcsetattr(fd_, TCSANOW, &modes);
  return at;
}

bool TtyTerminal::take_screen_lost() {
  // Taken before the test, so that the resume flag is cleared even when lost output alone would
  // decide the result.
  bool resumed = session::take_resumed();
  bool lost = lost_ || resumed;
  lost_ = false;
  return lost;
}

}  // namespace console
