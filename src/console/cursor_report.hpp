// Reads a VT terminal's reply to the cursor question out of what it sends.
//
// The question is a cursor position request followed by a status request
// ("ESC [ 6 n ESC [ 5 n"). A terminal answers both in order, "ESC [ row ;
// column R" and then "ESC [ 0 n", so the reply is whole when the status
// report comes, and the answer is the last position report before it. Keys
// typed meanwhile come through the same input: Shift+F3 is "ESC [ 1 ; 2 R" in
// xterm, so a key shaped like an answer can come first, and only the status
// report tells the two apart. Every byte but the answer and the status report
// is kept, in order, for whoever reads the terminal next.
//
// Plain data and no allocation: a signal handler may finish the reading.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "console/cell.hpp"

namespace console {

class CursorReportScanner {
 public:
  // Takes the next byte; true once the reply is whole. Bytes after that are kept.
  bool take(char byte);
  // The cursor's position, once the reply is whole and held one.
  std::optional<Position> answer() const { return whole_ ? candidate_ : std::nullopt; }
  bool whole() const { return whole_; }
  // Room for no more: whoever reads must stop, and leave the rest where it is.
  bool full() const { return size_ == sizeof bytes_; }
  // The bytes that were no part of the reply, in order.
  std::string_view kept() const { return {bytes_, size_}; }
  void clear();

 private:
  // The length of the position report that the kept bytes end with, or 0.
  std::size_t report_at_end(Position* at) const;

  // Linux's terminal input queue holds 4 KB: more than that can be neither
  // typed ahead nor handed back, so this is room to spare.
  char bytes_[16384];
  std::size_t size_ = 0;
  std::optional<Position> candidate_;  // the last position report so far
  std::size_t candidate_at_ = 0;
  std::size_t candidate_size_ = 0;
  bool whole_ = false;
};

}  // namespace console
