// The terminal's modes while the animation runs (echo off while it has the
// foreground), and their restoration on every way out: the normal end, every
// signal whose default ends the process, and a stop.
#pragma once

#include <csignal>

namespace console::session {

// Takes over the signals that end or stop the process (those not ignored at
// start), and resizes and continues (even those ignored at start), and turns
// echo off if the process has the foreground. `fd` is the terminal.
void begin(int fd);
// Turns echo back on if this process turned it off, puts the signals back and
// resets the pen; safe to call more than once.
void end();

// Looks whether the process has the foreground, which a shell may hand it
// without a signal (`fg` of a running job), and turns echo off if so. True
// when it has just come to the foreground.
bool check_foreground();
// A word that is not 0 once the take_ functions below may have something, or
// after flag_changes(): a caller reads it on every call instead of asking them.
// It calls clear_changes_flag() before it asks.
const volatile std::sig_atomic_t* changes_flag();
void flag_changes();
void clear_changes_flag();
// True once after the process was continued: someone else may have drawn meanwhile.
bool take_continued();
// True once after the window was resized.
bool take_resized();

// Bracket each write to the terminal: a signal that arrives in between waits
// until the write ends, so that it cuts no escape sequence in two unless the
// terminal holds the write past the limit below.
void write_begins();
void write_ends();
// True while such a signal waits: the write must end within a fraction of a
// second of its arrival, however the terminal drains. From then on until the
// write ends, writing cannot stop the process (SIGTTOU, under `stty tostop`). A fault
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL) never waits.
bool signal_waits();

}  // namespace console::session
