#include "console/vt_encoder.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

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

// True when the cells from `shown` on hold the glyphs of `text` in `attribute`,
// bit for bit. It has no early way out, so that the compiler compares many
// cells at once.
bool shows_exactly(const Cell* shown, std::string_view text, std::uint8_t attribute) {
  std::uint32_t differs = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    differs |= (shown[i].glyph.packed() ^ static_cast<unsigned char>(text[i])) |
               static_cast<std::uint32_t>(shown[i].attribute ^ attribute);
  }
  return differs == 0;
}

}  // namespace

std::optional<Start> VtEncoder::open() {
  std::optional<Start> start = terminal_.measure();
  if (!start) return std::nullopt;
  news_ = terminal_.news();
  bright_is_bold_ = terminal_.bright_is_bold();
  deletes_lines_ = terminal_.deletes_lines();
  carriage_return_returns_ = terminal_.carriage_return_returns();
  width_ = std::max(start->width, 1);
  height_ = std::max(start->height, 1);
  start->width = width_;
  start->height = height_;
  front_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), Cell{});
  real_ = {width_, height_};
  // A VT terminal never says where its cursor is: the cursor stays unknown
  // until the first absolute move.
  start->cursor.reset();
  return start;
}

void VtEncoder::put(Position at, Glyph glyph, std::uint8_t attribute) {
  begin_call();
  Cell wanted{glyph, attribute};
  Cell& shown = front_[index(at)];
  if (!shown.glyph.known() || !looks_same(shown, wanted)) draw(at, wanted, shown);
}

void VtEncoder::put_text(Position at, std::string_view text, std::uint8_t attribute) {
  begin_call();
  // A row written again is mostly what the terminal shows already, to the
  // last cell: one quick pass says so, or the cells are looked at one by one.
  Cell* shown = &front_[index(at)];
  if (shows_exactly(shown, text, attribute)) return;
  for (char c : text) {
    Cell wanted{Glyph(c), attribute};
    if (!shown->glyph.known() || !looks_same(*shown, wanted)) draw(at, wanted, *shown);
    ++shown;
    ++at.x;
  }
}

void VtEncoder::draw(Position at, Cell wanted, Cell& shown) {
  shown = wanted;
  // Room first: the flush that makes it may learn of a new window.
  make_room();
  // A cell off a window made smaller is not shown: the terminal would put it at
  // its edge instead, or wrap and scroll to reach it. The repaint that a
  // larger window brings shows it.
  if (!on_screen(at)) return;
  move_to(at);
  set_pen(wanted.attribute, wanted.glyph.blank());
  emit(wanted.glyph);
  if (at.x == real_.width) {
    shown_.cursor = at;
    shown_.cursor_state = CursorState::pending_wrap;
  } else {
    shown_.cursor = {at.x + 1, at.y};
  }
}

void VtEncoder::scroll_up(std::uint8_t attribute) {
  begin_call();
  // A row deleted from the top of the screen goes into the history of many
  // terminals (xterm's among them), as a scroll does; one deleted below it
  // is lost everywhere. So the model's row 2 is written over row 1 first and
  // then row 2 deleted. Only a row 2 with cells the model never held, which
  // show whatever the window held before, is left to the terminal to move.
  const bool row_2_over_row_1 =
      deletes_lines_ && real_.height == height_ && (height_ == 1 || row_known(2));
  if (row_2_over_row_1) write_row_2_over_row_1(attribute);
  auto row = static_cast<std::ptrdiff_t>(width_);
  std::copy(front_.begin() + row, front_.end(), front_.begin());
  std::fill(front_.end() - row, front_.end(), Cell{Glyph(' '), attribute});
  make_room();
  // The model's top and bottom rows are the terminal's only while the window
  // keeps its height (a flush above may have learnt otherwise); otherwise any
  // scroll of the terminal would be none of the model's. The window shows the
  // model's rows again instead.
  if (real_.height != height_) {
    repaint_owed_ = true;
    return;
  }
  if (!deletes_lines_) return index_at_bottom(attribute);
  if (!row_2_over_row_1) return delete_row(1, attribute);
  if (height_ > 1) delete_row(2, attribute);
}

