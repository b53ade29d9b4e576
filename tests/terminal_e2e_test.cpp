// The built executable in a real terminal (tmux on a private socket), and
// without any terminal at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bare_terminal.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string shell_output(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r")) {
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;)
      output.append(chunk, n);
    pclose(pipe);
  }
  return output;
}

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 10s) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(50ms)) {
    if (condition()) return true;
  }
  return condition();
}

// A tmux server of its own, one pane of 80 x 25 with no status bar.
class Tmux {
 public:
  Tmux() : dir_(fs::temp_directory_path() / ("rain-e2e-" + std::to_string(getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    std::ofstream(dir_ / "tmux.conf") << "set -g status off\n";
  }
  ~Tmux() {
    // A server that has gone already is no fault.
    if (std::system((tmux() + " kill-server 2>/dev/null").c_str()) != 0) {
    }
    fs::remove_all(dir_);
  }
  const fs::path& dir() const { return dir_; }
  static void run(const std::string& command) {
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }

  void start(const std::string& script, int width = 80, int height = 25) {
    std::ofstream(dir_ / "run.sh") << script;
    std::string command = tmux() + " -f " + (dir_ / "tmux.conf").string() + " new-session -d -x " +
                          std::to_string(width) + " -y " + std::to_string(height) + " 'bash " +
                          (dir_ / "run.sh").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  // Lines the pane has pushed into its history so far.
  int history_size() const {
    return std::atoi(shell_output(tmux() + " display -p '#{history_size}'").c_str());
  }
  void resize(int width, int height) const {
    run(tmux() + " resize-window -x " + std::to_string(width) + " -y " + std::to_string(height));
  }
  // Splits the window, so that the first pane is half as tall.
  void split() const { run(tmux() + " split-window -d -v -t %0 'sleep 300'"); }
  // The newest process of that name in the first pane's session.
  pid_t newest(const std::string& name) const {
    std::string shell = shell_output(tmux() + " display -p -t %0 '#{pane_pid}'");
    return static_cast<pid_t>(
        std::atoi(shell_output("pgrep -n -x " + name + " -s " + shell).c_str()));
  }
  // Sends `sig` to the newest rain of the pane's session, if there is one: a
  // pid of 0 would send it to the test's own process group.
  void signal_rain(int sig) const {
    if (pid_t rain = newest("rain"); rain > 0) kill(rain, sig);
  }
  std::string capture() const { return shell_output(tmux() + " capture-pane -p -e -t %0"); }
  // The pane's rows as plain text.
  std::vector<std::string> rows() const {
    std::istringstream text(shell_output(tmux() + " capture-pane -p -t %0"));
    std::vector<std::string> rows;
    for (std::string row; std::getline(text, row);)
      rows.push_back(row);
    return rows;
  }
  void keys(const std::string& keys) const { run(tmux() + " send-keys -t %0 " + keys); }
  std::string stty() const {
    return shell_output("stty -a -F " + shell_output(tmux() + " display -p -t %0 '#{pane_tty}'"));
  }
  // The program the pane's shell is running now.
  pid_t program() const {
    std::string shell = shell_output(tmux() + " display -p -t %0 '#{pane_pid}'");
    return static_cast<pid_t>(std::atoi(shell_output("pgrep -P " + shell).c_str()));
  }

 private:
  std::string tmux() const { return "tmux -S " + (dir_ / "sock").string(); }
  fs::path dir_;
};

// The screen as text, and whether the line holding `marker` is drawn in the
// terminal's own colours: capture-pane -e gives the SGR changes as it goes.
bool in_default_colours(const std::string& screen, const std::string& marker) {
  std::size_t at = screen.find(marker);
  if (at == std::string::npos) return false;
  bool coloured = false;
  for (std::size_t i = 0; i < at; ++i) {
    if (screen[i] != '\x1b' || i + 1 >= at || screen[i + 1] != '[') continue;
    std::size_t end = screen.find('m', i);
    std::istringstream parameters(screen.substr(i + 2, end - i - 2));
    for (std::string p; std::getline(parameters, p, ';');) {
      int code = p.empty() ? 0 : std::atoi(p.c_str());
      if (code == 0 || code == 39) coloured = false;
      if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) coloured = true;
    }
    i = end;
  }
  return !coloured;
}

// The caption on row 25, and green digits above it.
bool rain_is_falling(const std::string& screen) {
  std::istringstream lines(screen);
  std::string line;
  bool green_digits = false;
  for (int row = 1; row <= 24 && std::getline(lines, line); ++row) {
    for (std::size_t at = line.find("\x1b[32m"); at != std::string::npos && !green_digits;
         at = line.find("\x1b[32m", at + 1)) {
      green_digits = at + 5 < line.size() && line[at + 5] >= '0' && line[at + 5] <= '8';
    }
  }
  return green_digits && std::getline(lines, line) && line.find("2003") != std::string::npos;
}

struct WayOut {
  const char* name;
  bool suspend_and_resume_first;
  const char* keys;  // typed into the pane, or
  int signal;        // sent to the program
  int status;        // what the shell sees: killed by that signal
};

void PrintTo(const WayOut& way, std::ostream* out) {
  *out << way.name;
}

class EveryWayOut : public testing::TestWithParam<WayOut> {};

TEST_P(EveryWayOut, LeavesTheTerminalAsItWasFound) {
  const WayOut& way = GetParam();
  Tmux tmux;
  const std::string d = tmux.dir().string();
  tmux.start(
      // A caught (not ignored) INT keeps the script alive past a job that Ctrl+C ends,
      // and reaches the program as the default.
      "set -m\ntrap : INT\nulimit -c 0\nstty -g > " + d + "/before\n" RAIN_EXECUTABLE " >" + d +
      "/stdout 2>" + d + "/stderr\necho $? > " + d + "/first_status\nstty -g > " + d +
      "/while_stopped\nuntil [ -e " + d + "/resume ]; do sleep 0.05; done\nfg\necho $? > " + d +
      "/status\nstty -g > " + d + "/after\nprintf 'AFTER\\n'\nexec sleep 300\n");

  ASSERT_TRUE(eventually([&] { return rain_is_falling(tmux.capture()); })) << tmux.capture();
  EXPECT_NE(tmux.stty().find("-echo "), std::string::npos) << "echo is off while it runs";

  if (way.suspend_and_resume_first) {
    tmux.keys("C-z");
    ASSERT_TRUE(eventually([&] { return !read_file(tmux.dir() / "while_stopped").empty(); }));
    EXPECT_EQ(std::atoi(read_file(tmux.dir() / "first_status").c_str()), 128 + SIGTSTP);
    EXPECT_EQ(read_file(tmux.dir() / "while_stopped"), read_file(tmux.dir() / "before"));
    std::ofstream(tmux.dir() / "resume");
    ASSERT_TRUE(eventually([&] { return tmux.stty().find("-echo ") != std::string::npos; }));
    std::string resumed = tmux.capture();
    EXPECT_TRUE(eventually([&] { return tmux.capture() != resumed; })) << "the rain goes on";
  } else {
    std::ofstream(tmux.dir() / "resume");
  }

  if (way.keys != nullptr) {
    tmux.keys(way.keys);
  } else {
    kill(tmux.program(), way.signal);
  }
  ASSERT_TRUE(eventually([&] { return tmux.capture().find("AFTER") != std::string::npos; }));
  ASSERT_TRUE(eventually([&] { return !read_file(tmux.dir() / "after").empty(); }));
  fs::path status = tmux.dir() / (way.suspend_and_resume_first ? "status" : "first_status");
  EXPECT_EQ(std::atoi(read_file(status).c_str()), way.status);
  EXPECT_EQ(read_file(tmux.dir() / "after"), read_file(tmux.dir() / "before"));
  EXPECT_TRUE(in_default_colours(tmux.capture(), "AFTER")) << tmux.capture();
  EXPECT_EQ(read_file(tmux.dir() / "stdout"), "");
  EXPECT_EQ(read_file(tmux.dir() / "stderr"), "");
}

const WayOut kWaysOut[] = {
    {"CtrlC", false, "C-c", 0, 128 + SIGINT},
    {"Sigterm", false, nullptr, SIGTERM, 128 + SIGTERM},
    {"Sighup", false, nullptr, SIGHUP, 128 + SIGHUP},
    {"Sigquit", false, nullptr, SIGQUIT, 128 + SIGQUIT},
    {"CtrlZThenFgThenCtrlC", true, "C-c", 0, 128 + SIGINT},
};

INSTANTIATE_TEST_SUITE_P(Terminal, EveryWayOut, testing::ValuesIn(kWaysOut),
                         [](const testing::TestParamInfo<WayOut>& info) {
                           return info.param.name;
                         });

TEST(NoTerminal, RunsAllItsPausesAndEndsWell) {
  fs::path out = fs::temp_directory_path() / ("rain-no-tty-" + std::to_string(getpid()));
  std::string command =
      "setsid -w " RAIN_INSTANT_EXECUTABLE " </dev/null >" + out.string() + " 2>/dev/null";
  int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(out), "10000 pauses\n");
  fs::remove(out);
}

// What the user does around a run, in a real session. Each script writes what
// it saw to $D/out, one line at a time, and ends with DONE there; `act` plays
// the user meanwhile. In the scripts, $RAIN is the program, $INSTANT the
// program with pauses that return at once, and `kept` says whether the
// terminal's modes are as they were at start.
struct SessionCase {
  const char* name;
  int width;
  int height;
  const char* script;
  void (*act)(const Tmux& tmux);
  const char* out;  // what the script must have written
};

void PrintTo(const SessionCase& c, std::ostream* out) {
  *out << c.name;
}

void nothing(const Tmux&) {}

void wait_for_rain(const Tmux& tmux) {
  ASSERT_TRUE(eventually([&] { return rain_is_falling(tmux.capture()); })) << tmux.capture();
}

// From now on, for 3 s of the program's drawing, no line goes into the
// terminal's history; then the program is ended.
void expect_no_more_history(const Tmux& tmux) {
  int before = tmux.history_size();
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(tmux.history_size(), before) << "lines pushed into the history";
  tmux.signal_rain(SIGTERM);
}

// The window made smaller under a running program; then no more history.
template <int Width, int Height>
void narrowed_while_it_runs(const Tmux& tmux) {
  wait_for_rain(tmux);
  tmux.resize(Width, Height);
  std::this_thread::sleep_for(500ms);
  expect_no_more_history(tmux);
}

// The window narrowed to half its width for a moment, as a user drags its
// edge, and widened again: a terminal that reflows (tmux) splits the long
// rows into two and pushes the top ones into its history, and gives them
// back when it widens again only if the split rows are still where it left
// them.
// Rain on a window too short for the caption's row.
void wait_for_green_digits(const Tmux& tmux) {
  ASSERT_TRUE(eventually([&] { return tmux.capture().find("\x1b[32m") != std::string::npos; }))
      << tmux.capture();
}

void narrowed_for_a_moment(const Tmux& tmux, int width, int height, int narrow_width = 0) {
  wait_for_green_digits(tmux);
  int before = tmux.history_size();
  tmux.resize(narrow_width > 0 ? narrow_width : width / 2, height);
  std::this_thread::sleep_for(300ms);
  tmux.resize(width, height);
  std::this_thread::sleep_for(500ms);
  // tmux may change the size just after the program read it: one line.
  EXPECT_LE(tmux.history_size() - before, 1) << "lines pushed into the history";
  tmux.signal_rain(SIGTERM);
}

// Forty sizes within a second, as a window being dragged goes, then the start
// size; where `down_to_one_cell`, fifty in two seconds, every tenth of them
// 1 x 1 and the rest 10 to 33 columns wide.
void resized_in_a_burst(const Tmux& tmux, int width, int height, bool down_to_one_cell = false) {
  wait_for_green_digits(tmux);
  int before = tmux.history_size();
  std::uint32_t state = 2003;
  for (int i = 0; i < (down_to_one_cell ? 50 : 40); ++i) {
    state = state * 22695477 + 1;
    const int random = static_cast<int>(state >> 16);
    if (!down_to_one_cell) {
      tmux.resize(20 + random % 61, 5 + (random >> 8) % 21);
    } else if (i % 10 == 0) {
      tmux.resize(1, 1);
    } else {
      tmux.resize(10 + random % 24, 3 + (random >> 8) % 30);
    }
    std::this_thread::sleep_for(down_to_one_cell ? 40ms : 25ms);
  }
  tmux.resize(width, height);
  std::this_thread::sleep_for(500ms);
  EXPECT_LE(tmux.history_size() - before, 1) << "lines pushed into the history";
  tmux.signal_rain(SIGTERM);
}

bool echo_is_off(const Tmux& tmux) {
  return eventually([&] { return tmux.stty().find("-echo ") != std::string::npos; }, 2s);
}

// Ctrl+Z on the running program, and the shell's word that it stopped.
void stop_it(const Tmux& tmux) {
  wait_for_rain(tmux);
  tmux.keys("C-z");
  ASSERT_TRUE(eventually([&] { return !read_file(tmux.dir() / "out").empty(); }));
}

// Lets the shell's fg come, and waits for the program to run again.
void resume_it(const Tmux& tmux) {
  std::ofstream(tmux.dir() / "resume");
  ASSERT_TRUE(echo_is_off(tmux)) << "not running again";
}

class UsersSession : public testing::TestWithParam<SessionCase> {};

TEST_P(UsersSession, LeavesTheTerminalTheHistoryAndTheTypedKeysAlone) {
  const SessionCase& c = GetParam();
  Tmux tmux;
  const std::string d = tmux.dir().string();
  tmux.start(
      "D=" + d +
          "\nRAIN=" RAIN_EXECUTABLE "\nINSTANT=" RAIN_INSTANT_EXECUTABLE
          // A caught INT keeps the script alive past a job that Ctrl+C ends.
          "\ntrap : INT\nulimit -c 0\n"
          // The driver's modes, and the pane's own: autowrap, insert, origin,
          // keypad, cursor shown, alternate screen, the mouse.
          "modes() { stty -g; tmux display -p -t \"$TMUX_PANE\" '#{wrap_flag} #{insert_flag} "
          "#{origin_flag} #{keypad_flag} #{keypad_cursor_flag} #{cursor_flag} #{alternate_on} "
          "#{mouse_any_flag} #{mouse_sgr_flag}'; }\nmodes > $D/before\n"
          "kept() { modes > $D/now; cmp -s $D/before $D/now && echo kept || echo changed; }\n" +
          std::string(c.script) + "\necho DONE >> $D/out\nexec sleep 300\n",
      c.width, c.height);
  c.act(tmux);
  EXPECT_TRUE(eventually(
      [&] { return read_file(tmux.dir() / "out").find("DONE") != std::string::npos; }, 20s));
  EXPECT_EQ(read_file(tmux.dir() / "out"), std::string(c.out) + "DONE\n") << tmux.capture();
}

// The lines a whole run pushes into the terminal's history.
constexpr const char* kWholeRunHistory =
    "seq 1 100\nbefore=$(tmux display -p '#{history_size}')\n$INSTANT >/dev/null\n"
    "echo \"history $(($(tmux display -p '#{history_size}') - before)) $(kept)\" >> $D/out";

const SessionCase kSessionCases[] = {
    {"ShrinkingTheWindowLeavesTheHistoryAlone", 80, 25,
     "seq -f 'old line %g' 1 1000\n$RAIN\necho \"status $? $(kept)\" >> $D/out",
     [](const Tmux& tmux) {
       wait_for_rain(tmux);
       tmux.split();  // 80 x 12 now, under the program's feet
       std::this_thread::sleep_for(500ms);
       expect_no_more_history(tmux);
     },
     "status 143 kept\n"},
    {"ANarrowerAndShorterWindowLeavesTheHistoryAlone", 80, 25,
     "seq -f 'old line %g' 1 1000\n$RAIN\necho \"status $? $(kept)\" >> $D/out",
     narrowed_while_it_runs<40, 12>, "status 143 kept\n"},
    {"AResizeWhileStoppedThenFgLeavesTheHistoryAlone", 80, 25,
     "set -m\nseq -f 'old line %g' 1 1000\n$RAIN\necho \"stopped $?\" >> $D/out\n"
     "until [ -e $D/resume ]; do sleep 0.05; done\nfg\necho \"status $? $(kept)\" >> $D/out",
     [](const Tmux& tmux) {
       ASSERT_NO_FATAL_FAILURE(stop_it(tmux));
       tmux.resize(40, 12);
       // The shell's fg shows the job's command line first: a line of its own.
       ASSERT_NO_FATAL_FAILURE(resume_it(tmux));
       expect_no_more_history(tmux);
     },
     "stopped 148\nstatus 143 kept\n"},
    // A whole run in a short window, where the console's rules scroll the
    // screen all the time: only the terminal's own wraps before the first
    // valid gotoxy, while the cells go to its cursor, reach the history.
    {"ANarrowedPaneWidenedAgainAt40x12KeepsItsHistory", 40, 12,
     "seq 1 100\n$RAIN\necho \"status $? $(kept)\" >> $D/out",
     [](const Tmux& tmux) { narrowed_for_a_moment(tmux, 40, 12); }, "status 143 kept\n"},
    {"ANarrowedPaneWidenedAgainAt60x20KeepsItsHistory", 60, 20,
     "seq 1 100\n$RAIN\necho \"status $? $(kept)\" >> $D/out",
     [](const Tmux& tmux) { narrowed_for_a_moment(tmux, 60, 20); }, "status 143 kept\n"},
    {"ABurstOfResizesKeepsTheHistory", 40, 12,
     "seq 1 100\n$RAIN\necho \"status $? $(kept)\" >> $D/out",
     [](const Tmux& tmux) { resized_in_a_burst(tmux, 40, 12); }, "status 143 kept\n"},
    {"ABurstOfResizesFromOneCellKeepsTheHistory", 60, 20,
     "seq 1 300\n$RAIN\necho \"status $? $(kept)\" >> $D/out",
     [](const Tmux& tmux) { resized_in_a_burst(tmux, 60, 20, true); }, "status 143 kept\n"},
    // Narrower than the caption for a moment, as a user drags the edge far in.
    {"APaneMade30WideForAMomentAt80x25KeepsItsHistory", 80, 25,
     "seq 1 100\n$RAIN\necho \"status $? $(kept)\" >> $D/out",
     [](const Tmux& tmux) { narrowed_for_a_moment(tmux, 80, 25, 30); }, "status 143 kept\n"},
    {"APaneMade30WideForAMomentAt80x24KeepsItsHistory", 80, 24,
     "seq 1 100\n$RAIN\necho \"status $? $(kept)\" >> $D/out",
     [](const Tmux& tmux) { narrowed_for_a_moment(tmux, 80, 24, 30); }, "status 143 kept\n"},
    // Killed at any moment, while the window changes size under it: the
    // shell puts termios back, as an interactive one does, and nothing else
    // is left to put back.
    {"AKillAtAnyMomentOfAResizeLeavesNoModeChanged", 80, 25,
     "for i in 1 2 3 4 5 6; do\n"
     "  $RAIN & sleep 0.$((RANDOM % 9 + 1)); kill -KILL $!; wait $!\n"
     "  status=$?; stty echo; echo \"$status $(kept)\" >> $D/out\ndone",
     [](const Tmux& tmux) {
       for (int i = 0; i < 60 && read_file(tmux.dir() / "out").find("DONE") == std::string::npos;
            ++i) {
         tmux.resize(40 + i % 41, 12 + i % 14);
         std::this_thread::sleep_for(50ms + 20ms * (i % 10));
       }
     },
     "137 kept\n137 kept\n137 kept\n137 kept\n137 kept\n137 kept\n"},
    // A user who keeps autowrap off has it off after a run.
    {"AUsersOwnAutowrapOffStaysOff", 80, 25,
     "printf '\\033[?7l'\nmodes > $D/before\n$INSTANT >/dev/null\n"
     "echo \"$(kept) $(tmux display -p -t \"$TMUX_PANE\" '#{wrap_flag}')\" >> $D/out",
     nothing, "kept 0\n"},
    {"AWholeRunAt40x12LeavesTheHistoryAlone", 40, 12, kWholeRunHistory, nothing,
     "history 4 kept\n"},
    {"AWholeRunAt60x20LeavesTheHistoryAlone", 60, 20, kWholeRunHistory, nothing,
     "history 1 kept\n"},
    {"AWholeRunAt80x20LeavesTheHistoryAlone", 80, 20, kWholeRunHistory, nothing,
     "history 0 kept\n"},
    // A run that hears no SIGWINCH, in the background or with it ignored by
    // its parent, follows the window all the same.
    {"ANarrowerWindowWithSigwinchIgnoredLeavesTheHistoryAlone", 80, 25,
     "seq -f 'old line %g' 1 1000\nenv --ignore-signal=WINCH $RAIN\n"
     "echo \"status $? $(kept)\" >> $D/out",
     narrowed_while_it_runs<60, 15>, "status 143 kept\n"},
    {"ANarrowerWindowInTheBackgroundLeavesTheHistoryAlone", 80, 25,
     "set -m\nseq -f 'old line %g' 1 1000\n$RAIN &\nwait $!\necho \"status $? $(kept)\" >> $D/out",
     narrowed_while_it_runs<60, 15>, "status 143 kept\n"},
    // The shell writes over the caption while the run is stopped: at fg the
    // caption and the rain come back.
    {"ResumedAfterTheShellWroteOverTheCaption", 80, 25,
     "set -m\n$RAIN\necho stopped >> $D/out\n"
     "for i in 1 2 3; do echo 'SHELL TEXT OVER THE CAPTION'; done\n"
     "until [ -e $D/resume ]; do sleep 0.05; done\nfg\necho \"status $? $(kept)\" >> $D/out",
     [](const Tmux& tmux) {
       ASSERT_NO_FATAL_FAILURE(stop_it(tmux));
       ASSERT_TRUE(eventually([&] {
         std::vector<std::string> rows = tmux.rows();
         return rows.size() == 25 && rows[23].find("SHELL TEXT") != std::string::npos;
       })) << tmux.capture();
       ASSERT_NO_FATAL_FAILURE(resume_it(tmux));
       EXPECT_TRUE(eventually(
           [&] {
             std::vector<std::string> rows = tmux.rows();
             // Row 24 is the model's from column 1 to 73, and row 25 holds the caption.
             return rows.size() == 25 && rows[24].find("2003") < 50 &&
                    rows[23].find("SHELL") == std::string::npos &&
                    rows[24].find("SHELL") == std::string::npos;
           },
           2s))
           << tmux.capture();
       tmux.keys("C-c");
     },
     "stopped\nstatus 130 kept\n"},
    {"KeysTypedAheadAt80x24StayForTheShell", 80, 24,
     "$INSTANT >/dev/null\nread -r line\necho \"got [$line] $(kept)\" >> $D/out",
     [](const Tmux& tmux) { tmux.keys("'echo TYPEAHEAD' Enter"); }, "got [echo TYPEAHEAD] kept\n"},
    {"TwoOverlappingCopies", 80, 25,
     "$RAIN & first=$!\nsleep 0.3\n$RAIN & second=$!\nsleep 1\nkill $first\nwait $first\n"
     "sleep 0.3\nkill $second\nwait $second\necho \"$(kept)\" >> $D/out",
     nothing, "kept\n"},
    {"EverySignalThatEndsTheProcess", 80, 25,
     "for signal in USR1 USR2 ALRM PIPE VTALRM XCPU PROF; do\n"
     "  $RAIN & sleep 0.4; kill -s $signal $!; wait $!\n"
     "  echo \"$signal $? $(kept)\" >> $D/out\ndone",
     nothing,
     "USR1 138 kept\nUSR2 140 kept\nALRM 142 kept\nPIPE 141 kept\nVTALRM 154 kept\n"
     "XCPU 152 kept\nPROF 155 kept\n"},
    {"StartedInTheBackgroundThenFg", 80, 25,
     "set -m\n$RAIN &\nsleep 0.5\necho \"background $(kept)\" >> $D/out\nfg\n"
     "echo \"status $? $(kept)\" >> $D/out",
     [](const Tmux& tmux) {
       wait_for_rain(tmux);
       EXPECT_TRUE(echo_is_off(tmux)) << "echo is off once it has the foreground";
       tmux.keys("C-c");
     },
     "background kept\nstatus 130 kept\n"},
    {"StoppedBySigstopThenFg", 80, 25,
     // An interactive shell puts its own modes back when a job stops.
     "set -m\n$RAIN\necho \"stopped $?\" >> $D/out\nstty echo\n"
     "until [ -e $D/resume ]; do sleep 0.05; done\nfg\necho \"status $? $(kept)\" >> $D/out",
     [](const Tmux& tmux) {
       wait_for_rain(tmux);
       tmux.signal_rain(SIGSTOP);
       ASSERT_TRUE(eventually([&] { return !read_file(tmux.dir() / "out").empty(); }));
       ASSERT_TRUE(eventually([&] { return tmux.stty().find(" echo ") != std::string::npos; }));
       std::ofstream(tmux.dir() / "resume");
       EXPECT_TRUE(echo_is_off(tmux)) << "echo is off again once it runs";
       tmux.keys("C-c");
     },
     "stopped 147\nstatus 130 kept\n"},
    {"AKillWhileTheTerminalIsStoppedByXoff", 80, 25, "$RAIN\necho \"status $? $(kept)\" >> $D/out",
     [](const Tmux& tmux) {
       wait_for_rain(tmux);
       tmux.keys("C-s");
       std::this_thread::sleep_for(300ms);
       pid_t program = tmux.newest("rain");
       ASSERT_GT(program, 0);
       kill(program, SIGTERM);
       // Its shell, which writes to the stopped terminal too, cannot reap it yet.
       auto ended = [&] {
         std::string stat = read_file("/proc/" + std::to_string(program) + "/stat");
         return stat.empty() || stat.find(") Z ") != std::string::npos;
       };
       EXPECT_TRUE(eventually(ended, 1s)) << "still not ended a second after the kill";
       tmux.keys("C-q");
     },
     "status 143 kept\n"},
    {"AKillOfABackgroundJobUnderTostop", 80, 25,
     // As from an interactive shell: a script's own jobs would ignore SIGTTOU.
     "set -m\nstty tostop\nenv --default-signal=TTOU $RAIN &\nprogram=$!\nsleep 1\nkill %1\n"
     "sleep 1\ngrep -qs ') [^Z] ' /proc/$program/stat && echo alive >> $D/out || echo ended >> "
     "$D/out\n"
     "kill -9 $program\nstty -tostop\necho \"$(kept)\" >> $D/out",
     nothing, "ended\nkept\n"},
    {"ADumbTerminalGetsNothingDrawn", 80, 25,
     "TERM=dumb $INSTANT > $D/pauses\necho \"status $? $(cat $D/pauses) $(kept)\" >> $D/out",
     [](const Tmux& tmux) {
       ASSERT_TRUE(eventually([&] { return !read_file(tmux.dir() / "out").empty(); }, 20s));
       EXPECT_EQ(tmux.capture().find("2003"), std::string::npos) << tmux.capture();
     },
     "status 0 10000 pauses kept\n"},
};

INSTANTIATE_TEST_SUITE_P(Terminal, UsersSession, testing::ValuesIn(kSessionCases),
                         [](const testing::TestParamInfo<SessionCase>& info) {
                           return info.param.name;
                         });

// The terminal's input is never read: whatever the user types or pastes
// during the run waits in the terminal's own queue, exactly as the kernel
// keeps it for a program that reads nothing (`sleep`), on a bare terminal that
// the test plays, at a height that leaves the caption's row off the screen.
struct WindowSize {
  int width;
  int height;
};

struct Step {
  int at_ms;         // from the start
  std::string keys;  // typed, or
  int signal = 0;    // sent to the job
};

struct InputCase {
  const char* name;
  std::string typed_ahead;  // before the job starts
  bool inlcr;               // stty inlcr
  std::vector<Step> steps;
  int end_signal;    // what ends the job (a step sends it, or SIGTERM after the last step)
  std::string left;  // what the shell must find waiting, byte for byte
};

void PrintTo(const InputCase& c, std::ostream* out) {
  *out << c.name;
}

struct Played {
  int status = -1;
  bool modes_kept = false;
  std::string left;
  std::string output;
};

Played play(const std::vector<std::string>& argv, const InputCase& c, WindowSize size) {
  BareTerminal::Options options;
  options.width = size.width;
  options.height = size.height;
  options.typed_ahead = c.typed_ahead;
  options.inlcr = c.inlcr;
  BareTerminal terminal(argv, {"TERM=xterm"}, options);
  const auto start = std::chrono::steady_clock::now();
  // A paste fills the terminal's input queue: the rest waits for a reader.
  std::vector<std::thread> typists;
  for (const Step& step : c.steps) {
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(step.at_ms))
      terminal.read_output(5ms);
    if (step.signal != 0) {
      kill(terminal.job, step.signal);
    } else {
      typists.emplace_back([&terminal, keys = step.keys] { terminal.send(keys); });
    }
    terminal.read_output(50ms);
  }
  Played played;
  played.status = terminal.wait(300ms);
  if (played.status == -1) {
    kill(terminal.job, SIGTERM);
    played.status = terminal.wait(5s);
  }
  played.modes_kept = same_modes(terminal.modes(), terminal.modes_before);
  played.left = terminal.left_for_the_shell();
  for (std::thread& typist : typists)
    typist.join();
  played.left += terminal.left_for_the_shell();
  played.output = terminal.output;
  return played;
}

