// Makes a VT terminal show the screen model with as few bytes as it can.
//
// It keeps a copy of the model's cells and of what the terminal is known to
// show (cursor, pen), sends only the cells whose look changes, and reaches
// each one by the shortest move it knows. All bytes of one call go out in one
// write when the call ends.
//
// The terminal's history is the user's: no move it makes can scroll, the
// model's own scroll deletes a row below the top instead of pushing the top
// one into the history, and it follows the window's real size, which the
// model never learns, so that no cell goes off the screen and no text runs
// past its right edge. When somebody else may have drawn on the screen (a stop, a
// resize, lost output) the next call shows every cell of the model again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "console/backend.hpp"
#include "console/vt_terminal.hpp"

namespace console {

class VtEncoder final : public Backend {
 public:
  explicit VtEncoder(VtTerminal& terminal) : terminal_(terminal) {}

  std::optional<Start> open() override;
  void put(Position at, Glyph glyph, std::uint8_t attribute) override;
  void put_text(Position at, std::string_view text, std::uint8_t attribute) override;
  void scroll_up(std::uint8_t attribute) override;
  void bell() override;
  void put_here(Glyph glyph, std::uint8_t attribute) override;
  void move_here(char control) override;
  void present(std::optional<Position> cursor) override;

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
  struct Shown {
    Position cursor;
    CursorState cursor_state = CursorState::unknown;
    Pen pen;
  };

  void draw(Position at, Cell wanted, Cell& shown);
  void move_to(Position target) {
    // Most calls end where their last cell left the cursor.
    if (shown_.cursor_state != CursorState::exact || shown_.cursor != target)
      move_from_elsewhere(target);
  }
  void move_from_elsewhere(Position target);
  Along along(int row, int from, int to) const;
  int reprint_size(int row, int from, int to) const;
  void emit_vertical(int from, int to);
  void emit_along(Along way, int row, int from, int to);
  void set_pen(std::uint8_t attribute, bool blank);
  void emit_foreground(int from, int to);
  std::size_t index(Position at) const {
    return static_cast<std::size_t>(at.y - 1) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(at.x - 1);
  }
  // The terminal's window, which may have changed since the model measured it.
  bool on_screen(Position at) const { return at.x <= real_.width && at.y <= real_.height; }
  // Shows the whole model again if someone else may have drawn on the screen since.
  void begin_call() {
    if (call_begun_) return;
    call_begun_ = true;
    if (!quiet()) take_news();
  }
  [[gnu::cold]] void take_news();
  // Takes the terminal's new size, if it has one.
  [[gnu::cold]] bool resized();
  // No news from the terminal: no loss, no new size.
  bool quiet() const { return news_ != nullptr && *news_ == 0; }
  // Knows nothing of the screen any more, and owes it every cell of the model.
  [[gnu::cold]] void forget();
  [[gnu::cold]] void repaint();
  bool row_known(int y) const;
  void write_row_2_over_row_1(std::uint8_t attribute);
  void delete_row(int y, std::uint8_t attribute);
  void index_at_bottom(std::uint8_t attribute);
  // Makes sure that one step (a move, a pen and a cell; or a scroll) fits in the
  // buffer, so that the bytes of a step need no check of their own.
  void make_room() {
    // A call longer than the buffer goes out in more than one write.
    if (out_size_ > sizeof out_ - kMostBytesPerStep) [[unlikely]]
      flush();
  }
  void emit(const char* data, int size);
  void emit(char c) { emit(&c, 1); }
  void emit(Glyph glyph) { out_size_ += static_cast<std::size_t>(glyph.bytes(out_ + out_size_)); }
  void emit_number(int n);
  // ESC [ n and the final byte, n left out when it is 1.
  void emit_sequence(int n, char final);
  void flush();

  VtTerminal& terminal_;
  const volatile std::sig_atomic_t* news_ = nullptr;
  int width_ = 0;  // the model's, measured once
  int height_ = 0;
  Size real_;
  // The model's cells; unknown glyphs where it holds none. The terminal shows
  // each of them that lies on its window, unless a repaint is owed.
  std::vector<Cell> front_;
  bool repaint_owed_ = false;
  Shown shown_;
  bool call_begun_ = false;
  bool bright_is_bold_ = false;
  bool deletes_lines_ = true;
  bool carriage_return_returns_ = true;
  // The longest step: a cursor position with two ten-digit numbers (24 bytes),
  // a pen that resets and sets both colours (14) and a glyph (4); or a
  // scroll, which is a move, a pen and three bytes.
  static constexpr std::size_t kMostBytesPerStep = 64;
  std::size_t out_size_ = 0;
  char out_[4096];
};

}  // namespace console
