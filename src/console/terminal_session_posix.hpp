// The terminal's modes while the animation runs, and their restoration on
// every way out: the normal end, a fatal signal, and a suspend.
#pragma once

namespace console::session {

// Saves the terminal's modes, turns echo off and takes over the signals that
// end or stop the process (those not ignored at start). `fd` is the terminal.
void begin(int fd);
// Puts the modes back and resets the pen; safe to call more than once.
void end();
// True once after the program was stopped and continued.
bool take_resumed();

// Brackets each write to the terminal: a signal that arrives in between waits
// until the write is whole, so it never cuts an escape sequence in two.
void write_begins();
void write_ends();

}  // namespace console::session