bool VtEncoder::row_known(int y) const {
  const Cell* cell = &front_[index({1, y})];
  return std::all_of(cell, cell + width_, [](Cell c) { return c.glyph.known(); });
}

void VtEncoder::write_row_2_over_row_1(std::uint8_t attribute) {
  for (int x = 1; x <= width_; ++x) {
    // On a screen of one row the row that comes in is the new one.
    Cell wanted = height_ > 1 ? front_[index({x, 2})] : Cell{Glyph(' '), attribute};
    Cell& shown = front_[index({x, 1})];
    if (!shown.glyph.known() || !looks_same(shown, wanted)) draw({x, 1}, wanted, shown);
  }
}

void VtEncoder::delete_row(int y, std::uint8_t attribute) {
  // Rows y+1 to H move up, and the row that comes in at the bottom takes the
  // pen's background, so the pen must carry the model's. From column 1, as
  // some terminals go back there after a deletion and others stay.
  move_to({1, y});
  set_pen(attribute, true);
  emit("\x1b[M", 3);
}

void VtEncoder::index_at_bottom(std::uint8_t attribute) {
  // Where no line can be deleted, index (ESC D) on the bottom row scrolls the
  // terminal by one row: the top row goes into its history. The new row takes
  // the pen's background, as above.
  // Any column of the bottom row will do: the cursor's own costs least.
  move_to({shown_.cursor_state == CursorState::exact ? shown_.cursor.x : 1, height_});
  set_pen(attribute, true);
  emit(
      "\x1b"
      "D",
      2);
}

void VtEncoder::bell() {
  begin_call();
  make_room();
  emit('\a');
}

void VtEncoder::put_here(Glyph glyph, std::uint8_t attribute) {
  begin_call();
  make_room();
  // Only at the start, before anything is known: the terminal puts the cell
  // at its own cursor, wraps and scrolls by its own rules, and where that
  // leaves the cursor stays unknown here.
  shown_.cursor_state = CursorState::unknown;
  set_pen(attribute, glyph.blank());
  emit(glyph);
}

void VtEncoder::move_here(char control) {
  begin_call();
  make_room();
  shown_.cursor_state = CursorState::unknown;
  // Index goes one row down in the same column and scrolls on the bottom row,
  // as a line feed does by the rules; the terminal's own output processing
  // would turn a bare line feed into a carriage return and a line feed.
  if (control == '\n') {
    emit(
        "\x1b"
        "D",
        2);
  } else if (control == '\r' && !carriage_return_returns_) {
    // Cursor left stops at the first column, from wherever it is.
    emit("\x1b[999D", 6);
  } else {
    emit(control);
  }
}

void VtEncoder::present(std::optional<Position> cursor) {
  begin_call();
  if (repaint_owed_) repaint();
  make_room();
  if (cursor && on_screen(*cursor)) move_to(*cursor);
  call_begun_ = false;
  flush();
}

void VtEncoder::move_from_elsewhere(Position target) {
  // Each way is sized first and only the shortest is written; on a tie the
  // earlier one wins. Cursor position always works: CSI row ; column H, the
  // column left out when it is 1 and both when both are, as terminfo's home
  // does. Never the row alone: dvtm reads CSI ; column H as row `column`.
  enum class Way : std::uint8_t { position, relative, from_line_start } way = Way::position;
  const bool home = target == Position{1, 1};
  int best =
      3 + (home ? 0 : decimal_size(target.y)) + (target.x != 1 ? 1 + decimal_size(target.x) : 0);
  const int up_or_down =
      shown_.cursor.y == target.y ? 0 : sequence_size(std::abs(target.y - shown_.cursor.y));
  Along relative{};
  if (shown_.cursor_state == CursorState::exact) {
    relative = along(target.y, shown_.cursor.x, target.x);
    if (up_or_down + relative.size < best) {
      best = up_or_down + relative.size;
      way = Way::relative;
    }
  }
  Along from_line_start{};
  if (shown_.cursor_state != CursorState::unknown && carriage_return_returns_) {
    from_line_start = along(target.y, 1, target.x);
    if (1 + up_or_down + from_line_start.size < best) way = Way::from_line_start;
  }

  switch (way) {
    case Way::position:
      emit("\x1b[", 2);
      if (!home) emit_number(target.y);
      if (target.x != 1) {
        emit(';');
        emit_number(target.x);
      }
      emit('H');
      break;
    case Way::relative:
      emit_vertical(shown_.cursor.y, target.y);
      emit_along(relative, target.y, shown_.cursor.x, target.x);
      break;
    case Way::from_line_start:
      emit('\r');
      emit_vertical(shown_.cursor.y, target.y);
      emit_along(from_line_start, target.y, 1, target.x);
      break;
  }
  shown_.cursor = target;
  shown_.cursor_state = CursorState::exact;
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
  if (!shown_.pen.known) return 0;
  int size = 0;
  for (int x = from; x < to; ++x) {
    const Cell& cell = front_[index({x, row})];
    if (!cell.glyph.known() || background_code(cell.attribute) != shown_.pen.background) return 0;
    if (!cell.glyph.blank() && foreground_code(cell.attribute) != shown_.pen.foreground) return 0;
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
        emit(front_[index({x, row})].glyph);
      return;
    case Along::By::escape:
      emit_sequence(std::abs(to - from), to < from ? 'D' : 'C');
      return;
  }
}