class TypedKeys : public testing::TestWithParam<InputCase> {};

TEST_P(TypedKeys, WaitForTheShellAsThoughTheProgramWereSleep) {
  const InputCase& c = GetParam();
  for (WindowSize size : {WindowSize{80, 24}, WindowSize{40, 12}}) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    Played rain = play({RAIN_EXECUTABLE}, c, size);
    Played sleep = play({"/bin/sleep", "30"}, c, size);
    for (const Played* p : {&rain, &sleep}) {
      SCOPED_TRACE(p == &rain ? "rain" : "sleep");
      EXPECT_TRUE(WIFSIGNALED(p->status) && WTERMSIG(p->status) == c.end_signal)
          << "status " << p->status;
      EXPECT_TRUE(p->modes_kept);
      EXPECT_EQ(p->left, c.left);
    }
    EXPECT_NE(rain.output.find("\x1b[32m"), std::string::npos) << "no rain drawn";
    EXPECT_EQ(rain.output.find("\x1b[6n"), std::string::npos) << "asked the terminal";
  }
}

std::string paste(std::size_t bytes) {
  std::string text;
  for (int i = 0; text.size() < bytes; ++i)
    text += "echo pasted line " + std::to_string(i) + "\n";
  return text;
}

const InputCase kInputCases[] = {
    {"KeysTyped", "", false, {{300, "echo typed\n"}, {600, "ab"}}, SIGTERM, "echo typed\nab"},
    {"A20KPaste", "", false, {{300, paste(20000)}}, SIGTERM, paste(20000)},
    // The terminal itself throws the line away, for every program.
    {"ALineThenCtrlC", "", false, {{300, "echo CANCELLED\n"}, {500, "\x03"}}, SIGINT, ""},
    {"ALineThenCtrlBackslash", "", false, {{300, "rm -rf x\n"}, {500, "\x1c"}}, SIGQUIT, ""},
    {"AHalfLineTypedAheadThenErased",
     "echo AB",
     false,
     {{300, "\x7f\x7f"}, {400, "CD\n"}},
     SIGTERM,
     "echo CD\n"},
    // Enter is a carriage return, which the terminal's input turns into a line feed.
    {"AnEnterUnderInlcr", "", true, {{300, "echo X\r"}}, SIGTERM, "echo X\n"},
};

