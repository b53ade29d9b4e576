// Asks the terminal where its cursor stands, and gives the user's session
// back whole whatever happens meanwhile.
//
// While it waits, the terminal's input is raw (no line editing, no echo), so
// that the reply can be read as it comes; keys typed meanwhile are read too,
// and handed back to the terminal's input afterwards, in order, for the shell.
// The wait is bounded, and the terminal is asked once: one that never
// answers is given up on, its input never read again and its modes never
// changed again for it. A signal during the wait finds it finished first
// (the reply read to its end or to the deadline, the input's modes put back,
// the keys handed back) by `finish`, which the session's restore calls.
#pragma once

#include <optional>

#include "console/cell.hpp"

namespace console::cursor_question {

// Asks and waits for the reply, at most one second; nothing without one, or
// when the question must not be asked (the process is in the background,
// keys typed ahead are waiting).
std::optional<Position> ask(int fd);

// Ends a question still open: reads the rest of its reply until its deadline,
// puts back the input modes it changed, and hands the kept keys back. Safe in
// a signal handler; does nothing when no question is open.
void finish();

}  // namespace console::cursor_question
