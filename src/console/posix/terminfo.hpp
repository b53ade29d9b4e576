// What the terminal's terminfo entry says it can do.
#pragma once

namespace console {

// False for a terminal that cannot put its cursor on a cell (TERM=dumb, or a
// hardcopy one such as tty33 or dumb-emacs-ansi), which would show escape
// sequences as text. True when TERM is unset or terminfo does not know it:
// such a terminal is taken to be a VT one.
bool can_address_cursor(int fd);

}  // namespace console
