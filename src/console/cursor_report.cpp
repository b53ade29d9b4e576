/*
 * Each byte is appended to one buffer, whose tail is then tested for a complete report. A position
 * report only becomes the candidate; the status report removes itself and the latest candidate,
 * leaving the other input in order. From then until clear(), bytes are stored unexamined while
 * there is room.
 */
#include "console/cursor_report.hpp"

#include <cstring>

namespace console {
namespace {

constexpr char kStatusOk[] = "\x1b[0n";
constexpr std::size_t kStatusOkSize = sizeof kStatusOk - 1;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool CursorReportScanner::take(char byte) {
  if (full()) return whole_;
  bytes_[size_++] = byte;
  if (whole_) return true;

  Position at;
  if (std::size_t size = report_at_end(&at)) {
    // A report before it was a key after all; it stays where it came.
    candidate_ = at;
    candidate_at_ = size_ - size;
    candidate_size_ = size;
  } else if (size_ >= kStatusOkSize &&
             std::memcmp(bytes_ + size_ - kStatusOkSize, kStatusOk, kStatusOkSize) == 0) {
    size_ -= kStatusOkSize;
    if (candidate_) {
      // Keys typed after the candidate move down over it; source and destination may overlap,
      // hence memmove.
      std::memmove(bytes_ + candidate_at_, bytes_ + candidate_at_ + candidate_size_,
                   size_ - candidate_at_ - candidate_size_);
      size_ -= candidate_size_;
    }
    whole_ = true;
  }
  return whole_;
}

std::size_t CursorReportScanner::report_at_end(Position* at) const {
  // Backwards: 'R', the column's digits, ';', the row's digits, '[', ESC.
  std::size_t i = size_;
  if (i == 0 || bytes_[--i] != 'R') return 0;
  int numbers[2] = {0, 0};
  for (int& number : numbers) {
    int scale = 1;
    std::size_t digits = 0;
    // Stopping at five digits keeps number and scale within int; a sixth digit then fails the
    // separator test.
    while (i > 0 && is_digit(bytes_[i - 1]) && digits < 5) {
      number += (bytes_[--i] - '0') * scale;
      scale *= 10;
      ++digits;
    }
    if (digits == 0 || i == 0) return 0;
    char separator = bytes_[--i];
    if (separator != (&number == &numbers[0] ? ';' : '[')) return 0;
  }
  if (i == 0 || bytes_[--i] != '\x1b') return 0;
  *at = Position{numbers[0], numbers[1]};
  // "ESC [ 12 ; 40 R", sent without spaces, gives x = 40, y = 12 and length 8.
  return size_ - i;
}

void CursorReportScanner::clear() {
  size_ = 0;
  candidate_.reset();
  whole_ = false;
}

}  // namespace console
