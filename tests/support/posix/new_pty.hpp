// A fresh pseudo-terminal for a test, and a child process that has it for its
// controlling terminal.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

struct NewPty {
  int master = -1;
  std::string name;
};

inline NewPty new_pty() {
  NewPty pty;
  pty.master = posix_openpt(O_RDWR | O_NOCTTY);
  if (pty.master < 0) return pty;
  grantpt(pty.master);
  unlockpt(pty.master);
  pty.name = ptsname(pty.master);
  return pty;
}

// Forks a child that leads a new session whose controlling terminal is the
// pty: in the child, `fd` is that terminal and `pid` 0.
struct SessionChild {
  pid_t pid = -1;
  int fd = -1;
};

inline SessionChild fork_a_session_on(const NewPty& pty) {
  SessionChild child;
  child.pid = fork();
  if (child.pid != 0) return child;
  setsid();
  child.fd = open(pty.name.c_str(), O_RDWR);  // a session leader's first terminal is its own
  return child;
}
