#include "console/terminal_session_posix.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

namespace console::session {
namespace {

// Everything here is read by signal handlers, so it is plain data set up
// before the handlers go in, and flags of sig_atomic_t.
int g_fd = -1;
termios g_found{};
bool g_have_modes = false;
volatile std::sig_atomic_t g_echo_is_off = 0;
volatile std::sig_atomic_t g_in_write = 0;
volatile std::sig_atomic_t g_deferred = 0;
volatile std::sig_atomic_t g_resumed = 0;

constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT};
struct sigaction g_previous[std::size(kSignals)];
bool g_installed[std::size(kSignals)] = {};

constexpr char kResetPen[] = "\x1b[0m";

void handler(int sig);

bool in_foreground() {
  return tcgetpgrp(g_fd) == getpgrp();
}

// Changing modes from the background would stop the process (SIGTTOU), and
// would change them under the shell that owns the terminal then: only the
// foreground touches them.
void turn_echo_off() {
  if (!g_have_modes || g_echo_is_off || !in_foreground()) return;
  termios quiet = g_found;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  if (tcsetattr(g_fd, TCSANOW, &quiet) == 0) g_echo_is_off = 1;
}

void write_all(const char* data, std::size_t size) {
  for (int stalls = 0; size > 0 && stalls < 50;) {
    ssize_t n = ::write(g_fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd out{g_fd, POLLOUT, 0};
      poll(&out, 1, 20);
      ++stalls;
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

void restore() {
  if (g_echo_is_off) {
    // A restore from the background must not stop the process on its way out.
    sigset_t ttou;
    sigset_t previous;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &previous);
    tcsetattr(g_fd, TCSANOW, &g_found);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    g_echo_is_off = 0;
  }
  write_all(kResetPen, sizeof kResetPen - 1);
}

void install(std::size_t i) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int other : kSignals)
    sigaddset(&action.sa_mask, other);
  // No SA_RESTART: the pause and the write loop resume by themselves.
  action.sa_flags = 0;
  sigaction(kSignals[i], &action, nullptr);
}

// Restores the terminal, then lets the signal do what it would have done.
void act(int sig) {
  if (sig == SIGCONT) {
    turn_echo_off();
    g_resumed = 1;
    return;
  }
  restore();
  std::size_t i = 0;
  while (kSignals[i] != sig)
    ++i;
  signal(sig, SIG_DFL);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, sig);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(sig);
  // Only a stop comes back here, once the process is continued.
  install(i);
}

void handler(int sig) {
  int saved_errno = errno;
  if (g_in_write && sig != SIGCONT) {
    g_deferred = sig;
  } else {
    act(sig);
  }
  errno = saved_errno;
}

}  // namespace

void begin(int fd) {
  g_fd = fd;
  g_have_modes = tcgetattr(fd, &g_found) == 0;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], nullptr, &g_previous[i]);
    // Signals ignored at start (nohup) stay ignored.
    if (g_previous[i].sa_handler == SIG_IGN) continue;
    install(i);
    g_installed[i] = true;
  }
  turn_echo_off();
}

void end() {
  if (g_fd < 0) return;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    if (g_installed[i]) sigaction(kSignals[i], &g_previous[i], nullptr);
    g_installed[i] = false;
  }
  restore();
  g_fd = -1;
}

bool take_resumed() {
  if (!g_resumed) return false;
  g_resumed = 0;
  return true;
}

void write_begins() {
  g_in_write = 1;
}

void write_ends() {
  g_in_write = 0;
  if (int sig = g_deferred) {
    g_deferred = 0;
    act(sig);
  }
}

}  // namespace console::session
