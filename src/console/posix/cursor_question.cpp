#include "console/posix/cursor_question.hpp"

#include <sys/ioctl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "console/cursor_report.hpp"
#include "console/posix/monotonic_clock.hpp"
#include "console/posix/write_fully.hpp"

namespace console::cursor_question {
namespace {

// A terminal answers at once; one over a slow link within its round trip.
constexpr long kWaitMs = 1000;

// Shared with a signal handler, which may finish the question: plain data,
// changed by the main flow only with every signal held off.
volatile std::sig_atomic_t g_open = 0;
int g_fd = -1;
long g_deadline_ms = 0;
termios g_found{};  // the modes as the question found them
CursorReportScanner g_reply;

constexpr tcflag_t kRawBits = ICANON | ECHO;

bool raw_input(int fd) {
  if (tcgetattr(fd, &g_found) != 0) return false;
  termios raw = g_found;
  raw.c_lflag &= ~kRawBits;
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &raw) == 0;
}

// Bit by bit, into the modes as they are now: what others changed meanwhile stays.
void give_input_back() {
  termios now{};
  if (tcgetattr(g_fd, &now) != 0) return;
  now.c_lflag = (now.c_lflag & ~kRawBits) | (g_found.c_lflag & kRawBits);
  now.c_cc[VMIN] = g_found.c_cc[VMIN];
  now.c_cc[VTIME] = g_found.c_cc[VTIME];
  tcsetattr(g_fd, TCSANOW, &now);
}

// Everything waiting now, one byte at a time, so that nothing after the
// reply's end is taken while the reply is not whole.
void read_waiting() {
  char byte = 0;
  while (!g_reply.whole() && !g_reply.full() && read(g_fd, &byte, 1) == 1)
    g_reply.take(byte);
}

// What came after the reply in the same burst is queued before anything the
// kept keys could be handed back ahead of: it is taken too, to keep the order.
void take_the_rest() {
  char chunk[256];
  for (ssize_t n; !g_reply.full() && (n = read(g_fd, chunk, sizeof chunk)) > 0;) {
    for (ssize_t i = 0; i < n; ++i)
      g_reply.take(chunk[i]);
  }
}

// Back into the input as if typed again, once the line editing is the
// shell's again, so that an erase typed among them still erases. A kernel
// may forbid it (Linux with dev.tty.legacy_tiocsti = 0): those keys are lost.
void hand_keys_back() {
  for (char c : g_reply.kept()) {
    if (ioctl(g_fd, TIOCSTI, &c) != 0) break;
  }
}

// Until the reply is whole or its deadline has passed, or a signal's
// handler has closed the question; `during_wait` is the signal mask while it
// sleeps, nullptr for the one it has.
void read_until_whole(const sigset_t* during_wait) {
  while (g_open) {
    read_waiting();
    long left_ms = g_deadline_ms - monotonic_ms();
    if (g_reply.whole() || g_reply.full() || left_ms <= 0) return;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(g_fd, &readable);
    timespec left{left_ms / 1000, (left_ms % 1000) * 1000000L};
    pselect(g_fd + 1, &readable, nullptr, nullptr, &left, during_wait);
  }
}

void close_question() {
  if (g_reply.whole()) take_the_rest();
  give_input_back();
  hand_keys_back();
  g_open = 0;
}

}  // namespace

std::optional<Position> ask(int fd) {
  // Signals come only while it sleeps in pselect, where the question's data is whole.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  // From the background, raw input would stop the process (SIGTTOU), and
  // the terminal is somebody else's. Keys typed ahead come before the reply,
  // and a kernel may forbid handing them back: better a guessed cursor. They
  // are counted in raw input, where a line not yet ended counts too.
  g_fd = fd;
  int typed_ahead = 0;
  bool raw = tcgetpgrp(fd) == getpgrp() && raw_input(fd);
  if (!raw || ioctl(fd, FIONREAD, &typed_ahead) != 0 || typed_ahead > 0) {
    if (raw) give_input_back();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return std::nullopt;
  }
  g_reply.clear();
  g_deadline_ms = monotonic_ms() + kWaitMs;
  g_open = 1;

  // A signal in the wait may finish the question (Ctrl+C, Ctrl+Z) or not (a resize).
  if (write_fully(fd, "\x1b[6n\x1b[5n")) read_until_whole(&previous);
  if (g_open) close_question();
  std::optional<Position> answer = g_reply.answer();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return answer;
}

void finish() {
  if (!g_open) return;
  // In a handler: the signals it holds off stay held off while it waits.
  read_until_whole(nullptr);
  close_question();
}

}  // namespace console::cursor_question