void VtEncoder::set_pen(std::uint8_t attribute, bool blank) {
  const bool reset = !shown_.pen.known;
  if (reset) shown_.pen = {true, kDefaultForeground, kDefaultBackground};
  const int foreground = foreground_code(attribute);
  const int background = background_code(attribute);
  const bool new_foreground = !blank && shown_.pen.foreground != foreground;
  const bool new_background = shown_.pen.background != background;
  if (!reset && !new_foreground && !new_background) return;

  emit("\x1b[", 2);
  // Whatever the terminal's pen was, start from its defaults.
  if (reset) emit('0');
  if (new_foreground) {
    if (reset) emit(';');
    emit_foreground(shown_.pen.foreground, foreground);
    shown_.pen.foreground = foreground;
  }
  if (new_background) {
    if (reset || new_foreground) emit(';');
    emit_number(background);
    shown_.pen.background = background;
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

void VtEncoder::take_news() {
  // Once a call is enough: a screen lost in the middle of one is drawn on
  // after the bytes that were already on their way.
  bool lost = terminal_.take_screen_lost();
  if (resized()) lost = true;
  if (lost) forget();
  // Before the call's own cells, which then go over the model's last screen.
  if (repaint_owed_) repaint();
}

bool VtEncoder::resized() {
  std::optional<Size> size = terminal_.take_new_size();
  if (!size) return false;
  real_ = *size;
  return true;
}

void VtEncoder::forget() {
  // A terminal whose window changed has moved and reflowed what it showed;
  // one that was stopped may have the shell's lines over the model's.
  shown_ = {};
  repaint_owed_ = true;
}

void VtEncoder::repaint() {
  // Every cell the model holds that lies on the window, row by row: the
  // cursor mostly stands where the next one goes. Cells the model never
  // held keep whatever the terminal shows there.
  repaint_owed_ = false;
  const int width = std::min(width_, real_.width);
  const int height = std::min(height_, real_.height);
  for (int y = 1; y <= height; ++y) {
    for (int x = 1; x <= width; ++x) {
      Cell& cell = front_[index({x, y})];
      if (cell.glyph.known()) draw({x, y}, cell, cell);
    }
  }
}

void VtEncoder::emit(const char* data, int size) {
  // A few bytes at a time: a loop here beats a call to the library's copy.
  for (int i = 0; i < size; ++i)
    out_[out_size_++] = data[i];
}

void VtEncoder::emit_number(int n) {
  int size = decimal_size(n);
  char* digit = out_ + out_size_ + size;
  out_size_ += static_cast<std::size_t>(size);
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

void VtEncoder::flush() {
  const std::size_t size = std::exchange(out_size_, 0);
  if (size == 0) return;
  // Bytes made for a window that has just changed could land anywhere in the
  // new one: the call's end shows the model on the new window instead.
  if (!quiet() && resized()) return forget();
  // The write comes last, here and in a call's final flush, so that the
  // compiler can jump to it: a system call leaves the processor's return
  // predictor empty, and each function the write returns through costs a
  // mispredicted return.
  terminal_.write({out_, size});
}

}  // namespace console
