#include "console/posix/terminfo.hpp"

// ncurses' low-level terminfo library (libtinfo); its header defines many
// short macros, so it stays in this file alone.
#include <term.h>

namespace console {

bool can_address_cursor(int fd) {
  // 1: an entry for a hardcopy terminal, which has no cursor to place;
  // 0: a name terminfo does not know; -1: no terminfo database at all.
  int found = 0;
  if (setupterm(nullptr, fd, &found) != 0) return found != 1;
  char* cup = tigetstr("cup");
  bool can = cup != nullptr && cup != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return can;
}

}  // namespace console
