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
    std::system((tmux() + " kill-server 2>/dev/null").c_str());
    fs::remove_all(dir_);
  }
  const fs::path& dir() const { return dir_; }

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
    std::system(
        (tmux() + " resize-window -x " + std::to_string(width) + " -y " + std::to_string(height))
            .c_str());
  }
  // Splits the window, so that the first pane is half as tall.
  void split() const { std::system((tmux() + " split-window -d -v -t %0 'sleep 300'").c_str()); }
  // The newest process of that name in the first pane's session.
  pid_t newest(const std::string& name) const {
    std::string shell = shell_output(tmux() + " display -p -t %0 '#{pane_pid}'");
    return static_cast<pid_t>(
        std::atoi(shell_output("pgrep -n -x " + name + " -s " + shell).c_str()));
  }
  std::string capture() const { return shell_output(tmux() + " capture-pane -p -e -t %0"); }
  void keys(const std::string& keys) const {
    std::system((tmux() + " send-keys -t %0 " + keys).c_str());
  }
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
// program with pauses that return at once, $SLOW a terminal whose answers come
// late, and `kept` says whether the terminal's modes are as they were at start.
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
  kill(tmux.newest("rain"), SIGTERM);
}

bool echo_is_off(const Tmux& tmux) {
  return eventually([&] { return tmux.stty().find("-echo ") != std::string::npos; }, 2s);
}

class UsersSession : public testing::TestWithParam<SessionCase> {};

TEST_P(UsersSession, LeavesTheTerminalTheHistoryAndTheTypedKeysAlone) {
  const SessionCase& c = GetParam();
  Tmux tmux;
  const std::string d = tmux.dir().string();
  tmux.start(
      "D=" + d +
          "\nRAIN=" RAIN_EXECUTABLE "\nINSTANT=" RAIN_INSTANT_EXECUTABLE
          "\nSLOW=" SLOW_TERMINAL_EXECUTABLE
          // A caught INT keeps the script alive past a job that Ctrl+C ends.
          "\ntrap : INT\nulimit -c 0\nstty -g > $D/before\n"
          "kept() { stty -g > $D/now; cmp -s $D/before $D/now && echo kept || echo changed; }\n" +
          std::string(c.script) + "\necho DONE >> $D/out\nexec sleep 300\n",
      c.width, c.height);
  c.act(tmux);
  EXPECT_TRUE(eventually(
      [&] { return read_file(tmux.dir() / "out").find("DONE") != std::string::npos; }, 20s));
  EXPECT_EQ(read_file(tmux.dir() / "out"), std::string(c.out) + "DONE\n") << tmux.capture();
}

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
     [](const Tmux& tmux) {
       wait_for_rain(tmux);
       tmux.resize(40, 12);
       std::this_thread::sleep_for(500ms);
       expect_no_more_history(tmux);
     },
     "status 143 kept\n"},
    {"AResizeWhileStoppedThenFgLeavesTheHistoryAlone", 80, 25,
     "set -m\nseq -f 'old line %g' 1 1000\n$RAIN\necho \"stopped $?\" >> $D/out\n"
     "until [ -e $D/resume ]; do sleep 0.05; done\nfg\necho \"status $? $(kept)\" >> $D/out",
     [](const Tmux& tmux) {
       wait_for_rain(tmux);
       tmux.keys("C-z");
       ASSERT_TRUE(eventually([&] { return !read_file(tmux.dir() / "out").empty(); }));
       tmux.resize(40, 12);
       std::ofstream(tmux.dir() / "resume");
       // The shell's fg shows the job's command line first: a line of its own.
       ASSERT_TRUE(echo_is_off(tmux)) << "not running again";
       expect_no_more_history(tmux);
     },
     "stopped 148\nstatus 143 kept\n"},
    {"KeysTypedAheadAt80x24StayForTheShell", 80, 24,
     "$INSTANT >/dev/null\nread -r line\necho \"got [$line] $(kept)\" >> $D/out",
     [](const Tmux& tmux) { tmux.keys("'echo TYPEAHEAD' Enter"); }, "got [echo TYPEAHEAD] kept\n"},
    {"ALateAnswerNeverReachesTheShellNorTheKeysBeforeIt", 80, 24,
     "$SLOW 800 bash -c \"sleep 0.5; $INSTANT >/dev/null; read -r line; echo got [\\$line] >> "
     "$D/out;"
     " read -r -t 1 left; echo left [\\${#left}] >> $D/out\"\necho \"$(kept)\" >> $D/out",
     [](const Tmux& tmux) { tmux.keys("'echo TYPEAHEAD' Enter"); },
     "got [echo TYPEAHEAD]\nleft [0]\nkept\n"},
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
       kill(tmux.newest("rain"), SIGSTOP);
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