INSTANTIATE_TEST_SUITE_P(Terminal, TypedKeys, testing::ValuesIn(kInputCases),
                         [](const testing::TestParamInfo<InputCase>& info) {
                           return info.param.name;
                         });

TEST(FirstFrame, ComesAtOnceOnABareTerminal) {
  for (WindowSize size : {WindowSize{80, 24}, WindowSize{40, 12}, WindowSize{80, 25}}) {
    BareTerminal::Options options;
    options.width = size.width;
    options.height = size.height;
    const auto start = std::chrono::steady_clock::now();
    BareTerminal terminal({RAIN_EXECUTABLE}, {"TERM=xterm"}, options);
    // The first green digit is the first frame's.
    ASSERT_TRUE(terminal.read_output(5s, "\x1b[32m"));
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::printf("[ %d x %d ] first frame after %lld ms\n", size.width, size.height,
                static_cast<long long>(took.count()));
    // Nothing waits for the terminal before the first frame.
    EXPECT_LT(took, 400ms) << size.width << " x " << size.height;
  }
}

// The console's scroll on a short window: row 2 deleted where the terminal's
// entry can delete a line, and an index on the bottom row on a vt100, which
// cannot, and would show CSI M as text.
TEST(ShortWindow, TheScrollIsWhatTheTerminalsEntryCanDo) {
  struct Case {
    const char* term;
    bool deletes;
  };
  for (const Case& c : {Case{"xterm", true}, Case{"vt100", false}}) {
    SCOPED_TRACE(c.term);
    BareTerminal::Options options;
    options.height = 12;
    BareTerminal terminal({RAIN_INSTANT_EXECUTABLE}, {std::string("TERM=") + c.term}, options);
    terminal.read_output(1s);
    EXPECT_EQ(terminal.output.find("\x1b[M") != std::string::npos, c.deletes);
    EXPECT_EQ(terminal.output.find("\x1b"
                                   "D") != std::string::npos,
              !c.deletes);
  }
}

