// A terminal in between, for the tests: runs a command on a pseudo-terminal of
// its own, of this terminal's size, shows what the command writes at once, and
// hands the command what this terminal sends (keys, and the answers to the
// command's requests) only after a delay, as a slow network link would.
//   slow-terminal DELAY_MS COMMAND [ARGUMENT...]
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>

namespace {

long milliseconds_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1000000L;
}

void write_all(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, static_cast<size_t>(size));
    if (n <= 0) return;
    data += n;
    size -= n;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const long delay_ms = std::atol(argv[1]);
  winsize size{};
  ioctl(STDIN_FILENO, TIOCGWINSZ, &size);
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 2;

  pid_t child = fork();
  if (child == 0) {
    setsid();
    int slave = open(ptsname(master), O_RDWR);  // the session's controlling terminal
    ioctl(slave, TIOCSWINSZ, &size);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(slave);
    close(master);
    execvp(argv[2], argv + 2);
    _exit(127);
  }

  // Every byte passes through as it is: the terminal in between does the rest.
  termios outer{};
  bool has_outer = tcgetattr(STDIN_FILENO, &outer) == 0;
  if (has_outer) {
    termios raw = outer;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }

  struct Pending {
    long due_ms;
    char byte;
  };
  std::deque<Pending> input;
  char chunk[4096];
  for (;;) {
    long now = milliseconds_now();
    while (!input.empty() && input.front().due_ms <= now) {
      write_all(master, &input.front().byte, 1);
      input.pop_front();
    }
    int wait_ms = input.empty() ? 50 : static_cast<int>(input.front().due_ms - now);
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {master, POLLIN, 0}};
    if (poll(fds, 2, wait_ms) < 0) continue;
    if ((fds[0].revents & POLLIN) != 0) {
      ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
      for (ssize_t i = 0; i < n; ++i)
        input.push_back({milliseconds_now() + delay_ms, chunk[i]});
    }
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      ssize_t n = read(master, chunk, sizeof chunk);
      if (n <= 0) break;  // the command and all it started have closed the terminal
      write_all(STDOUT_FILENO, chunk, n);
    }
  }

  if (has_outer) tcsetattr(STDIN_FILENO, TCSANOW, &outer);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