// The cursor question, on a bare terminal that the test plays: it answers
// late, never, or among the keys, and the user types or signals meanwhile.
// Times are from the moment the question is seen (from the start when none
// is asked).
struct Step {
  int at_ms;
  std::string keys;  // typed, or
  int signal = 0;    // sent to the program
};

struct QuestionCase {
  const char* name;
  const char* term;
  bool runs_its_course;  // the program with instant pauses, or the real one
  bool background;
  bool refuse_tiocsti;
  std::string typed_ahead;  // before the program starts
  int answer_after_ms;      // -1: the terminal never answers
  std::string answer;
  std::vector<Step> steps;
  int questions;     // how many times it may ask
  int end_signal;    // what ends it (0: it exits 0 by itself)
  std::string left;  // what the shell must find waiting, byte for byte
};

void PrintTo(const QuestionCase& c, std::ostream* out) {
  *out << c.name;
}

class CursorQuestion : public testing::TestWithParam<QuestionCase> {};

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

TEST_P(CursorQuestion, LeavesTheModesAndEveryTypedKeyAndNoAnswer) {
  const QuestionCase& c = GetParam();
  std::vector<std::string> env = {std::string("TERM=") + c.term};
  if (c.refuse_tiocsti) {
    env.push_back("LD_PRELOAD=" REFUSE_TIOCSTI_LIBRARY);
    env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  }
  BareTerminal::Options options;
  options.height = 24;
  options.background = c.background;
  options.typed_ahead = c.typed_ahead;
  BareTerminal terminal({c.runs_its_course ? RAIN_INSTANT_EXECUTABLE : RAIN_EXECUTABLE}, env,
                        options);
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  std::optional<Clock::time_point> asked;
  bool answered = false;
  std::size_t step = 0;
  int status = -1;
  while (Clock::now() - start < 15s) {
    terminal.read_output(5ms);
    if (!asked && terminal.output.find("\x1b[5n") != std::string::npos) asked = Clock::now();
    auto since = Clock::now() - (asked ? *asked : start);
    if (asked && !answered && c.answer_after_ms >= 0 &&
        since >= std::chrono::milliseconds(c.answer_after_ms)) {
      terminal.send(c.answer);
      answered = true;
    }
    if ((asked || c.questions == 0) && step < c.steps.size() &&
        since >= std::chrono::milliseconds(c.steps[step].at_ms)) {
      if (c.steps[step].signal != 0) {
        kill(terminal.job, c.steps[step].signal);
      } else {
        terminal.send(c.steps[step].keys);
      }
      ++step;
    }
    status = terminal.wait(0ms);
    if (status != -1 && WIFSTOPPED(status)) {
      EXPECT_TRUE(same_modes(terminal.modes(), terminal.modes_before)) << "the modes when stopped";
      terminal.resume();
    } else if (status != -1) {
      break;
    }
  }
  ASSERT_NE(status, -1) << "still running";
  if (c.end_signal != 0) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.end_signal) << "status " << status;
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  EXPECT_EQ(count(terminal.output, "\x1b[6n"), c.questions);
  if (c.term != std::string("xterm")) {
    EXPECT_EQ(terminal.output.find('\x1b'), std::string::npos) << "drawn on a hardcopy terminal";
  }
  EXPECT_TRUE(same_modes(terminal.modes(), terminal.modes_before));
  EXPECT_EQ(terminal.left_for_the_shell(), c.left);
}