// A run started with SIGCONT ignored still hears of its resume: the shell
// may have written over the screen meanwhile, and the next frame shows every
// cell again, the caption on row 25 among them.
TEST(Resume, WithSigcontIgnoredAtStartShowsEverythingAgain) {
  BareTerminal::Options options;
  options.ignored = {SIGCONT};
  BareTerminal terminal({RAIN_EXECUTABLE}, {"TERM=xterm"}, options);
  ASSERT_TRUE(terminal.read_output(5s, "\x1b[32m"));
  terminal.send("\x1a");  // Ctrl+Z
  int status = terminal.wait(2s);
  ASSERT_TRUE(status != -1 && WIFSTOPPED(status)) << "status " << status;
  terminal.read_output(200ms);
  const std::size_t resumed_at = terminal.output.size();
  terminal.resume();
  terminal.read_output(1s);
  // A long run of glyphs has a backspace and a cursor forward between each two.
  std::string repaint = terminal.output.substr(resumed_at);
  for (std::size_t at; (at = repaint.find("\b\x1b[C")) != std::string::npos;)
    repaint.erase(at, 4);
  EXPECT_NE(repaint.find("2003"), std::string::npos) << "no repaint after fg";
  kill(terminal.job, SIGKILL);
}

// A terminal that cannot place its cursor the ANSI way gets nothing drawn,
// and the run takes its course.
class SilentRun : public testing::TestWithParam<const char*> {};

