// Makes a VT terminal show the screen model with as few bytes as it can.
//
// It keeps a copy of what the terminal shows (cells, cursor, pen), sends only
// the cells whose look changes, and reaches each one by the shortest move it
// knows. All bytes of one call go out in one write when the call ends.
//
// The terminal's history is the user's: no move it makes can scroll, and it
// follows the window's real size, which the model never learns, so that no
// cell goes off the screen and no text runs past its right edge; the only
// scroll it sends is the model's own, while the window has its start height.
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
  enum class CursorState : std::uint8_t {
    unknown,
    exact,
    pending_wrap,  // just wrote the last column: the terminal has not wrapped yet
  };
  struct Pen {
    bool known = false;
    int foreground = -1;  // SGR code; -1 for the terminal's default
    int background = -1;
  };

  void draw(Position at, Cell wanted, Cell& shown);
  void move_to(Position target) {
    // Most calls end where their last cell left the cursor.
    if (cursor_state_ != CursorState::exact || cursor_ != target) move_from_elsewhere(target);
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
  // Forgets what it knew of the screen if someone else may have drawn on it since.
  void begin_call() {
    if (call_begun_) return;
    call_begun_ = true;
    if (!quiet()) ask_terminal();
  }
  [[gnu::cold]] void ask_terminal();
  // Takes the terminal's new size, if it has one.
  [[gnu::cold]] bool resized();
  // Nothing to ask the terminal: no loss, no new size.
  bool quiet() const { return news_ != nullptr && *news_ == 0; }
  [[gnu::cold]] void forget();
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
  std::vector<Cell> front_;  // what the terminal shows; unknown glyphs where it is not known
  Position cursor_;
  CursorState cursor_state_ = CursorState::unknown;
  Pen pen_;
  bool call_begun_ = false;
  bool bright_is_bold_ = false;
  // The longest step: a cursor position with two ten-digit numbers (24 bytes),
  // a pen that resets and sets both colours (14) and a glyph (4); or a scroll.
  static constexpr std::size_t kMostBytesPerStep = 64;
  std::size_t out_size_ = 0;
  char out_[4096];
};

}  // namespace console
