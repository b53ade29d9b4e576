// What the animation costs: bytes and writes to the terminal, changed cells,
// heap allocations and CPU time, over whole seeded runs.
//
//   rain-bench                   headless, at 80 x 25 and 300 x 100
//   rain-bench --pty [FRAMES]    the real terminal backend in real time on a pty that a
//                                reader drains (400 frames unless told)
//   rain-bench --cpu S -- CMD    CPU time of any command on such a pty for S seconds
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "allocation_counter.hpp"
#include "console/conio.hpp"
#include "console/screen.hpp"
#include "console/vt_encoder.hpp"
#include "rain.hpp"
#include "runtime/clock.hpp"
#include "runtime/pause.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The program's clock and pause: a fixed seed, and a pause that notes when
// the frame's drawing ended, then returns at once or, on a pty, after the real
// 45 ms, until enough frames are seen.
std::vector<double> drawing_us;
Clock::time_point frame_start;
int pauses = 0;
bool real_pauses = false;
int frames_wanted = 10000;
struct Enough {};

}  // namespace

namespace runtime {

std::time_t time(std::time_t* out) {
  if (out != nullptr) *out = 2003;
  return 2003;
}

void Sleep(unsigned) {
  Clock::time_point now = Clock::now();
  if (pauses == 0) allocation_counter::start();  // the frame loop has begun
  if (drawing_us.capacity() > drawing_us.size()) {
    drawing_us.push_back(std::chrono::duration<double, std::micro>(now - frame_start).count());
  }
  ++pauses;
  if (pauses == frames_wanted && frames_wanted < 10000) throw Enough{};
  if (real_pauses) {
    timespec pause{0, 45'000'000L};
    while (nanosleep(&pause, &pause) != 0) {
    }
  }
  frame_start = Clock::now();
}

}  // namespace runtime

namespace {

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Counts what the encoder sends instead of sending it.
class CountingTerminal final : public console::VtTerminal {
 public:
  CountingTerminal(int width, int height) : width_(width), height_(height) {}
  std::optional<console::Start> measure() override {
    return console::Start{width_, height_, 0x07, console::Charset::utf8, std::nullopt};
  }
  void write(std::string_view data) override {
    bytes += static_cast<long long>(data.size());
    ++writes;
  }
  std::optional<console::Position> report_cursor() override { return console::Position{1, 1}; }
  bool take_screen_lost() override { return false; }
  long long bytes = 0;
  long long writes = 0;

 private:
  int width_;
  int height_;
};

// Counts the cells whose look changes for the user, on the way to the encoder.
class ChangeCounter final : public console::Backend {
 public:
  explicit ChangeCounter(console::Backend& next) : next_(next) {}
  std::optional<console::Start> open() override {
    std::optional<console::Start> start = next_.open();
    width_ = start->width;
    seen_.assign(static_cast<std::size_t>(start->width * start->height), console::Cell{});
    return start;
  }
  console::Position locate_cursor() override { return next_.locate_cursor(); }
  void put(console::Position at, console::Glyph glyph, std::uint8_t attribute) override {
    console::Cell& seen = seen_[static_cast<std::size_t>((at.y - 1) * width_ + (at.x - 1))];
    console::Cell now{glyph, attribute};
    if (!seen.glyph.known() || !console::looks_same(seen, now)) ++changed;
    seen = now;
    next_.put(at, glyph, attribute);
  }
  void scroll_up(std::uint8_t attribute) override {
    changed += width_;  // the bottom row at least
    std::copy(seen_.begin() + width_, seen_.end(), seen_.begin());
    std::fill(seen_.end() - width_, seen_.end(), console::Cell{console::Glyph(' '), attribute});
    next_.scroll_up(attribute);
  }
  void bell() override { next_.bell(); }
  void present(console::Position cursor) override { next_.present(cursor); }
  long long changed = 0;