TEST_P(SilentRun, NothingIsDrawnAndTheRunEndsWell) {
  BareTerminal::Options options;
  options.height = 24;
  BareTerminal terminal({RAIN_INSTANT_EXECUTABLE}, {std::string("TERM=") + GetParam()}, options);
  int status = -1;
  for (int i = 0; i < 300 && status == -1; ++i)
    status = terminal.wait(50ms);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(terminal.output.find('\x1b'), std::string::npos) << "escapes shown as text";
  EXPECT_TRUE(same_modes(terminal.modes(), terminal.modes_before));
}

INSTANTIATE_TEST_SUITE_P(Terminal, SilentRun,
                         testing::Values("tty33", "lpr", "dumb-emacs-ansi", "vt52"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           std::erase(name, '-');
                           return name;
                         });

// Signals and job control on a bare terminal, as a shell that restores nothing
// sees them: the job's wait status (signalled, by which signal, with a core
// dump or not), the modes at every stop and at the end, and the pen reset as
// the last thing written before each.
struct Act {
  enum Kind { key, signal, fg, bg } kind;
  int signal_or_key;  // the signal, or the one key typed
  enum Then { runs, stops, ends } then;
};

struct SignalCase {
  const char* name;
  std::vector<int> ignored;  // at start
  bool tostop;
  std::vector<Act> acts;
  int end_signal;
  bool core;
};

