// Picks a terminal's answer to a cursor position request ("ESC [ row ; column R")
// out of what it sends, and keeps every other byte, in order, for whoever
// reads the terminal next: keys typed ahead are the user's, not the answer's.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "console/cell.hpp"

namespace console {

class CursorReportScanner {
 public:
  // Takes the next byte; the position once a whole answer has come.
  std::optional<Position> take(char byte);
  // The bytes that were no part of an answer, in order; an answer begun and not
  // finished stays out of them until it turns out to be something else.
  std::string_view kept() const { return {kept_, kept_size_}; }
  void clear_kept() { kept_size_ = 0; }

 private:
  void keep(std::string_view bytes);

  char begun_[16];  // ESC [ digits ; digits, so far
  std::size_t begun_size_ = 0;
  char kept_[256];
  std::size_t kept_size_ = 0;
};

}  // namespace console
