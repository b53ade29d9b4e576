// What each terminal's terminfo entry makes the console layer decide.
#include "console/posix/terminfo.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

struct Decision {
  const char* term;  // nullptr: TERM unset
  bool draws;
  bool bright_is_bold;
  bool deletes_lines;
};

TEST(Terminfo, EachTerminalsDecisions) {
  const Decision cases[] = {
      // The Linux console: by its name, and its 16-colour entry by its setaf.
      {"linux", true, true, true},
      {"linux-16color", true, true, true},
      {"xterm", true, false, true},
      {"xterm-256color", true, false, true},
      {"xterm-8bit", true, false, true},  // CSI as one byte, 0x9b
      {"vt100", true, false, false},      // cup with padding; no dl1
      {"vt220", true, false, true},
      {"screen", true, false, true},
      {"tmux-256color", true, false, true},
      // Cursors placed otherwise, or not at all.
      {"vt52", false, false, false},
      {"tty33", false, false, false},
      {"lpr", false, false, false},
      {"dumb", false, false, false},
      {"dumb-emacs-ansi", false, false, false},
      // Taken to be a VT terminal.
      {"no-such-terminal-anywhere", true, false, true},
      {nullptr, true, false, true},
  };
  const char* saved = std::getenv("TERM");
  std::optional<std::string> term_before;
  if (saved != nullptr) term_before = saved;
  int fd = open("/dev/null", O_RDWR);
  ASSERT_GE(fd, 0);
  for (const Decision& c : cases) {
    SCOPED_TRACE(c.term != nullptr ? c.term : "TERM unset");
    if (c.term != nullptr) {
      setenv("TERM", c.term, 1);
    } else {
      unsetenv("TERM");
    }
    console::Terminfo found = console::look_up_terminfo(fd);
    EXPECT_EQ(found.ansi_cursor, c.draws);
    if (!c.draws) continue;
    EXPECT_EQ(found.bright_is_bold, c.bright_is_bold);
    EXPECT_EQ(found.deletes_lines, c.deletes_lines);
  }
  close(fd);
  if (term_before) {
    setenv("TERM", term_before->c_str(), 1);
  } else {
    unsetenv("TERM");
  }
}

}  // namespace
