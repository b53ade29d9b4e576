// What the terminal's terminfo entry says it can do.
#pragma once

namespace console {

// True when the entry places the cursor with the ANSI sequence, CSI row ;
// column H, which the encoder speaks. False for a terminal that cannot place
// its cursor (TERM=dumb, or a hardcopy one such as tty33 or dumb-emacs-ansi),
// or places it another way (vt52): either would show the escape sequences as
// text. True when TERM is unset or terminfo does not know it: such a
// terminal is taken to be a VT one.
bool addresses_cursor_the_ansi_way(int fd);

}  // namespace console
