// The POSIX terminal on a pseudo-terminal of its own, in a child process
// whose controlling terminal it is: what it reads of the driver, and the news
// it gives of the window.
#include "console/posix/tty_terminal.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "posix/new_pty.hpp"

namespace {

// The exit status of `child`, run in a new session on a fresh pty whose
// output modes `prepare` sets first.
int on_a_pty(const std::function<int()>& child,
             const std::function<void(termios&)>& prepare = nullptr) {
  const NewPty pty = new_pty();
  EXPECT_GE(pty.master, 0);
  const SessionChild session = fork_a_session_on(pty);
  if (session.pid == 0) {
    const int fd = session.fd;
    termios modes{};
    tcgetattr(fd, &modes);
    if (prepare) prepare(modes);
    tcsetattr(fd, TCSANOW, &modes);
    winsize size{25, 80, 0, 0};
    ioctl(fd, TIOCSWINSZ, &size);
    _exit(child());
  }
  char chunk[256];
  for (ssize_t n; (n = read(pty.master, chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR);) {
  }
  int status = 0;
  waitpid(session.pid, &status, 0);
  close(pty.master);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A carriage return that the driver turns into a line feed (ocrnl), or
// drops where it counts the column as 0 (onocr, which counts escape bytes as
// columns), must not be sent: the encoder reaches column 1 otherwise.
TEST(TtyTerminal, KnowsWhetherTheDriverPassesACarriageReturn) {
  struct Case {
    const char* modes;
    tcflag_t set;
    tcflag_t clear;
    bool passes;
  };
  const Case cases[] = {
      {"opost", OPOST, OCRNL | ONOCR, true},
      {"opost ocrnl", OPOST | OCRNL, 0, false},
      {"opost onocr", OPOST | ONOCR, 0, false},
      {"-opost ocrnl: no output processing at all", OCRNL, OPOST, true},
  };
  for (const Case& c : cases) {
    static const Case* current = nullptr;
    current = &c;
    int status = on_a_pty(
        [] {
          console::TtyTerminal terminal;
          if (!terminal.measure()) return 2;
          return terminal.passes_carriage_return() ? 1 : 0;
        },
        [](termios& modes) {
          modes.c_oflag |= current->set;
          modes.c_oflag &= ~current->clear;
        });
    EXPECT_EQ(status, c.passes ? 1 : 0) << c.modes;
  }
}

// Enough writes, a tenth of a second apart, for the periodic look to come.
void write_past_a_look(console::TtyTerminal& terminal) {
  usleep(120'000);
  for (int i = 0; i < 64; ++i)
    terminal.write(" ");
}

// A new size is news once, from SIGWINCH or from the periodic look when no
// SIGWINCH comes; an unchanged one never is, or every look would repaint.
TEST(TtyTerminal, TellsOfANewWindowSizeOnceAndOfAnUnchangedOneNever) {
  int status = on_a_pty([] {
    console::TtyTerminal terminal;
    if (!terminal.measure()) return 2;
    for (int look = 0; look < 3; ++look) {
      write_past_a_look(terminal);
      if (terminal.take_screen_lost()) return 3;
      if (terminal.take_new_size()) return 4;  // the same size
    }
    int fd = open("/dev/tty", O_RDWR);
    winsize smaller{10, 30, 0, 0};
    ioctl(fd, TIOCSWINSZ, &smaller);  // SIGWINCH
    std::optional<console::Size> size = terminal.take_new_size();
    if (!size || *size != console::Size{30, 10}) return 5;
    if (terminal.take_new_size()) return 6;
    // The size told of is kept: the looks that follow find it unchanged.
    write_past_a_look(terminal);
    terminal.take_screen_lost();
    if (terminal.take_new_size()) return 8;
    // Smaller and back between two looks: the terminal may have cut rows off.
    winsize smallest{5, 20, 0, 0};
    ioctl(fd, TIOCSWINSZ, &smallest);
    ioctl(fd, TIOCSWINSZ, &smaller);
    size = terminal.take_new_size();
    if (!size || *size != console::Size{30, 10}) return 9;
    // As under a parent that blocked SIGWINCH: the look finds it.
    sigset_t winch;
    sigemptyset(&winch);
    sigaddset(&winch, SIGWINCH);
    sigprocmask(SIG_BLOCK, &winch, nullptr);
    winsize larger{12, 40, 0, 0};
    ioctl(fd, TIOCSWINSZ, &larger);
    write_past_a_look(terminal);
    terminal.take_screen_lost();
    size = terminal.take_new_size();
    if (!size || *size != console::Size{40, 12}) return 7;
    return 0;
  });
  EXPECT_EQ(status, 0) << "3: a look lost the screen; 4: an unchanged size was news; 5, 6: "
                          "SIGWINCH's size not news once; 7: the look missed a new size; 8: "
                          "the size told of not kept; 9: a round trip not news";
}

// A window being dragged is news once it has held its size for half a
// second: nothing is drawn on the sizes it passes through, which a
// reflowing terminal would push into the history when the next one comes.
TEST(TtyTerminal, TellsOfAWindowBeingDraggedOnceItHoldsItsSize) {
  int status = on_a_pty([] {
    console::TtyTerminal terminal;
    if (!terminal.measure()) return 2;
    const pid_t dragger = fork();
    if (dragger == 0) {
      int fd = open("/dev/tty", O_RDWR);
      for (unsigned short width = 30; width < 50; ++width) {
        winsize size{12, width, 0, 0};
        ioctl(fd, TIOCSWINSZ, &size);
        usleep(30'000);
      }
      _exit(0);
    }
    usleep(40'000);  // the drag has begun
    auto begun = std::chrono::steady_clock::now();
    std::optional<console::Size> size = terminal.take_new_size();
    auto waited = std::chrono::steady_clock::now() - begun;
    waitpid(dragger, nullptr, 0);
    if (!size || *size != console::Size{49, 12}) return 3;
    // Twenty sizes 30 ms apart, then the last one held for 0.5 s.
    if (waited < std::chrono::milliseconds(900)) return 4;
    if (waited > std::chrono::milliseconds(4000)) return 5;
    if (terminal.take_new_size()) return 6;
    return 0;
  });
  EXPECT_EQ(status, 0) << "3: not the last size; 4: told of before it held; 5: long after; "
                          "6: the drag told of twice";
}

}  // namespace
