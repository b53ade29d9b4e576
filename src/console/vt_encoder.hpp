// The shortest bytes that put a cell on a VT (ECMA-48) terminal whose cursor
// and pen it keeps track of: moves, the pen, the glyph and the few other
// sequences the console needs, and never a mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/cell.hpp"
#include "console/grid.hpp"

namespace console {

class VtEncoder {
 public:
  // The pen back to the terminal's defaults, whatever it was: the way out's
  // bytes, which every later write of anyone's sets anew.
  static constexpr std::string_view kPenReset = "\x1b[0m";

  // What the terminal does with the pen and the carriage return, as its
  // terminfo entry and its driver tell.
  void configure(bool bright_is_bold, bool passes_carriage_return) {
    bright_is_bold_ = bright_is_bold;
    passes_carriage_return_ = passes_carriage_return;
  }
  // The record of the cells the terminal shows, where known.
  void show(const Grid& shown) { shown_ = &shown; }
  // Knows nothing of the cursor and the pen any more.
  void forget() {
    terminal_ = {};
    after_glyph_ = false;
  }
  // The cursor could be anywhere from now on: the terminal placed the last
  // bytes by its own rules.
  void lose_cursor() {
    terminal_.cursor_state = CursorState::unknown;
    after_glyph_ = false;
  }

  // A cell of a window `window_width` columns wide.
  void cell(Position at, Cell cell, int window_width);
  void move_to(Position target) {
    // Most calls end where their last cell left the cursor.
    if (terminal_.cursor_state != CursorState::exact || terminal_.cursor != target)
      move_from_elsewhere(target);
  }
  // At the terminal's own cursor: a cell, or a backspace, carriage return or
  // line feed, which the terminal places, wraps and scrolls as it does.
  void glyph_at_cursor(Glyph glyph, std::uint8_t attribute);
  void control_at_cursor(char control);
  // Deletes row `row`: the rows below move up, and the row that comes in at
  // the bottom takes the background of `attribute`.
  void delete_row(int row, std::uint8_t attribute);
  // Index on row `bottom`, the window's last: the terminal scrolls by a row.
  void index_on(int bottom, std::uint8_t attribute);
  // Blanks row `row` with the background of `attribute`.
  void erase_row(int row, std::uint8_t attribute);
  void bell() { emit('\a'); }

  // True when one more step (a move, a pen and a cell; or a deletion, an
  // index or an erase) might not fit: the bytes so far must go out first.
  bool full() const { return size_ > sizeof buffer_ - kMostBytesPerStep; }
  bool empty() const { return size_ == 0; }
  // The bytes so far, which stay valid until the next step; the buffer is
  // empty again.
  std::string_view take() {
    const std::size_t size = size_;
    size_ = 0;
    return {buffer_, size};
  }
  // Drops the bytes so far: they were made for a window that has changed.
  void drop() { size_ = 0; }

 private:
  // A way along a row from one column to another, and its length in bytes.
  struct Along {
    enum class By : std::uint8_t { staying, backspaces, reprinting, escape } by;
    int size;
  };
  // Where the terminal's cursor is, as far as the encoder knows, and so the
  // moves that can reach a cell from it:
  enum class CursorState : std::uint8_t {
    unknown,       // only an absolute move (CUP)
    pending_wrap,  // just wrote the last column, the terminal has not wrapped
                   // yet: an absolute move, or a carriage return first
    exact,         // any move
  };
  struct Pen {
    bool known = false;
    int foreground = -1;  // SGR code; -1 while not known
    int background = -1;
  };
  // What the terminal is known to show, besides the cells.
  struct Terminal {
    Position cursor;
    CursorState cursor_state = CursorState::unknown;
    Pen pen;
  };

  // The way to a cell that costs the fewest bytes, and their count.
  struct Move {
    enum class Way : std::uint8_t { position, relative, from_line_start } way;
    Along along;  // along the target's row, for the last two
    int size;
  };
  Move shortest_move(Position target) const;
  void move_from_elsewhere(Position target);
  // A sequence that acts on the line at `at`, in the background of `attribute`.
  void line_sequence(Position at, std::uint8_t attribute, const char* sequence, int size);
  // Before a glyph where the last one left the cursor: a long run of them
  // gets a move that stays put, so that none can wrap on a narrower window.
  void guard_adjacent_glyph();
  Along along(int row, int from, int to) const;
  int reprint_size(int row, int from, int to) const;
  void emit_vertical(int from, int to);
  void emit_along(Along way, int row, int from, int to);
  void set_pen(std::uint8_t attribute, bool blank);
  void emit_foreground(int from, int to);
  void emit(const char* data, int size);
  void emit(char c) { emit(&c, 1); }
  void emit(Glyph glyph) { size_ += static_cast<std::size_t>(glyph.bytes(buffer_ + size_)); }
  void emit_number(int n);
  // ESC [ n and the final byte, n left out when it is 1.
  void emit_sequence(int n, char final);

  const Grid* shown_ = nullptr;
  Terminal terminal_;
  // The last bytes put a glyph, and moved the cursor no further.
  bool after_glyph_ = false;
  int adjacent_glyphs_ = 0;  // since the last move
  static constexpr int kAdjacentGlyphsUnguarded = 8;
  bool bright_is_bold_ = false;
  bool passes_carriage_return_ = true;
  // The longest step: a cursor position with two ten-digit numbers (24 bytes),
  // a pen that resets and sets both colours (14) and a glyph (4); or a
  // deletion, an index or an erase, which are a move, a pen and three bytes.
  static constexpr std::size_t kMostBytesPerStep = 64;
  std::size_t size_ = 0;
  char buffer_[4096];
};

}  // namespace console
