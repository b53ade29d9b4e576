// The screen model: the console window, its cells, the cursor and the current
// attribute, and the rules of textcolor, gotoxy and cprintf applied to them.
// Every change it makes is passed on to a backend as it happens.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/backend.hpp"
#include "console/cell.hpp"
#include "console/grid.hpp"
#include "console/utf8_decoder.hpp"

namespace console {

class Screen {
 public:
  Screen(const InitialState& start, Backend& backend);

  int width() const { return cells_.width(); }
  int height() const { return cells_.height(); }
  std::uint8_t attribute() const { return attribute_; }
  // Where the next cell goes; nothing until a valid gotoxy, when the start
  // did not say: the real screen's own cursor takes the cells until then.
  std::optional<Position> cursor() const {
    return cursor_known_ ? std::optional<Position>(cursor_) : std::nullopt;
  }
  const Cell& cell(Position at) const { return cells_[at]; }

  // Keeps the background, takes the foreground and bit 7 from `color`.
  void textcolor(int color);
  // Moves the cursor, or does nothing when the position lies outside the window.
  void gotoxy(int x, int y);
  // Writes one call's bytes at the cursor and presents the result.
  void write(std::string_view bytes);

 private:
  void byte(unsigned char b);
  void put(Glyph glyph);
  // Puts the printable ASCII that `bytes` starts with, as far as the row
  // goes; returns how many bytes it took.
  std::size_t put_text(std::string_view bytes);
  // Bell, backspace, line feed or carriage return.
  void control(char c);
  void line_feed();

  Backend& backend_;
  Charset charset_;
  std::uint8_t attribute_;
  Position cursor_;
  bool cursor_known_;
  Grid cells_;
  // Holds a UTF-8 sequence that a call ended in the middle of.
  Utf8Decoder utf8_;
};

}  // namespace console
