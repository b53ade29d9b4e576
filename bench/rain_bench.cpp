// What the animation costs: bytes and writes to the terminal, changed cells,
// heap allocations and CPU time, over whole seeded runs. `rain-bench --help`
// says how to call it.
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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "allocation_counter.hpp"
#include "console/conio.hpp"
#include "console/screen.hpp"
#include "console/vt_backend.hpp"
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
// Called at the end of every frame, when set.
void (*after_frame)() = nullptr;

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
  if (after_frame != nullptr) after_frame();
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

// Counts what the VT backend sends instead of sending it.
class CountingTerminal final : public console::VtTerminal {
 public:
  CountingTerminal(int width, int height) : width_(width), height_(height) {}
  std::optional<console::InitialState> measure() override {
    return console::InitialState{width_, height_, 0x07, console::Charset::utf8, std::nullopt};
  }
  void write(std::string_view data) override {
    bytes += static_cast<long long>(data.size());
    ++writes;
  }
  // The screen lost, as after a stop; heard of at the next call.
  void lose() { lost_ = true; }
  bool take_screen_lost() override { return std::exchange(lost_, false); }
  // The window made another size, as a user would; heard of at the next call.
  void resize(console::Size size) { new_size_ = size; }
  std::optional<console::Size> take_new_size() override { return std::exchange(new_size_, {}); }
  long long bytes = 0;
  long long writes = 0;

 private:
  int width_;
  int height_;
  bool lost_ = false;
  std::optional<console::Size> new_size_;
};

// Counts the cells whose look changes for the user, on the way to the VT backend.
class ChangeCounter final : public console::Backend {
 public:
  explicit ChangeCounter(console::Backend& next) : next_(next) {}
  std::optional<console::InitialState> open() override {
    std::optional<console::InitialState> start = next_.open();
    width_ = start->width;
    seen_.assign(static_cast<std::size_t>(start->width * start->height), console::Cell{});
    return start;
  }
  void put(console::Position at, console::Glyph glyph, std::uint8_t attribute) override {
    console::Cell& seen = seen_[static_cast<std::size_t>((at.y - 1) * width_ + (at.x - 1))];
    console::Cell now{glyph, attribute};
    if (!seen.glyph.known() || !console::looks_same(seen, now)) ++changed;
    seen = now;
    next_.put(at, glyph, attribute);
  }
  void set_model(const console::Grid& model) override { next_.set_model(model); }
  void scroll_up(std::uint8_t attribute) override {
    changed += width_;  // the bottom row at least
    std::copy(seen_.begin() + width_, seen_.end(), seen_.begin());
    std::fill(seen_.end() - width_, seen_.end(), console::Cell{console::Glyph(' '), attribute});
    next_.scroll_up(attribute);
  }
  void bell() override { next_.bell(); }
  // A cell at the terminal's own cursor, before the first valid gotoxy.
  void put_at_terminal_cursor(console::Glyph glyph, std::uint8_t attribute) override {
    ++changed;
    next_.put_at_terminal_cursor(glyph, attribute);
  }
  void control_at_terminal_cursor(char control) override {
    next_.control_at_terminal_cursor(control);
  }
  void present(std::optional<console::Position> cursor) override { next_.present(cursor); }
  long long changed = 0;

 private:
  console::Backend& next_;
  int width_ = 0;
  std::vector<console::Cell> seen_;
};

void headless(int width, int height) {
  CountingTerminal terminal(width, height);
  console::VtBackend backend(terminal);
  ChangeCounter counter(backend);
  console::attach(counter);
  pauses = 0;
  double cpu = cpu_seconds();
  rain();
  cpu = cpu_seconds() - cpu;
  long allocations = allocation_counter::stop();
  console::detach();

  const double frames = pauses;
  std::printf("%3d x %-3d %9.1f%9.1f%9.2f%9.1f%9ld%9.1f\n", width, height,
              static_cast<double>(terminal.bytes) / frames,
              static_cast<double>(counter.changed) / frames,
              static_cast<double>(terminal.bytes) / static_cast<double>(counter.changed),
              static_cast<double>(terminal.writes) / frames, allocations, cpu * 1e6 / frames);
}

