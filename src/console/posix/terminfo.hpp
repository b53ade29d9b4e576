// What the terminal's terminfo entry says it can do.
#pragma once

namespace console {

struct Terminfo {
  // The entry places the cursor with the ANSI sequence, CSI row ; column H,
  // which the encoder speaks. Not so for a terminal that cannot place its
  // cursor (TERM=dumb, or a hardcopy one such as tty33 or dumb-emacs-ansi),
  // or places it another way (vt52): either would show the escape sequences
  // as text. True as well when TERM is unset or terminfo does not know it:
  // such a terminal is taken to be a VT one.
  bool ansi_cursor = true;
  // A bright colour is a normal one with bold on, as on the Linux console:
  // a normal colour after it leaves bold, and so the brightness, on.
  bool bright_is_bold = false;
  // The entry deletes a line with CSI M (dl1), in its 7-bit or 8-bit form:
  // every VT102 and its descendants, but not a vt100. True as well for a
  // terminal taken to be a VT one.
  bool deletes_lines = true;
};

// Reads the entry of TERM; `fd` is the terminal.
Terminfo look_up_terminfo(int fd);

}  // namespace console