void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << c.name;
}

class JobSignals : public testing::TestWithParam<SignalCase> {};

TEST_P(JobSignals, EndByTheSignalItselfAndLeaveTheModesAtEveryStop) {
  const SignalCase& c = GetParam();
  fs::path cores = fs::temp_directory_path() / ("rain-cores-" + std::to_string(getpid()));
  fs::create_directories(cores);
  BareTerminal::Options options;
  options.ignored = c.ignored;
  options.tostop = c.tostop;
  options.core_directory = cores.string();
  // AddressSanitizer's own handlers would report these signals as its faults.
  BareTerminal terminal({RAIN_EXECUTABLE},
                        {"TERM=xterm",
                         "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:"
                         "handle_sigill=0:handle_abort=0:disable_coredump=0"},
                        options);
  ASSERT_TRUE(terminal.read_output(10s, "\x1b[32m")) << "no rain";
  terminal.read_output(300ms);
  for (const Act& act : c.acts) {
    std::size_t mark = terminal.output.size();
    switch (act.kind) {
      case Act::key:
        terminal.send(std::string(1, static_cast<char>(act.signal_or_key)));
        break;
      case Act::signal:
        kill(terminal.job, act.signal_or_key);
        break;
      case Act::fg:
        terminal.resume();
        break;
      case Act::bg:
        terminal.resume_in_background();
        break;
    }
    int status = terminal.wait(act.then == Act::runs ? 400ms : 10s);
    terminal.read_output(100ms);
    if (act.then == Act::runs) {
      EXPECT_EQ(status, -1) << "it should go on";
      continue;
    }
    ASSERT_NE(status, -1) << "still running";
    std::string written = terminal.output.substr(mark);
    EXPECT_TRUE(written.size() >= 4 && written.substr(written.size() - 4) == "\x1b[0m")
        << "the pen is not reset last";
    EXPECT_TRUE(same_modes(terminal.modes(), terminal.modes_before));
    if (act.then == Act::stops) {
      EXPECT_TRUE(WIFSTOPPED(status)) << "status " << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status)) << "status " << status;
      if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), c.end_signal);
        EXPECT_EQ(WCOREDUMP(status) != 0, c.core);
      }
    }
  }
  fs::remove_all(cores);
}