// A seeded run into `terminal` through the VT backend up to frame `frames`,
// with `each_frame` called at the end of every frame.
void run_to_frame(CountingTerminal& terminal, int frames, void (*each_frame)()) {
  console::VtBackend backend(terminal);
  console::attach(backend);
  pauses = 0;
  frames_wanted = frames;
  after_frame = each_frame;
  try {
    rain();
  } catch (Enough) {
  }
  after_frame = nullptr;
  frames_wanted = 10000;
  console::detach();
}

// The bytes per frame from frame 100 to 400 of a seeded run in a window
// resized to `window` at frame 100, or left as it was.
double bytes_after_frame_100(console::Size model, std::optional<console::Size> window) {
  static CountingTerminal* terminal = nullptr;
  static std::optional<console::Size> resize_to;
  static long long bytes_at_100 = 0;
  CountingTerminal counting(model.width, model.height);
  terminal = &counting;
  resize_to = window;
  run_to_frame(counting, 400, [] {
    if (pauses != 100) return;
    bytes_at_100 = terminal->bytes;
    if (resize_to) terminal->resize(*resize_to);
  });
  return static_cast<double>(counting.bytes - bytes_at_100) / 300.0;
}

// The bytes of frame `frame` + 1, with the screen lost at the end of frame
// `frame` (the repaint of every cell the model holds comes with the frame's
// first call), or not.
long long frame_after(int frame, bool lost) {
  static CountingTerminal* terminal = nullptr;
  static int lose_at = 0;
  static bool lose = false;
  static long long bytes_before = 0;
  static long long bytes_of_frame = 0;
  CountingTerminal counting(80, 25);
  terminal = &counting;
  lose_at = frame;
  lose = lost;
  run_to_frame(counting, frame + 2, [] {
    if (pauses == lose_at) {
      if (lose) terminal->lose();
      bytes_before = terminal->bytes;
    } else if (pauses == lose_at + 1) {
      bytes_of_frame = terminal->bytes - bytes_before;
    }
  });
  return bytes_of_frame;
}

void repaints() {
  std::printf(
      "\nA repaint after the screen was lost (a stop, a lost write) at the end of a\n"
      "frame, 80 x 25: the bytes of the next frame, less that frame's own.\n"
      "   after frame    repaint\n");
  for (int frame : {100, 300, 1000, 5000})
    std::printf("%14d %10lld\n", frame, frame_after(frame, true) - frame_after(frame, false));
}

void resized_windows() {
  struct Case {
    console::Size model;
    console::Size window;
  };
  const Case cases[] = {
      {{72, 24}, {72, 25}}, {{72, 24}, {72, 23}}, {{72, 24}, {62, 24}}, {{72, 24}, {72, 30}},
      {{40, 12}, {40, 13}}, {{40, 12}, {40, 11}}, {{40, 12}, {30, 12}}, {{80, 20}, {80, 21}},
      {{80, 20}, {80, 19}}, {{80, 20}, {70, 20}}, {{80, 11}, {80, 24}}, {{80, 25}, {80, 24}},
  };
  std::printf(
      "\nThe window resized at frame 100, seeded runs to frame 400: bytes to the\n"
      "terminal per frame from frame 100 on, beside the same run left alone.\n"
      "   model     window   resized  unresized    ratio\n");
  for (const Case& c : cases) {
    const double resized = bytes_after_frame_100(c.model, c.window);
    const double unresized = bytes_after_frame_100(c.model, std::nullopt);
    std::printf("%3d x %-3d %3d x %-3d %9.1f%11.1f%9.2f\n", c.model.width, c.model.height,
                c.window.width, c.window.height, resized, unresized, resized / unresized);
  }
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
      "%3d x %-3d on a pty in real time, the first %.0f frames (denser than a whole\n"
      "           run's average): drawing %.1f µs/frame median, %.1f µs 95th\n"
      "           percentile; %.1f CPU µs/frame; %.1f bytes/frame drained\n",
      width, height, stats[2], stats[0], stats[1], stats[3] * 1e6 / stats[2],
      static_cast<double>(bytes) / stats[2]);
}

