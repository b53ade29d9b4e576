#include "console/cursor_report.hpp"

#include <cstring>

namespace console {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::optional<Position> CursorReportScanner::take(char byte) {
  if (begun_size_ == sizeof begun_) {
    keep({begun_, begun_size_});
    begun_size_ = 0;
  }
  begun_[begun_size_++] = byte;

  // Is what has come so far still the start of an answer?
  int row = 0;
  int column = 0;
  int* number = &row;
  bool digits = false;
  for (std::size_t i = 0; i < begun_size_; ++i) {
    char c = begun_[i];
    bool fits = false;
    if (i == 0) {
      fits = c == '\x1b';
    } else if (i == 1) {
      fits = c == '[';
    } else if (is_digit(c) && *number < 10000) {
      fits = true;
      digits = true;
      *number = *number * 10 + (c - '0');
    } else if (c == ';' && number == &row && digits) {
      fits = true;
      number = &column;
      digits = false;
    } else if (c == 'R' && number == &column && digits && i + 1 == begun_size_) {
      begun_size_ = 0;
      return Position{column, row};
    }
    if (!fits) {
      // Not an answer: all but a new escape at its end belongs to the user.
      bool new_start = c == '\x1b' && i + 1 == begun_size_ && i > 0;
      keep({begun_, new_start ? begun_size_ - 1 : begun_size_});
      begun_size_ = 0;
      if (new_start) begun_[begun_size_++] = '\x1b';
      return std::nullopt;
    }
  }
  return std::nullopt;
}

void CursorReportScanner::keep(std::string_view bytes) {
  // Beyond this much typed in half a second, the rest is lost.
  std::size_t room = sizeof kept_ - kept_size_;
  std::size_t n = bytes.size() < room ? bytes.size() : room;
  std::memcpy(kept_ + kept_size_, bytes.data(), n);
  kept_size_ += n;
}

}  // namespace console
