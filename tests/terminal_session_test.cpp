// The terminal session on a pseudo-terminal of its own, in a child process
// that the signals may end.
#include "console/posix/session.hpp"

#include "console/conio.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "posix/new_pty.hpp"

namespace {

struct Outcome {
  int wait_status = 0;
  std::string output;  // everything the child wrote to its terminal
  bool echo_afterwards = false;
};

// How a job ended, as its shell passes it on: by the same signal, or 99
// when it stopped.
[[noreturn]] void end_as(int status) {
  if (WIFSIGNALED(status)) {
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 99);
}

// Runs `child` in a new session whose controlling terminal is a fresh pty,
// with the session begun on it once `prepare` has set the pty up. As a job,
// it runs in a process group of its own in the foreground, under a parent
// that plays the job-control shell: a stop there stops it, where in a group
// that no such shell watches (an orphaned one) the kernel discards the stop.
Outcome on_a_pty(const std::function<void(int fd)>& child,
                 const std::function<void(int fd)>& prepare = nullptr, bool as_a_job = false) {
  Outcome outcome;
  const NewPty pty = new_pty();
  EXPECT_GE(pty.master, 0);
  const int master = pty.master;
  const SessionChild session = fork_a_session_on(pty);
  const pid_t pid = session.pid;
  if (pid == 0) {
    const int fd = session.fd;
    int go[2] = {-1, -1};
    pid_t job = 0;
    if (as_a_job) {
      rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      if (pipe(go) != 0) _exit(98);
      job = fork();
      if (job > 0) {
        setpgid(job, job);
        tcsetpgrp(fd, job);
        close(go[1]);
        int status = 0;
        waitpid(job, &status, WUNTRACED);
        if (WIFSTOPPED(status)) {
          kill(job, SIGKILL);
          waitpid(job, nullptr, 0);
          _exit(99);
        }
        end_as(status);
      }
      setpgid(0, 0);
      char ready = 0;
      close(go[1]);
      (void)!read(go[0], &ready, 1);  // in the foreground once the shell closes it
    }
    if (prepare) prepare(fd);
    console::session::begin(fd);
    child(fd);
    _exit(0);
  }
  char chunk[256];
  for (ssize_t n; (n = read(master, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR);) {
    if (n > 0) outcome.output.append(chunk, static_cast<std::size_t>(n));
  }
  waitpid(pid, &outcome.wait_status, 0);
  termios modes{};
  tcgetattr(master, &modes);
  outcome.echo_afterwards = (modes.c_lflag & ECHO) != 0;
  close(master);
  return outcome;
}

TEST(TerminalSession, ASignalInTheMiddleOfAWriteWaitsUntilTheSequenceIsWhole) {
  Outcome outcome = on_a_pty([](int fd) {
    termios modes{};
    tcgetattr(fd, &modes);
    if ((modes.c_lflag & ECHO) != 0) _exit(3);  // echo must be off while it runs
    console::session::write_begins();
    (void)!write(fd, "\x1b[12", 4);
    raise(SIGTERM);
    (void)!write(fd, ";34H5", 5);
    console::session::write_ends();
    _exit(4);  // the signal has ended the process before this
  });
  ASSERT_TRUE(WIFSIGNALED(outcome.wait_status))
      << "exit status " << WEXITSTATUS(outcome.wait_status);
  EXPECT_EQ(WTERMSIG(outcome.wait_status), SIGTERM);
  EXPECT_EQ(outcome.output, "\x1b[12;34H5\x1b[0m");
  EXPECT_TRUE(outcome.echo_afterwards);
}

// Signals that come while a write is under way, as on a slow link or a
// terminal stopped by Ctrl+S: each one counts, the ones that end the process
// before a stop, and a fault at once. The child runs as a job under a shell,
// where a stop really stops it: one acted on before the end would show as
// a stop (exit status 99).
TEST(TerminalSession, SignalsDuringAWrite) {
  struct Case {
    const char* name;
    void (*during_the_write)();
    int ended_by;                  // the signal that must end the child, or
    int exit_status;               // how it must exit
    bool write_cut_short = false;  // the rest of the write never went out
  };
  const Case cases[] = {
      {"Ctrl+C, then Ctrl+Z: the end is not put off",
       [] {
         raise(SIGINT);
         raise(SIGTSTP);
       },
       SIGINT, 0},
      {"Ctrl+Z, then a kill",
       [] {
         raise(SIGTSTP);
         raise(SIGTERM);
       },
       SIGTERM, 0},
      {"a fault acts at once", [] { raise(SIGSEGV); }, SIGSEGV, 0, true},
      {"a handler of before that lets the process live, then the write ends: SIGTTOU is "
       "not left blocked",
       [] {
         raise(SIGUSR1);
         if (!console::session::signal_waits()) _exit(5);
       },
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static void (*during)() = nullptr;
    during = c.during_the_write;
    Outcome outcome = on_a_pty(
        [](int fd) {
          console::session::write_begins();
          (void)!write(fd, "\x1b[12", 4);
          during();
          (void)!write(fd, ";34H5", 5);
          console::session::write_ends();
          console::session::end();
          sigset_t mask;
          pthread_sigmask(SIG_BLOCK, nullptr, &mask);
          _exit(sigismember(&mask, SIGTTOU) ? 6 : 0);
        },
        [](int) {
          rlimit no_core{0, 0};
          setrlimit(RLIMIT_CORE, &no_core);
          signal(SIGSEGV, SIG_DFL);
          signal(SIGUSR1, [](int) {});
        },
        true);
    if (c.ended_by != 0) {
      EXPECT_TRUE(WIFSIGNALED(outcome.wait_status) && WTERMSIG(outcome.wait_status) == c.ended_by)
          << "exit status " << WEXITSTATUS(outcome.wait_status) << ", signal "
          << WTERMSIG(outcome.wait_status);
    } else {
      EXPECT_TRUE(WIFEXITED(outcome.wait_status) &&
                  WEXITSTATUS(outcome.wait_status) == c.exit_status)
          << "exit status " << WEXITSTATUS(outcome.wait_status)
          << " (5: the write was not hurried; 6: SIGTTOU stayed blocked; 99: stopped)";
    }
    if (c.write_cut_short) {
      EXPECT_EQ(outcome.output, "\x1b[12\x1b[0m");
    } else {
      EXPECT_EQ(outcome.output.substr(0, 13), "\x1b[12;34H5\x1b[0m");
    }
    EXPECT_TRUE(outcome.echo_afterwards);
  }
}

TEST(TerminalSession, TheNormalEndRestoresEchoAndResetsThePen) {
  Outcome outcome = on_a_pty([](int) { console::session::end(); });
  ASSERT_TRUE(WIFEXITED(outcome.wait_status));
  EXPECT_EQ(outcome.output, "\x1b[0m");
  EXPECT_TRUE(outcome.echo_afterwards);
}

// The restore turns on the echo that the session turned off, and nothing
// else: a shell that changed other modes meanwhile keeps its changes, and
// echo that was off already (another copy's, say) stays off.
TEST(TerminalSession, TheRestoreUndoesOnlyItsOwnChange) {
  struct Case {
    const char* name;
    bool echo_at_start;
    bool echo_afterwards;
  };
  const Case cases[] = {
      {"echo on at start, the shell's line editor changes the rest meanwhile", true, true},
      {"echo off at start, as another copy left it", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome outcome = on_a_pty(
        [](int fd) {
          termios modes{};
          tcgetattr(fd, &modes);
          if ((modes.c_lflag & ECHO) != 0) _exit(3);
          modes.c_lflag &= ~static_cast<tcflag_t>(ICANON);
          modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
          tcsetattr(fd, TCSANOW, &modes);
          console::session::end();
          tcgetattr(fd, &modes);
          bool kept = (modes.c_lflag & ICANON) == 0 && (modes.c_iflag & ICRNL) == 0;
          _exit(kept ? 0 : 4);
        },
        [&](int fd) {
          termios modes{};
          tcgetattr(fd, &modes);
          if (!c.echo_at_start) modes.c_lflag &= ~static_cast<tcflag_t>(ECHO);
          tcsetattr(fd, TCSANOW, &modes);
        });
    ASSERT_TRUE(WIFEXITED(outcome.wait_status));
    EXPECT_EQ(WEXITSTATUS(outcome.wait_status), 0)
        << "3: echo on while it ran; 4: the other changes were undone";
    EXPECT_EQ(outcome.echo_afterwards, c.echo_afterwards);
  }
}

TEST(TerminalSession, ASignalIgnoredAtStartStaysIgnored) {
  signal(SIGHUP, SIG_IGN);
  Outcome outcome = on_a_pty([](int) {
    raise(SIGHUP);
    console::session::end();
    _exit(5);
  });
  signal(SIGHUP, SIG_DFL);
  ASSERT_TRUE(WIFEXITED(outcome.wait_status));
  EXPECT_EQ(WEXITSTATUS(outcome.wait_status), 5);
}

// After a hang-up with SIGHUP ignored (nohup), the terminal answers EIO: the
// console calls fail silently and the program goes on.
TEST(TerminalSession, ATerminalThatHasGoneAwayMakesCallsFailSilently) {
  const NewPty pty = new_pty();
  ASSERT_GE(pty.master, 0);
  const int master = pty.master;
  const std::string& name = pty.name;
  int hung_up[2];
  ASSERT_EQ(pipe(hung_up), 0);

  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGHUP, SIG_IGN);
    setsid();
    int fd = open(name.c_str(), O_RDWR);
    textcolor(10);  // the console layer opens /dev/tty, this pty
    gotoxy(1, 1);
    cprintf("before");
    char go = 0;
    (void)!read(hung_up[0], &go, 1);
    for (int i = 0; i < 100; ++i) {
      gotoxy(1 + i % 20, 2);
      cprintf("%d", i);
    }
    close(fd);
    _exit(7);
  }
  char chunk[256];
  while (read(master, chunk, sizeof chunk) <= 0) {
  }
  close(master);  // the terminal goes away
  (void)!write(hung_up[1], "x", 1);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

}  // namespace
