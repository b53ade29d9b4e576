#include "console/posix/terminfo.hpp"

#include <cstring>

// ncurses' low-level terminfo library (libtinfo); its header defines many
// short macros, so it stays in this file alone.
#include <term.h>

namespace console {
namespace {

// Reads a decimal number; false if there is none.
bool number(const char*& at, int* n) {
  if (*at < '0' || *at > '9') return false;
  *n = 0;
  while (*at >= '0' && *at <= '9')
    *n = *n * 10 + (*at++ - '0');
  return true;
}

// True when `cup`, filled in for the 0-based `row` and `column`, comes out as
// CSI row+1 ; column+1 H, in its 7-bit or 8-bit form, padding left aside.
bool ansi_position(const char* cup, int row, int column) {
  const char* at = tiparm(cup, row, column);
  if (at == nullptr) return false;
  if (std::strncmp(at, "\x1b[", 2) == 0) {
    at += 2;
  } else if (*at == '\x9b') {
    at += 1;
  } else {
    return false;
  }
  int y = 0;
  int x = 0;
  if (!number(at, &y) || *at++ != ';' || !number(at, &x) || *at++ != 'H') return false;
  // A delay for a slow terminal, "$<5>" and the like, may follow.
  if (std::strncmp(at, "$<", 2) == 0) {
    const char* end = std::strchr(at, '>');
    if (end != nullptr) at = end + 1;
  }
  return *at == '\0' && y == row + 1 && x == column + 1;
}

}  // namespace

bool addresses_cursor_the_ansi_way(int fd) {
  // 1: an entry for a hardcopy terminal, which has no cursor to place;
  // 0: a name terminfo does not know; -1: no terminfo database at all.
  int found = 0;
  if (setupterm(nullptr, fd, &found) != 0) return found != 1;
  char* cup = tigetstr("cup");
  bool ansi = cup != nullptr && cup != reinterpret_cast<char*>(-1) && ansi_position(cup, 0, 0) &&
              ansi_position(cup, 122, 233);
  del_curterm(cur_term);
  return ansi;
}

}  // namespace console
