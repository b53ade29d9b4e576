/*
 * Runs a program on a pseudoterminal of its own under a tiny job-control shell, so that a test can
 * play both the user and the parent shell. The constructor opens the terminal, queues typed-ahead
 * input and forks the shell, which forks the job. Two pipes link test and shell: one brings the
 * job's pid and then its wait statuses, the other takes one-byte orders to continue a stopped job.
 * Terminal output gathers in one string, which both reading and waiting extend. After a stop,
 * wait() has to come before a resume, and the destructor ends job and shell.
 */
#include "bare_terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace {

using Clock = std::chrono::steady_clock;

// poll() takes a negative timeout as "wait forever", so a deadline already passed must become 0.
int poll_ms(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// The minimal shell: starts the job in a process group of its own, reports
// each of its wait statuses, and on order gives it the foreground and
// continues it. It never touches the terminal's modes.
[[noreturn]] void run_shell(const char* slave_name, char** argv,
                            const BareTerminal::Options& options, int status_out, int control_in) {
  const bool background = options.background;
  // A new session has no controlling terminal, which lets the open below, made without O_NOCTTY,
  // acquire this one.
  setsid();
  int tty = open(slave_name, O_RDWR);  // the session's controlling terminal
  signal(SIGTTOU, SIG_IGN);            // tcsetpgrp from the background
  pid_t job = fork();
  if (job == 0) {
    // Parent and child both set the group and the foreground, as either may run first; the job
    // must not start before this is done.
    setpgid(0, 0);
    if (!background) tcsetpgrp(tty, getpgrp());
    // An ignored signal stays ignored across exec, so the default is restored first. The test's
    // own list comes after it and may name SIGTTOU again.
    signal(SIGTTOU, SIG_DFL);
    for (int sig : options.ignored)
      signal(sig, SIG_IGN);
    if (!options.core_directory.empty()) {
      rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
      setrlimit(RLIMIT_CORE, &unlimited);
      // A failed chdir shows as exit status 126 and a failed exec as 127, so the test can tell
      // them from the program's own statuses.
      if (chdir(options.core_directory.c_str()) != 0) _exit(126);
    }
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(tty, 2);
    close(tty);
    execv(argv[0], argv);
    _exit(127);
  }
  setpgid(job, job);
  if (!background) tcsetpgrp(tty, job);
  // The pid goes first on the pipe, before any wait status; the constructor reads it as such.
  if (write(status_out, &job, sizeof job) != sizeof job) _exit(1);
  for (;;) {
    int status = 0;
    // WUNTRACED reports stops as well as the end of the job.
    if (waitpid(job, &status, WUNTRACED) != job) _exit(1);
    tcsetpgrp(tty, getpgrp());  // as a shell takes the terminal back
    if (write(status_out, &status, sizeof status) != sizeof status) _exit(1);
    char order = 0;
    // Blocks until the test gives an order or closes its end. Once the job has ended, the shell
    // lingers here until the destructor closes the pipe.
    if (read(control_in, &order, 1) != 1 || !WIFSTOPPED(status)) _exit(0);
    if (order == 'f') tcsetpgrp(tty, job);
    // The negative pid continues the job's whole process group. Any order but 'f' leaves it in the
    // background.
    kill(-job, SIGCONT);
  }
}

}  // namespace

// Compares field by field, since a memcmp of the whole structures would also compare padding.
bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