constexpr auto kRuns = Act::runs;
constexpr auto kStops = Act::stops;
constexpr auto kEnds = Act::ends;

const SignalCase kSignalCases[] = {
    {"CtrlC", {}, false, {{Act::key, '\x03', kEnds}}, SIGINT, false},
    {"Sigterm", {}, false, {{Act::signal, SIGTERM, kEnds}}, SIGTERM, false},
    {"Sighup", {}, false, {{Act::signal, SIGHUP, kEnds}}, SIGHUP, false},
    {"CtrlBackslash", {}, false, {{Act::key, '\x1c', kEnds}}, SIGQUIT, true},
    {"Sigsegv", {}, false, {{Act::signal, SIGSEGV, kEnds}}, SIGSEGV, true},
    {"Sigbus", {}, false, {{Act::signal, SIGBUS, kEnds}}, SIGBUS, true},
    {"Sigfpe", {}, false, {{Act::signal, SIGFPE, kEnds}}, SIGFPE, true},
    {"Sigill", {}, false, {{Act::signal, SIGILL, kEnds}}, SIGILL, true},
    {"Sigabrt", {}, false, {{Act::signal, SIGABRT, kEnds}}, SIGABRT, true},
    {"CtrlZIgnoredAtStart",
     {SIGTSTP},
     false,
     {{Act::key, '\x1a', kRuns}, {Act::signal, SIGTERM, kEnds}},
     SIGTERM,
     false},
    {"CtrlCIgnoredAtStart",
     {SIGINT},
     false,
     {{Act::key, '\x03', kRuns}, {Act::signal, SIGTERM, kEnds}},
     SIGTERM,
     false},
    {"CtrlZTwiceWithFgBetween",
     {},
     false,
     {{Act::key, '\x1a', kStops},
      {Act::fg, 0, kRuns},
      {Act::key, '\x1a', kStops},
      {Act::fg, 0, kRuns},
      {Act::key, '\x03', kEnds}},
     SIGINT,
     false},
    {"CtrlZThenAKillInTheBackgroundUnderTostop",
     {},
     true,
     {{Act::key, '\x1a', kStops}, {Act::signal, SIGTERM, kRuns}, {Act::bg, 0, kEnds}},
     SIGTERM,
     false},
};

INSTANTIATE_TEST_SUITE_P(Terminal, JobSignals, testing::ValuesIn(kSignalCases),
                         [](const testing::TestParamInfo<SignalCase>& info) {
                           return info.param.name;
                         });

}  // namespace
