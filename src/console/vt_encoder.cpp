#include "console/vt_encoder.hpp"

#include <cstdlib>

namespace console {
namespace {

// The console numbers its colours blue = 1, green = 2, red = 4; SGR counts red = 1, blue = 4.
constexpr int ansi(int color) {
  return ((color & 1) << 2) | (color & 2) | ((color & 4) >> 2);
}

constexpr int kDefaultForeground = 39;
constexpr int kDefaultBackground = 49;

// The SGR code of each of the 16 colours, as a foreground and as a background.
// Background 0 is the terminal's own default background, so the rain keeps the user's.
struct ColourCodes {
  std::uint8_t foreground[16];
  std::uint8_t background[16];
};
constexpr ColourCodes colour_codes() {
  ColourCodes codes{};
  for (int color = 0; color < 16; ++color) {
    codes.foreground[color] =
        static_cast<std::uint8_t>(((color & 8) != 0 ? 90 : 30) + ansi(color & 7));
    codes.background[color] =
        static_cast<std::uint8_t>(((color & 8) != 0 ? 100 : 40) + ansi(color & 7));
  }
  codes.background[0] = kDefaultBackground;
  return codes;
}
constexpr ColourCodes kColourCodes = colour_codes();

constexpr int foreground_code(std::uint8_t attribute) {
  return kColourCodes.foreground[foreground(attribute)];
}

constexpr int background_code(std::uint8_t attribute) {
  return kColourCodes.background[background(attribute)];
}

// How many digits n has; positions and colour codes have one to three. No
// loop and no branch up to five: the rows and columns of a move are the
// rain's random ones, which a branch predictor cannot learn.
constexpr int decimal_size(int n) {
  if (n >= 100000) [[unlikely]]
    return 5 + decimal_size(n / 100000);
  return 1 + int{n >= 10} + int{n >= 100} + int{n >= 1000} + int{n >= 10000};
}

// ESC [ n and a final byte, with n left out when it is 1: a relative move.
constexpr int sequence_size(int n) {
  return 3 + (n > 1 ? decimal_size(n) : 0);
}

}  // namespace

void VtEncoder::cell(Position at, Cell cell, int window_width) {
  if (after_glyph_ && terminal_.cursor_state == CursorState::exact && terminal_.cursor == at) {
    guard_adjacent_glyph();
  } else {
    move_to(at);
    adjacent_glyphs_ = 0;
  }
  set_pen(cell.attribute, cell.glyph.blank());
  emit(cell.glyph);
  after_glyph_ = true;
  if (at.x == window_width) {
    terminal_.cursor = at;
    terminal_.cursor_state = CursorState::pending_wrap;
  } else {
    terminal_.cursor = {at.x + 1, at.y};
  }
}

void VtEncoder::guard_adjacent_glyph() {
  // Bytes made for a window that has just become narrower (a resize heard of
  // late, or bytes still on their way) wrap where a glyph follows another
  // and the new right edge lies between the two: on the bottom row that
  // scrolls a line into the user's history, elsewhere it marks a row that a
  // reflowing terminal joins. A backspace and a cursor forward end where
  // they began on the window the bytes were made for, and on a narrower one
  // leave the cursor on its last column with no wrap pending, whichever
  // column a backspace from there goes to. A run of a few glyphs, as a frame
  // has, goes as it is; a long one, a repaint's rows above all, which a
  // resize brings just when the next may come, guards each glyph past its
  // eighth: four bytes where a wrap could push a line into the history.
  if (adjacent_glyphs_ < kAdjacentGlyphsUnguarded) {
    ++adjacent_glyphs_;
    return;
  }
  emit("\b\x1b[C", 4);
}

void VtEncoder::glyph_at_cursor(Glyph glyph, std::uint8_t attribute) {
  // The terminal wraps and scrolls these itself, by the console's rules.
  // Where that leaves the cursor stays unknown here.
  lose_cursor();
  set_pen(attribute, glyph.blank());
  emit(glyph);
}

void VtEncoder::control_at_cursor(char control) {
  lose_cursor();
  // Index goes one row down in the same column and scrolls on the bottom row,
  // as a line feed does by the rules; the terminal's own output processing
  // would turn a bare line feed into a carriage return and a line feed.
  if (control == '\n') {
    emit(
        "\x1b"
        "D",
        2);
  } else if (control == '\r' && !passes_carriage_return_) {
    // Cursor left stops at the first column, from wherever it is.
    emit("\x1b[999D", 6);
  } else {
    emit(control);
  }
}

void VtEncoder::line_sequence(Position at, std::uint8_t attribute, const char* sequence, int size) {
  // The cells it brings in or erases take the pen's background, so the pen
  // must carry the model's.
  move_to(at);
  set_pen(attribute, true);
  emit(sequence, size);
  after_glyph_ = false;
}

void VtEncoder::delete_row(int row, std::uint8_t attribute) {
  // From column 1, as some terminals go back there after a deletion and others stay.
  line_sequence({1, row}, attribute, "\x1b[M", 3);
}

void VtEncoder::index_on(int bottom, std::uint8_t attribute) {
  // Any column of the bottom row will do: the cursor's own costs least.
  const int x = terminal_.cursor_state == CursorState::exact ? terminal_.cursor.x : 1;
  line_sequence({x, bottom}, attribute,
                "\x1b"
                "D",
                2);
}

void VtEncoder::erase_row(int row, std::uint8_t attribute) {
  // Erase in line from column 1 to the end.
  line_sequence({1, row}, attribute, "\x1b[K", 3);
}

VtEncoder::Move VtEncoder::shortest_move(Position target) const {
  // Each way is sized first and only the shortest is written; on a tie the
  // earlier one wins. Cursor position always works.
  const bool home = target == Position{1, 1};
  Move best{
      Move::Way::position,
      {},
      3 + (home ? 0 : decimal_size(target.y)) + (target.x != 1 ? 1 + decimal_size(target.x) : 0)};
  const int up_or_down =
      terminal_.cursor.y == target.y ? 0 : sequence_size(std::abs(target.y - terminal_.cursor.y));
  if (terminal_.cursor_state == CursorState::exact) {
    const Along relative = along(target.y, terminal_.cursor.x, target.x);
    if (up_or_down + relative.size < best.size)
      best = {Move::Way::relative, relative, up_or_down + relative.size};
  }
  if (terminal_.cursor_state != CursorState::unknown && passes_carriage_return_) {
    const Along from_line_start = along(target.y, 1, target.x);
    if (1 + up_or_down + from_line_start.size < best.size)
      best = {Move::Way::from_line_start, from_line_start, 1 + up_or_down + from_line_start.size};
  }
  return best;
}

void VtEncoder::move_from_elsewhere(Position target) {
  const Move move = shortest_move(target);
  switch (move.way) {
    case Move::Way::position:
      // CSI row ; column H, the column left out when it is 1 and both when
      // both are, as terminfo's home does. Never the row alone: dvtm reads
      // CSI ; column H as row `column`.
      emit("\x1b[", 2);
      if (target != Position{1, 1}) emit_number(target.y);
      if (target.x != 1) {
        emit(';');
        emit_number(target.x);
      }
      emit('H');
      break;
    case Move::Way::relative:
      emit_vertical(terminal_.cursor.y, target.y);
      emit_along(move.along, target.y, terminal_.cursor.x, target.x);
      break;
    case Move::Way::from_line_start:
      emit('\r');
      emit_vertical(terminal_.cursor.y, target.y);
      emit_along(move.along, target.y, 1, target.x);
      break;
  }
  terminal_.cursor = target;
  terminal_.cursor_state = CursorState::exact;
  after_glyph_ = false;
}

VtEncoder::Along VtEncoder::along(int row, int from, int to) const {
  if (to == from) return {Along::By::staying, 0};
  int distance = std::abs(to - from);
  int escape = sequence_size(distance);
  if (to < from) {
    if (distance < escape) return {Along::By::backspaces, distance};
  } else if (distance < escape) {
    // Writing the cells that are there already can be shorter than any escape.
    int again = reprint_size(row, from, to);
    if (again > 0 && again < escape) return {Along::By::reprinting, again};
  }
  return {Along::By::escape, escape};
}

// The bytes that write cells from..to-1 again as the terminal shows them,
// with the pen as it is; 0 if some cell is not known or needs another pen.
int VtEncoder::reprint_size(int row, int from, int to) const {
  // Below the model's rows, on a taller window, nothing is known.
  if (!terminal_.pen.known || row > shown_->height()) return 0;
  int size = 0;
  for (int x = from; x < to; ++x) {
    const Cell& cell = (*shown_)[{x, row}];
    if (!cell.glyph.known() || background_code(cell.attribute) != terminal_.pen.background)
      return 0;
    if (!cell.glyph.blank() && foreground_code(cell.attribute) != terminal_.pen.foreground)
      return 0;
    char bytes[4];
    size += cell.glyph.bytes(bytes);
  }
  return size;
}

void VtEncoder::emit_vertical(int from, int to) {
  // Cursor up and down stop at the screen's edge, where index and reverse index,
  // a byte shorter, would scroll it if the window has changed under them.
  if (to != from) emit_sequence(std::abs(to - from), to < from ? 'A' : 'B');
}

void VtEncoder::emit_along(Along way, int row, int from, int to) {
  switch (way.by) {
    case Along::By::staying:
      return;
    case Along::By::backspaces:
      // Never more than three, or an escape would be as short: no call to
      // the library's memset for them.
      emit("\b\b\b", way.size);
      return;
    case Along::By::reprinting:
      for (int x = from; x < to; ++x)
        emit((*shown_)[{x, row}].glyph);
      return;
    case Along::By::escape:
      emit_sequence(std::abs(to - from), to < from ? 'D' : 'C');
      return;
  }
}

void VtEncoder::set_pen(std::uint8_t attribute, bool blank) {
  const bool reset = !terminal_.pen.known;
  if (reset) terminal_.pen = {true, kDefaultForeground, kDefaultBackground};
  const int foreground = foreground_code(attribute);
  const int background = background_code(attribute);
  const bool new_foreground = !blank && terminal_.pen.foreground != foreground;
  const bool new_background = terminal_.pen.background != background;
  if (!reset && !new_foreground && !new_background) return;

  emit("\x1b[", 2);
  // Whatever the terminal's pen was, start from its defaults.
  if (reset) emit('0');
  if (new_foreground) {
    if (reset) emit(';');
    emit_foreground(terminal_.pen.foreground, foreground);
    terminal_.pen.foreground = foreground;
  }
  if (new_background) {
    if (reset || new_foreground) emit(';');
    emit_number(background);
    terminal_.pen.background = background;
  }
  emit('m');
}

void VtEncoder::emit_foreground(int from, int to) {
  if (bright_is_bold_) {
    // A bright colour there is the normal one with bold on, and a normal
    // colour leaves bold on: normal intensity (22) must come with it. Between
    // the two tones of one colour, bold alone is shorter.
    const bool from_bright = from >= 90;
    const bool to_bright = to >= 90;
    if (from_bright && !to_bright) {
      emit("22", 2);
      if (to == from - 60) return;
      emit(';');
    } else if (to_bright && from == to - 60) {
      emit('1');
      return;
    }
  }
  emit_number(to);
}

void VtEncoder::emit(const char* data, int size) {
  // A few bytes at a time: a loop here beats a call to the library's copy.
  for (int i = 0; i < size; ++i)
    buffer_[size_++] = data[i];
}

void VtEncoder::emit_number(int n) {
  int size = decimal_size(n);
  char* digit = buffer_ + size_ + size;
  size_ += static_cast<std::size_t>(size);
  do {
    *--digit = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
}

void VtEncoder::emit_sequence(int n, char final) {
  emit("\x1b[", 2);
  if (n > 1) emit_number(n);
  emit(final);
}

}  // namespace console
