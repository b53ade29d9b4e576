#include "console/posix/session.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <initializer_list>

#include "console/vt_encoder.hpp"

namespace console::session {
namespace {

// What the signal handlers read, and the main flow changes only with them
// held off: plain data set up before the handlers go in, and flags of
// sig_atomic_t.
int g_fd = -1;
// Only setpgid() or setsid() of its own would move the process to another group.
pid_t g_group = 0;
volatile std::sig_atomic_t g_echo_turned_off = 0;  // by this process, and not yet back on

// What every call reads, on a cache line of its own: between two writes the
// drawing touches nothing else of the session.
struct alignas(64) Flags {
  volatile std::sig_atomic_t changed = 0;  // continued or resized, or a change the terminal flags
  volatile std::sig_atomic_t continued = 0;
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t in_write = 0;
  volatile std::sig_atomic_t deferred = 0;  // some signal waits for the write to end
};
Flags g_flags;
// Which signals wait: every one of them counts, and none replaces another.
volatile std::sig_atomic_t g_waiting[NSIG] = {};
struct sigaction g_previous[NSIG];
bool g_installed[NSIG] = {};
sigset_t g_handled;  // every signal taken over: none interrupts another's handling

// What only the main flow uses.
struct MainFlow {
  bool was_foreground = false;
  // signal_waits() blocked SIGTTOU, which the process's mask did not block before.
  bool blocked_sigttou = false;
};
MainFlow g_main;

// Every signal whose default action ends the process, with a core dump or
// without, but KILL, which cannot be caught.
bool ends_the_process(int sig) {
  switch (sig) {
    case SIGKILL:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGCONT:
    case SIGCHLD:
    case SIGURG:
    case SIGWINCH:
      return false;
    default:
      return true;
  }
}

bool taken_over(int sig) {
  return ends_the_process(sig) || sig == SIGTSTP || sig == SIGCONT || sig == SIGWINCH;
}

// A fault of the process's own instructions: returning from its handler would
// run the faulting instruction again, so it can wait for nothing, and a
// blocked one would end the process without the restore.
bool is_fault(int sig) {
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
}

// Their defaults end nothing, so they are taken over even when ignored at
// start: without them a run would never hear of a resize or a resume.
bool taken_even_if_ignored(int sig) {
  return sig == SIGCONT || sig == SIGWINCH;
}

bool in_foreground() {
  return tcgetpgrp(g_fd) == g_group;
}

bool echo_on() {
  termios modes{};
  return tcgetattr(g_fd, &modes) == 0 && (modes.c_lflag & ECHO) != 0;
}

// The modes belong to whoever has the foreground: from the background they
// are left alone (changing them would also stop the process with SIGTTOU).
// Echo that is off already was turned off by somebody else, or by this
// process a moment ago: either way it is not this process's to turn back on.
void take_echo() {
  if (g_fd < 0 || !in_foreground()) return;
  termios modes{};
  if (tcgetattr(g_fd, &modes) != 0 || (modes.c_lflag & ECHO) == 0) return;
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  if (tcsetattr(g_fd, TCSANOW, &modes) == 0) g_echo_turned_off = 1;
}

// Turns on again the echo this process turned off, and changes nothing else:
// the modes as they are now, not as they were found.
void give_echo_back() {
  if (!g_echo_turned_off || !in_foreground()) return;
  termios modes{};
  if (tcgetattr(g_fd, &modes) == 0 && (modes.c_lflag & ECHO) == 0) {
    modes.c_lflag |= ECHO;
    tcsetattr(g_fd, TCSANOW, &modes);
  }
  g_echo_turned_off = 0;
}

// Never waits long, and never stops the process: a terminal that cannot take
// the bytes now (stopped by XOFF, say) does without them.
void write_reset() {
  // The pen: the only state of the terminal's own that the drawing changes,
  // besides echo.
  const char* data = VtEncoder::kPenReset.data();
  std::size_t size = VtEncoder::kPenReset.size();
  for (int waited_ms = 0; size > 0;) {
    ssize_t n = ::write(g_fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN && waited_ms < 100) {
      pollfd out{g_fd, POLLOUT, 0};
      poll(&out, 1, 10);
      waited_ms += 10;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

sigset_t just(int sig) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  return set;
}

void restore() {
  // A write from the background under `stty tostop` would stop the process,
  // unless SIGTTOU is blocked.
  const sigset_t ttou = just(SIGTTOU);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &ttou, &previous);
  give_echo_back();
  write_reset();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void handler(int sig);

void install(int sig) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_mask = g_handled;
  // No SA_RESTART: the pause and the write loop resume by themselves, and the
  // write loop must learn that a signal waits.
  action.sa_flags = 0;
  sigaction(sig, &action, nullptr);
}

// Restores the terminal, then lets the signal do what it would have done.
// Runs with every signal taken over blocked.
void act(int sig) {
  restore();
  const sigset_t just_this = just(sig);
  if (sig == SIGTSTP) {
    signal(SIGTSTP, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(SIGTSTP);
    // Continued. SIGCONT's handler, held off until this one returns, then
    // sees to the modes, in the foreground or not.
    pthread_sigmask(SIG_BLOCK, &just_this, nullptr);
    install(SIGTSTP);
    return;
  }
  // What the signal did before: the default, with its core dump, or a handler
  // that was there at start.
  sigaction(sig, &g_previous[sig], nullptr);
  pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(sig);
  // A handler of before that let the process live: it goes on as before.
  pthread_sigmask(SIG_BLOCK, &just_this, nullptr);
  install(sig);
  take_echo();
}

void handler(int sig) {
  int saved_errno = errno;
  if (sig == SIGWINCH) {
    g_flags.resized = 1;
    g_flags.changed = 1;
  } else if (sig == SIGCONT) {
    g_flags.continued = 1;
    g_flags.changed = 1;
    take_echo();
  } else if (g_flags.in_write && !is_fault(sig)) {
    g_waiting[sig] = 1;
    g_flags.deferred = 1;
  } else {
    act(sig);
  }
  errno = saved_errno;
}

// The handlers' own data is changed by the main flow only with them held off.
class HandlersHeldOff {
 public:
  HandlersHeldOff() { pthread_sigmask(SIG_BLOCK, &g_handled, &previous_); }
  ~HandlersHeldOff() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  HandlersHeldOff(const HandlersHeldOff&) = delete;
  HandlersHeldOff& operator=(const HandlersHeldOff&) = delete;

 private:
  sigset_t previous_;
};

// True once after `flag` was set.
bool take(volatile std::sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  return true;
}

}  // namespace

void begin(int fd) {
  g_fd = fd;
  g_group = getpgrp();
  sigemptyset(&g_handled);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (taken_over(sig) && !is_fault(sig)) sigaddset(&g_handled, sig);
  }
  HandlersHeldOff held;
  for (int sig = 1; sig < NSIG; ++sig) {
    // The C library keeps some of the real-time signals for itself: those say no.
    if (!taken_over(sig) || sigaction(sig, nullptr, &g_previous[sig]) != 0) continue;
    // Signals ignored at start (nohup) stay ignored.
    if (g_previous[sig].sa_handler == SIG_IGN && !taken_even_if_ignored(sig)) continue;
    install(sig);
    g_installed[sig] = true;
  }
  g_main.was_foreground = in_foreground();
  take_echo();
}

void end() {
  if (g_fd < 0) return;
  {
    // A signal that comes now finds the terminal restored and the default back.
    HandlersHeldOff held;
    restore();
    for (int sig = 1; sig < NSIG; ++sig) {
      if (g_installed[sig]) sigaction(sig, &g_previous[sig], nullptr);
      g_installed[sig] = false;
    }
    g_fd = -1;
  }
}

bool check_foreground() {
  bool foreground = in_foreground();
  bool gained = foreground && !g_main.was_foreground;
  g_main.was_foreground = foreground;
  // After SIGSTOP, which cannot be caught, the shell may have put echo back on.
  // Looking costs two system calls; only a change needs the handlers held off.
  if (foreground && echo_on()) {
    HandlersHeldOff held;
    take_echo();
  }
  return gained;
}

const volatile std::sig_atomic_t* changes_flag() {
  return &g_flags.changed;
}

void flag_changes() {
  g_flags.changed = 1;
}

void clear_changes_flag() {
  // Before the flags are taken: one set from here on rings again.
  g_flags.changed = 0;
}

bool take_continued() {
  return take(g_flags.continued);
}

bool take_resized() {
  return take(g_flags.resized);
}

void write_begins() {
  g_flags.in_write = 1;
}

void write_ends() {
  // A flag, not the signal mask: the drawing makes no system call but its
  // writes. A signal from here on acts at once; those that came during the
  // write wait in g_waiting, and are acted on now, with the handlers held
  // off: first those that end the process, so that a stop that came after
  // Ctrl+C cannot put the end off, then a stop.
  g_flags.in_write = 0;
  if (!g_flags.deferred) return;
  {
    HandlersHeldOff held;
    g_flags.deferred = 0;
    for (bool ending : {true, false}) {
      for (int sig = 1; sig < NSIG; ++sig) {
        if (!g_waiting[sig] || ends_the_process(sig) != ending) continue;
        g_waiting[sig] = 0;
        act(sig);
      }
    }
  }
  // The write is over: from the background, the next one may stop the process again.
  if (g_main.blocked_sigttou) {
    g_main.blocked_sigttou = false;
    const sigset_t ttou = just(SIGTTOU);
    pthread_sigmask(SIG_UNBLOCK, &ttou, nullptr);
  }
}

bool signal_waits() {
  if (!g_flags.deferred) return false;
  if (!g_main.blocked_sigttou) {
    // From here until the write ends, writing cannot stop the process.
    const sigset_t ttou = just(SIGTTOU);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &ttou, &previous);
    g_main.blocked_sigttou = sigismember(&previous, SIGTTOU) == 0;
  }
  return true;
}

}  // namespace console::session