struct Usage {
  double cpu = 0;  // seconds, user and system
  double user = 0;
  double ran = 0;  // seconds of real time
  long long bytes = 0;
  bool ended = false;  // by itself, before the time was up
};

// Drains `master` until the child ends or `seconds` are up, then ends it.
Usage measure(pid_t child, int master, double seconds) {
  Usage usage;
  Clock::time_point start = Clock::now();
  auto end = start + std::chrono::duration<double>(seconds);
  char chunk[65536];
  while (!usage.ended && Clock::now() < end) {
    pollfd in{master, POLLIN, 0};
    if (poll(&in, 1, 50) > 0) {
      ssize_t n = read(master, chunk, sizeof chunk);
      usage.ended = n <= 0;  // the command has ended and closed the terminal
      if (n > 0) usage.bytes += n;
    }
  }
  usage.ran = std::chrono::duration<double>(Clock::now() - start).count();
  kill(child, SIGTERM);
  int status = 0;
  rusage used{};
  usage.bytes += drain(master);
  wait4(child, &status, 0, &used);
  close(master);
  usage.user =
      static_cast<double>(used.ru_utime.tv_sec) + static_cast<double>(used.ru_utime.tv_usec) / 1e6;
  usage.cpu = usage.user + static_cast<double>(used.ru_stime.tv_sec) +
              static_cast<double>(used.ru_stime.tv_usec) / 1e6;
  return usage;
}

// Any command on an 80 x 25 pty for `seconds`, with `env` added.
Usage run_command(double seconds, char** command, const std::vector<std::string>& env = {}) {
  int master = -1;
  pid_t child = start_on_pty(80, 25, master);
  if (child == 0) {
    for (const std::string& e : env)
      putenv(const_cast<char*>(e.c_str()));
    execvp(command[0], command);
    _exit(127);
  }
  return measure(child, master, seconds);
}

void cpu_of(double seconds, char** command) {
  Usage usage = run_command(seconds, command);
  std::printf(
      "%s on an 80 x 25 pty, %s after %.1f s:\n"
      "  %.3f s CPU (%.3f user, %.3f system; %.2f%%), %lld bytes\n",
      command[0], usage.ended ? "ended by itself" : "stopped", usage.ran, usage.cpu, usage.user,
      usage.cpu - usage.user, 100 * usage.cpu / usage.ran, usage.bytes);
}

// A program's stream to its terminal: each write() as one record, each pause as a mark.
struct Record {
  std::vector<std::string> writes;  // in order; an empty one is a pause
  std::vector<int> pause_ms;
  long frames = 0;
};

Record load_record(const std::string& path) {
  Record record;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) return record;
  for (std::int32_t head = 0; std::fread(&head, sizeof head, 1, in) == 1;) {
    if (head <= 0) {
      record.writes.emplace_back();
      record.pause_ms.push_back(-head);
      ++record.frames;
      continue;
    }
    std::string bytes(static_cast<std::size_t>(head), '\0');
    if (std::fread(bytes.data(), 1, bytes.size(), in) != bytes.size()) break;
    record.writes.push_back(std::move(bytes));
    record.pause_ms.push_back(0);
  }
  std::fclose(in);
  return record;
}

// The floor: the same writes, one write() each, to the same kind of terminal,
// with the same pauses, from a process that does nothing else.
Usage replay(const Record& record, double seconds) {
  int master = -1;
  pid_t child = start_on_pty(80, 25, master);
  if (child == 0) {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    for (std::size_t i = 0; i < record.writes.size(); ++i) {
      const std::string& bytes = record.writes[i];
      if (bytes.empty()) {
        timespec pause{record.pause_ms[i] / 1000, (record.pause_ms[i] % 1000) * 1000000L};
        nanosleep(&pause, nullptr);
        continue;
      }
      for (std::size_t at = 0; at < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n > 0) {
          at += static_cast<std::size_t>(n);
        } else {
          pollfd out{fd, POLLOUT, 0};
          poll(&out, 1, 50);
        }
      }
    }
    _exit(0);
  }
  return measure(child, master, seconds + 5);
}