BareTerminal::BareTerminal(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env, const Options& options) {
  const std::string& typed_ahead = options.typed_ahead;
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  grantpt(master_);
  unlockpt(master_);
  std::string slave_name = ptsname(master_);
  // Holding the slave open keeps modes and unread input within reach after the job ends. O_NOCTTY
  // keeps it from becoming the test's controlling terminal, and O_NONBLOCK keeps reads from
  // hanging.
  slave_ = open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(options.width);
  size.ws_row = static_cast<unsigned short>(options.height);
  ioctl(master_, TIOCSWINSZ, &size);
  if (options.tostop || options.inlcr) {
    termios modes{};
    tcgetattr(slave_, &modes);
    if (options.tostop) modes.c_lflag |= TOSTOP;
    if (options.inlcr) modes.c_iflag |= INLCR;
    tcsetattr(slave_, TCSANOW, &modes);
  }
  // Taken after the options are applied, so that a later comparison is with what the program
  // really found.
  tcgetattr(slave_, &modes_before);
  send(typed_ahead);
  // Through the pty's buffers and into the terminal's input before the program starts.
  for (int tries = 0; !typed_ahead.empty() && tries < 100; ++tries) {
    // Gives up after 100 tries of 10 ms, about a second, if the count never reaches the typed
    // size.
    int waiting = 0;
    if (ioctl(slave_, FIONREAD, &waiting) == 0 && waiting >= static_cast<int>(typed_ahead.size()))
      break;
    usleep(10000);
  }

  int status_pipe[2];
  int control_pipe[2];
  if (pipe(status_pipe) != 0 || pipe(control_pipe) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe");
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  shell_ = fork();
  if (shell_ == 0) {
    for (const std::string& e : env)
      putenv(const_cast<char*>(e.c_str()));
    // The shell drops the test's pipe ends; if it kept the control pipe's write end, it would
    // never see end of file there.
    close(status_pipe[0]);
    close(control_pipe[1]);
    close(master_);
    close(slave_);
    run_shell(slave_name.c_str(), args.data(), options, status_pipe[1], control_pipe[0]);
  }
  close(status_pipe[1]);
  close(control_pipe[0]);
  status_in_ = status_pipe[0];
  control_out_ = control_pipe[1];
  if (read(status_in_, &job, sizeof job) != sizeof job)
    throw std::runtime_error("the shell did not start the job");
}

BareTerminal::~BareTerminal() {
  // wait() sets job to -1 once it has ended, so a pid that may have been reused is not signalled.
  // SIGKILL also ends a stopped job.
  if (job > 0) kill(job, SIGKILL);
  // End of file makes the shell exit, so this must precede the waitpid, which would otherwise
  // block.
  close(control_out_);
  waitpid(shell_, nullptr, 0);
  close(status_in_);
  close(slave_);
  close(master_);
}

bool BareTerminal::read_output(std::chrono::milliseconds time, const std::string& until) {
  auto end = Clock::now() + time;
  for (;;) {
    // Searches everything gathered so far, so text from an earlier read matches at once. With an
    // empty until, the call collects for the whole time and returns true.
    if (!until.empty() && output.find(until) != std::string::npos) return true;
    pollfd out{master_, POLLIN, 0};
    if (poll(&out, 1, poll_ms(end)) <= 0) return until.empty();
    char chunk[4096];
    ssize_t n = read(master_, chunk, sizeof chunk);
    if (n <= 0) return until.empty();
    output.append(chunk, static_cast<std::size_t>(n));
  }
}

void BareTerminal::send(const std::string& bytes) const {
  // A little at a time, as a terminal hands over a paste.
  for (std::size_t at = 0; at < bytes.size();) {
    ssize_t n = write(master_, bytes.data() + at, bytes.size() - at);
    if (n > 0) at += static_cast<std::size_t>(n);
  }
}

int BareTerminal::wait(std::chrono::milliseconds time) {
  auto end = Clock::now() + time;
  for (;;) {
    pollfd fds[2] = {{status_in_, POLLIN, 0}, {master_, POLLIN, 0}};
    if (poll(fds, 2, poll_ms(end)) <= 0) return -1;
    // Output is drained while waiting, or a job blocked on a full terminal buffer would never get
    // to its end.
    if ((fds[1].revents & POLLIN) != 0) {
      char chunk[4096];
      ssize_t n = read(master_, chunk, sizeof chunk);
      if (n > 0) output.append(chunk, static_cast<std::size_t>(n));
    }
    int status = 0;
    if ((fds[0].revents & POLLIN) != 0 &&
        read(status_in_, &status, sizeof status) == sizeof status) {
      // A stopped job keeps its pid, as it can still be resumed or killed.
      if (!WIFSTOPPED(status)) job = -1;
      return status;
    }
  }
}

void BareTerminal::resume() const {
  char order = 'f';
  if (write(control_out_, &order, 1) != 1) throw std::runtime_error("the shell has gone");
}

void BareTerminal::resume_in_background() const {
  char order = 'b';
  if (write(control_out_, &order, 1) != 1) throw std::runtime_error("the shell has gone");
}

termios BareTerminal::modes() const {
  termios now{};
  tcgetattr(slave_, &now);
  return now;
}

std::string BareTerminal::left_for_the_shell() {
  // Raw, so that a line not ended yet is read too; the modes are checked already.
  termios raw = modes();
  // Changes the terminal for good, so modes() shows the raw settings afterwards. TCSANOW keeps the
  // pending input, which TCSAFLUSH would discard.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(slave_, TCSANOW, &raw);
  std::string left;
  char chunk[4096];
  for (int idle = 0; idle < 5;) {
    ssize_t n = read(slave_, chunk, sizeof chunk);
    if (n > 0) {
      left.append(chunk, static_cast<std::size_t>(n));
      idle = 0;
    } else {
      // Waits 20 ms and takes in output meanwhile. Five empty reads in a row, about 100 ms, end
      // the loop; any input restarts the count.
      read_output(std::chrono::milliseconds(20));
      ++idle;
    }
  }
  return left;
}
