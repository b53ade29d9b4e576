#include "console/posix/terminfo.hpp"

#include <cstdlib>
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

bool present(const char* capability) {
  return capability != nullptr && capability != reinterpret_cast<char*>(-1);
}

// Steps over the control sequence introducer, 7-bit or 8-bit; false if there is none.
bool csi(const char*& at) {
  if (std::strncmp(at, "\x1b[", 2) == 0) {
    at += 2;
  } else if (*at == '\x9b') {
    at += 1;
  } else {
    return false;
  }
  return true;
}

// True at the end, once a delay for a slow terminal ("$<5>" and the like) is stepped over.
bool at_end(const char* at) {
  if (std::strncmp(at, "$<", 2) == 0) {
    const char* end = std::strchr(at, '>');
    if (end != nullptr) at = end + 1;
  }
  return *at == '\0';
}

// True when `cup`, filled in for the 0-based `row` and `column`, comes out as
// CSI row+1 ; column+1 H.
bool ansi_position(const char* cup, int row, int column) {
  const char* at = tiparm(cup, row, column);
  if (at == nullptr || !csi(at)) return false;
  int y = 0;
  int x = 0;
  if (!number(at, &y) || *at++ != ';' || !number(at, &x) || *at++ != 'H') return false;
  return at_end(at) && y == row + 1 && x == column + 1;
}

// True when `dl1` is CSI M.
bool ansi_delete_line(const char* dl1) {
  const char* at = dl1;
  return csi(at) && *at++ == 'M' && at_end(at);
}

// Terminfo has no word for a terminal that folds bright colours into bold.
// Its 16-colour entry for the Linux console says so by writing light green
// as green and bold; its 8-colour entries, which name no bright colour at
// all, are known by their name.
bool bright_is_bold(const char* name) {
  if (std::strncmp(name, "linux", 5) == 0) return true;
  int colors = tigetnum("colors");
  char* setaf = tigetstr("setaf");
  if (colors < 16 || !present(setaf)) return false;
  const char* light_green = tiparm(setaf, 10);
  return light_green != nullptr &&
         (std::strstr(light_green, ";1m") != nullptr || std::strstr(light_green, "[1;") != nullptr);
}

}  // namespace

Terminfo look_up_terminfo(int fd) {
  Terminfo terminfo;
  // 1: an entry for a hardcopy terminal, which has no cursor to place;
  // 0: a name terminfo does not know; -1: no terminfo database at all.
  int found = 0;
  if (setupterm(nullptr, fd, &found) != 0) {
    // A hardcopy or generic entry is read before it is refused, and stays.
    if (cur_term != nullptr) del_curterm(cur_term);
    terminfo.ansi_cursor = found != 1;
    return terminfo;
  }
  char* cup = tigetstr("cup");
  terminfo.ansi_cursor = present(cup) && ansi_position(cup, 0, 0) && ansi_position(cup, 122, 233);
  char* dl1 = tigetstr("dl1");
  terminfo.deletes_lines = present(dl1) && ansi_delete_line(dl1);
  // setupterm found the entry by TERM, so TERM is set.
  const char* name = std::getenv("TERM");
  terminfo.bright_is_bold = bright_is_bold(name != nullptr ? name : "");
  del_curterm(cur_term);
  return terminfo;
}

}  // namespace console
