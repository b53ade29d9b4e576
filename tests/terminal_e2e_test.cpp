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
#include <sstream>
#include <string>
#include <thread>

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

  void start(const std::string& script) {
    std::ofstream(dir_ / "run.sh") << script;
    std::string command = tmux() + " -f " + (dir_ / "tmux.conf").string() +
                          " new-session -d -x 80 -y 25 'bash " + (dir_ / "run.sh").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string capture() const { return shell_output(tmux() + " capture-pane -p -e"); }
  void keys(const std::string& keys) const { std::system((tmux() + " send-keys " + keys).c_str()); }
  std::string stty() const {
    return shell_output("stty -a -F " + shell_output(tmux() + " display -p '#{pane_tty}'"));
  }
  // The program the pane's shell is running now.
  pid_t program() const {
    std::string shell = shell_output(tmux() + " display -p '#{pane_pid}'");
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

}  // namespace
