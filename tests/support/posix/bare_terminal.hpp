// A bare pseudo-terminal played by the test: no emulator behind it, so
// nothing but the test is behind it, and it types what a user would. The
// program runs as a job of a minimal shell that restores nothing itself (bash
// puts its own modes back after a job stops or dies, and hides a broken
// restore), so what the test sees of the terminal afterwards is exactly what
// the program left.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <vector>

struct BareTerminal {
  struct Options {
    int width = 80;
    int height = 25;
    bool background = false;     // the job starts in the background
    std::string typed_ahead;     // waiting in the input from the start
    std::vector<int> ignored;    // signals the job starts with ignored, as under nohup
    bool tostop = false;         // stty tostop
    bool inlcr = false;          // stty inlcr
    std::string core_directory;  // if set, the job runs there and may dump core
  };
  // Runs `argv` as a job on a new terminal, with `env` added to the environment.
  BareTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const Options& options);
  ~BareTerminal();
  BareTerminal(const BareTerminal&) = delete;
  BareTerminal& operator=(const BareTerminal&) = delete;

  // Reads what the program writes, for `time` or until `until` has been
  // written, whichever comes first; true if it has.
  bool read_output(std::chrono::milliseconds time, const std::string& until = "");
  // Sends bytes as the terminal would: the keys a user types.
  void send(const std::string& bytes) const;
  // Waits up to `time` for the job to stop or end; its wait status, or -1.
  int wait(std::chrono::milliseconds time);
  // The shell's `fg`: the job gets the foreground and SIGCONT; or `bg`: SIGCONT alone.
  void resume() const;
  void resume_in_background() const;

  // The terminal's modes now, and as they were before the program started.
  termios modes() const;
  termios modes_before;
  // Every byte that waits for the next read from the terminal, read raw; the
  // terminal's output meanwhile goes to `output`, as echo may make some.
  std::string left_for_the_shell();

  pid_t job = -1;
  std::string output;  // all the program has written so far

 private:
  int master_ = -1;
  int slave_ = -1;  // the test's own, never its controlling terminal
  pid_t shell_ = -1;
  int status_in_ = -1;    // the shell reports the job's wait statuses here
  int control_out_ = -1;  // and takes its orders here
};

bool same_modes(const termios& a, const termios& b);