 private:
  console::Backend& next_;
  int width_ = 0;
  std::vector<console::Cell> seen_;
};

void headless(int width, int height) {
  CountingTerminal terminal(width, height);
  console::VtEncoder encoder(terminal);
  ChangeCounter counter(encoder);
  console::attach(counter);
  pauses = 0;
  double cpu = cpu_seconds();
  rain();
  cpu = cpu_seconds() - cpu;
  long allocations = allocation_counter::stop();
  console::detach();

  const double frames = pauses;
  std::printf(
      "%3d x %-3d  %7.1f bytes/frame  %6.1f changed cells/frame  %5.2f bytes/changed cell"
      "  %5.1f writes/frame  %ld allocations in the frame loop  %5.1f CPU us/frame\n",
      width, height, static_cast<double>(terminal.bytes) / frames,
      static_cast<double>(counter.changed) / frames,
      static_cast<double>(terminal.bytes) / static_cast<double>(counter.changed),
      static_cast<double>(terminal.writes) / frames, allocations, cpu * 1e6 / frames);
}

// Reads everything from `master` until the other side is gone; returns the byte count.
long long drain(int master) {
  long long total = 0;
  char chunk[65536];
  for (;;) {
    ssize_t n = read(master, chunk, sizeof chunk);
    if (n > 0) {
      total += n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return total;
    }
  }
}

pid_t start_on_pty(int width, int height, int& master) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(width);
  size.ws_row = static_cast<unsigned short>(height);
  return forkpty(&master, nullptr, nullptr, &size);
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// The real backend, /dev/tty being a pty, in real time: the drawing time of
// every frame, and the CPU time of the whole process per frame.
void on_pty(int width, int height, int frames) {
  int master = -1;
  int report[2];
  if (pipe(report) != 0) return;
  pid_t child = start_on_pty(width, height, master);
  if (child == 0) {
    close(report[0]);
    drawing_us.reserve(10000);
    real_pauses = true;
    frames_wanted = frames;
    frame_start = Clock::now();
    try {
      rain();
    } catch (const Enough&) {
    }
    double stats[4] = {percentile(drawing_us, 0.5), percentile(drawing_us, 0.95),
                       static_cast<double>(drawing_us.size()), cpu_seconds()};
    (void)!write(report[1], stats, sizeof stats);
    _exit(0);
  }
  close(report[1]);
  long long bytes = drain(master);
  double stats[4] = {};
  (void)!read(report[0], stats, sizeof stats);
  waitpid(child, nullptr, 0);
  std::printf(
      "%3d x %-3d  pty, real time: drawing %.1f us/frame median, %.1f us 95th percentile;"
      " %.1f CPU us/frame; %.1f bytes/frame drained; %.0f frames\n",
      width, height, stats[0], stats[1], stats[3] * 1e6 / stats[2],
      static_cast<double>(bytes) / stats[2], stats[2]);
}

// Any command on an 80 x 25 pty for `seconds`: its CPU time, and the bytes it sent.
void cpu_of(double seconds, char** command) {
  int master = -1;
  pid_t child = start_on_pty(80, 25, master);
  if (child == 0) {
    execvp(command[0], command);
    _exit(127);
  }
  Clock::time_point start = Clock::now();
  auto end = start + std::chrono::duration<double>(seconds);
  long long bytes = 0;
  char chunk[65536];
  bool ended = false;
  while (!ended && Clock::now() < end) {
    pollfd in{master, POLLIN, 0};
    if (poll(&in, 1, 50) > 0) {
      ssize_t n = read(master, chunk, sizeof chunk);
      ended = n <= 0;  // the command has ended and closed the terminal
      if (n > 0) bytes += n;
    }
  }
  double ran = std::chrono::duration<double>(Clock::now() - start).count();
  kill(child, SIGTERM);
  int status = 0;
  rusage usage{};
  bytes += drain(master);
  wait4(child, &status, 0, &usage);
  double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  double user = static_cast<double>(usage.ru_utime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
  std::printf(
      "%s on an 80 x 25 pty, %s after %.1f s: %.3f s CPU (%.3f user, %.3f system; "
      "%.2f%%), %lld bytes\n",
      command[0], ended ? "ended by itself" : "stopped", ran, cpu, user, cpu - user,
      100 * cpu / ran, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--cpu") == 0 && std::strcmp(argv[3], "--") == 0) {
    cpu_of(std::atof(argv[2]), argv + 4);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--pty") == 0) {
    // 400 frames, some 18 seconds each: the first rain phase, a reveal phase, and rain again.
    int frames = argc >= 3 ? std::atoi(argv[2]) : 400;
    on_pty(80, 25, frames);
    on_pty(300, 100, frames);
    return 0;
  }
  headless(80, 25);
  headless(300, 100);
  return 0;
}