double median(std::vector<double> values) {
  return percentile(std::move(values), 0.5);
}

void floor_of(double seconds, int rounds, char** command) {
  std::string path = "/tmp/rain-bench-record-" + std::to_string(getpid());
  run_command(seconds, command, {"LD_PRELOAD=" RECORD_WRITES_LIBRARY, "RAIN_RECORD=" + path});
  Record record = load_record(path);
  std::remove(path.c_str());
  if (record.frames == 0) {
    std::printf("no pauses recorded: is %s dynamically linked?\n", command[0]);
    return;
  }
  std::printf("%s, first %.0f s: %ld frames, %zu writes recorded\n", command[0], seconds,
              record.frames, record.writes.size() - static_cast<std::size_t>(record.frames));
  std::vector<double> program_us;
  std::vector<double> floor_us;
  const double frames = static_cast<double>(record.frames);
  for (int round = 1; round <= rounds; ++round) {
    Usage program = run_command(seconds, command);
    Usage floor = replay(record, seconds);
    program_us.push_back(program.cpu * 1e6 / frames);
    floor_us.push_back(floor.cpu * 1e6 / frames);
    std::printf(
        "  round %d: program %.1f CPU µs/frame (%.1f user), floor %.1f (%.1f user),\n"
        "           ratio %.2f\n",
        round, program_us.back(), program.user * 1e6 / frames, floor_us.back(),
        floor.user * 1e6 / frames, program.cpu / floor.cpu);
  }
  // The medians of program and floor may come from different rounds: their
  // ratio is printed, not the median of the rounds' ratios.
  const double program_median = median(program_us);
  const double floor_median = median(floor_us);
  std::printf("  medians: program %.1f CPU µs/frame, floor %.1f; their ratio %.2f\n",
              program_median, floor_median, program_median / floor_median);
}

}  // namespace

constexpr char kUsage[] =
    "Usage: rain-bench [MODE]\n"
    "What the animation costs, over whole seeded runs.\n"
    "\n"
    "  (no mode)         headless: the model and the VT backend into memory, at\n"
    "                    80 x 25, 80 x 20, 40 x 12 and 300 x 100; then in\n"
    "                    windows resized at frame 100\n"
    "  --pty [FRAMES]    the real terminal backend in real time on a pty that a\n"
    "                    reader drains, 400 frames unless told\n"
    "  --cpu S -- CMD    CPU time of any command on such a pty for S seconds\n"
    "  --floor S [ROUNDS] -- CMD\n"
    "                    CMD's CPU per frame over its first S seconds beside the\n"
    "                    floor: its own writes and pauses, recorded, replayed by a\n"
    "                    writer that does nothing else; ROUNDS (3 unless told)\n"
    "                    interleaved\n"
    "  --help            this text\n";

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc >= 4 && std::strcmp(argv[1], "--floor") == 0) {
    int dashes = std::strcmp(argv[3], "--") == 0 ? 3 : 4;
    if (argc > dashes + 1 && std::strcmp(argv[dashes], "--") == 0) {
      floor_of(std::atof(argv[2]), dashes == 4 ? std::atoi(argv[3]) : 3, argv + dashes + 1);
      return 0;
    }
  }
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
  if (argc >= 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::printf(
      "Whole seeded runs of 10000 frames, headless (the model and the VT backend\n"
      "into memory). Per frame: bytes to the terminal, cells whose look changed,\n"
      "write() calls and CPU time; beside them bytes per changed cell, and heap\n"
      "allocations in the whole frame loop.\n"
      "   size      bytes  changed    bytes   writes   allocs      CPU\n"
      "            /frame    cells  /change   /frame  in loop µs/frame\n");
  headless(80, 25);
  headless(80, 20);
  headless(40, 12);
  headless(300, 100);
  repaints();
  resized_windows();
  return 0;
}