std::string paste() {
  std::string text;
  for (int i = 0; text.size() < 4000; ++i)
    text += "echo pasted line " + std::to_string(i) + "\n";
  return text;
}

const std::string kReply = "\x1b[24;1R\x1b[0n";

const QuestionCase kQuestionCases[] = {
    {"SigtermInTheWait",
     "xterm",
     false,
     false,
     false,
     "",
     800,
     kReply,
     {{200, "", SIGTERM}},
     1,
     SIGTERM,
     ""},
    {"CtrlCInTheWait",
     "xterm",
     false,
     false,
     false,
     "",
     800,
     kReply,
     {{200, "\x03"}},
     1,
     SIGINT,
     ""},
    {"CtrlZInTheWaitThenFg",
     "xterm",
     false,
     false,
     false,
     "",
     800,
     kReply,
     {{200, "\x1a"}, {1500, "", SIGTERM}},
     1,
     SIGTERM,
     ""},
    {"A4KPasteInTheWait",
     "xterm",
     false,
     false,
     false,
     "",
     800,
     kReply,
     {{100, paste()}, {1500, "", SIGTERM}},
     1,
     SIGTERM,
     paste()},
    {"KeysAroundTheAnswerInOneBurst",
     "xterm",
     false,
     false,
     false,
     "",
     300,
     kReply + " world",
     {{100, "hello"}, {1000, "", SIGTERM}},
     1,
     SIGTERM,
     "hello world"},
    {"ShiftF3InTheWait",
     "xterm",
     false,
     false,
     false,
     "",
     300,
     kReply,
     {{100, "\x1b[1;2R"}, {1000, "", SIGTERM}},
     1,
     SIGTERM,
     "\x1b[1;2R"},
    {"CtrlUpInTheWait",
     "xterm",
     false,
     false,
     false,
     "",
     300,
     kReply,
     {{100, "\x1b[1;5A"}, {1000, "", SIGTERM}},
     1,
     SIGTERM,
     "\x1b[1;5A"},
    {"NeverAnswersThenAPaste",
     "xterm",
     false,
     false,
     false,
     "",
     -1,
     "",
     {{1500, paste()}, {2500, "", SIGTERM}},
     1,
     SIGTERM,
     paste()},
    {"NeverAnswersAndTiocstiRefused",
     "xterm",
     false,
     false,
     true,
     "",
     -1,
     "",
     {{1500, "typed after the wait\n"}, {2500, "", SIGTERM}},
     1,
     SIGTERM,
     "typed after the wait\n"},
    {"TypedAheadAndTiocstiRefused",
     "xterm",
     false,
     false,
     true,
     "echo typed ahead\n",
     -1,
     "",
     {{1000, "", SIGTERM}},
     0,
     SIGTERM,
     "echo typed ahead\n"},
    {"StartedInTheBackground", "xterm", true, true, false, "", 0, kReply, {}, 0, 0, ""},
    {"HardcopyTty33", "tty33", true, false, false, "", 0, kReply, {}, 0, 0, ""},
    {"HardcopyLpr", "lpr", true, false, false, "", 0, kReply, {}, 0, 0, ""},
    {"HardcopyDumbEmacsAnsi", "dumb-emacs-ansi", true, false, false, "", 0, kReply, {}, 0, 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Terminal, CursorQuestion, testing::ValuesIn(kQuestionCases),
                         [](const testing::TestParamInfo<QuestionCase>& info) {
                           return info.param.name;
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
  ASSERT_TRUE(terminal.read_output(10s, "2003")) << "no caption";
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
