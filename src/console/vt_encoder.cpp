#include "console/vt_encoder.hpp"

#include <algorithm>
#include <cstring>

namespace console {
namespace {

// The console numbers its colours blue = 1, green = 2, red = 4; SGR counts red = 1, blue = 4.
constexpr int ansi(int color) {
  return ((color & 1) << 2) | (color & 2) | ((color & 4) >> 2);
}

constexpr int foreground_code(std::uint8_t attribute) {
  int color = foreground(attribute);
  return ((color & 8) != 0 ? 90 : 30) + ansi(color & 7);
}

// Background 0 is the terminal's own default background, so the rain keeps the user's.
constexpr int background_code(std::uint8_t attribute) {
  int color = background(attribute);
  if (color == 0) return 49;
  return ((color & 8) != 0 ? 100 : 40) + ansi(color & 7);
}

constexpr int kDefaultForeground = 39;
constexpr int kDefaultBackground = 49;

}  // namespace

void VtEncoder::Bytes::add(const char* text) {
  while (*text != '\0')
    add(*text++);
}

void VtEncoder::Bytes::add_number(int n) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (count > 0)
    add(digits[--count]);
}

std::optional<Start> VtEncoder::open() {
  std::optional<Start> start = terminal_.measure();
  if (!start) return std::nullopt;
  width_ = std::max(start->width, 1);
  height_ = std::max(start->height, 1);
  start->width = width_;
  start->height = height_;
  front_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), Cell{});
  real_ = {width_, height_};
  if (start->cursor) {
    cursor_ = *start->cursor;
    cursor_state_ = CursorState::exact;
  }
  return start;
}

Position VtEncoder::locate_cursor() {
  begin_call();
  if (std::optional<Position> at = terminal_.report_cursor()) {
    cursor_ = {std::clamp(at->x, 1, width_), std::clamp(at->y, 1, height_)};
    cursor_state_ = CursorState::exact;
    return cursor_;
  }
  // No answer: a shell usually leaves its cursor at the start of a line, and
  // after some use that line is the bottom one.
  return {1, height_};
}

void VtEncoder::put(Position at, Glyph glyph, std::uint8_t attribute) {
  begin_call();
  Cell wanted{glyph, attribute};
  Cell& shown = front_[index(at)];
  if (shown.glyph.known() && looks_same(shown, wanted)) return;
  // A cell off a window made smaller is not shown: the terminal would put it at
  // its edge instead, or wrap and scroll to reach it.
  if (!on_screen(at)) return;

  move_to(at);
  set_pen(attribute, glyph.blank());
  char bytes[4];
  emit(bytes, glyph.bytes(bytes));
  shown = wanted;
  if (at.x == real_.width) {
    cursor_ = at;
    cursor_state_ = CursorState::pending_wrap;
  } else {
    cursor_ = {at.x + 1, at.y};
  }
}

void VtEncoder::scroll_up(std::uint8_t attribute) {
  begin_call();
  // The model's bottom row is the terminal's only while the window keeps its
  // height; otherwise a scroll of the terminal would be none of the model's,
  // and would push the user's lines into its history.
  if (real_.height != height_) return forget();
  // Index (ESC D) on the bottom row scrolls the terminal by one row; the new row
  // takes the pen's background, so the pen must carry the model's.
  if (cursor_state_ == CursorState::pending_wrap) {
    emit("\r", 1);
    cursor_ = {1, cursor_.y};
    cursor_state_ = CursorState::exact;
  }
  if (cursor_state_ != CursorState::exact || cursor_.y != height_) {
    move_to({cursor_state_ == CursorState::exact ? cursor_.x : 1, height_});
  }
  set_pen(attribute, true);
  emit(
      "\x1b"
      "D",
      2);

  auto row = static_cast<std::ptrdiff_t>(width_);
  std::copy(front_.begin() + row, front_.end(), front_.begin());
  std::fill(front_.end() - row, front_.end(), Cell{Glyph(' '), attribute});
}

void VtEncoder::bell() {
  begin_call();
  emit("\a", 1);
}

void VtEncoder::present(Position cursor) {
  begin_call();
  if (on_screen(cursor)) move_to(cursor);
  flush();
  call_begun_ = false;
}

void VtEncoder::move_to(Position target) {
  if (cursor_state_ == CursorState::exact && cursor_ == target) return;

  // Cursor position, the way that always works: CSI row ; column H, with 1s left out.
  Bytes best;
  best.add("\x1b[");
  if (target.y != 1) best.add_number(target.y);
  if (target.x != 1) {
    best.add(';');
    best.add_number(target.x);
  }
  best.add('H');

  if (cursor_state_ == CursorState::exact) {
    Bytes relative;
    vertical(relative, cursor_.y, target.y);
    horizontal(relative, target.y, cursor_.x, target.x);
    if (relative.size < best.size) best = relative;
  }
  if (cursor_state_ != CursorState::unknown) {
    Bytes from_line_start;
    from_line_start.add('\r');
    vertical(from_line_start, cursor_.y, target.y);
    horizontal(from_line_start, target.y, 1, target.x);
    if (from_line_start.size < best.size) best = from_line_start;
  }
  emit(best.data, best.size);
  cursor_ = target;
  cursor_state_ = CursorState::exact;
}

void VtEncoder::vertical(Bytes& out, int from, int to) const {
  // Cursor up and down stop at the screen's edge, where index and reverse index,
  // a byte shorter, would scroll it if the window has changed under them.
  if (to == from) return;
  int distance = to < from ? from - to : to - from;
  out.add("\x1b[");
  if (distance > 1) out.add_number(distance);
  out.add(to < from ? 'A' : 'B');
}

void VtEncoder::horizontal(Bytes& out, int row, int from, int to) const {
  if (to == from) return;
  int distance = to < from ? from - to : to - from;
  int escape_size = 3 + (distance > 1 ? 1 : 0) + (distance > 9 ? 1 : 0) + (distance > 99 ? 1 : 0);
  if (to < from) {
    if (distance < escape_size) {
      for (int i = 0; i < distance; ++i)
        out.add('\b');
      return;
    }
  } else if (distance < escape_size) {
    // Writing the cells that are there already can be shorter than any escape.
    Bytes again;
    if (reprint(again, row, from, to) && again.size < escape_size) {
      for (int i = 0; i < again.size; ++i)
        out.add(again.data[i]);
      return;
    }
  }
  out.add("\x1b[");
  if (distance > 1) out.add_number(distance);
  out.add(to < from ? 'D' : 'C');
}

bool VtEncoder::reprint(Bytes& out, int row, int from, int to) const {
  if (!pen_.known) return false;
  for (int x = from; x < to; ++x) {
    const Cell& cell = front_[index({x, row})];
    if (!cell.glyph.known() || background_code(cell.attribute) != pen_.background) return false;
    if (!cell.glyph.blank() && foreground_code(cell.attribute) != pen_.foreground) return false;
    char bytes[4];
    int n = cell.glyph.bytes(bytes);
    for (int i = 0; i < n; ++i)
      out.add(bytes[i]);
  }
  return true;
}

void VtEncoder::set_pen(std::uint8_t attribute, bool blank) {
  int foreground = foreground_code(attribute);
  int background = background_code(attribute);
  Bytes sgr;
  sgr.add("\x1b[");
  bool any = false;
  auto parameter = [&](int code) {
    if (any) sgr.add(';');
    sgr.add_number(code);
    any = true;
  };
  if (!pen_.known) {
    // Whatever the terminal's pen was, start from its defaults.
    parameter(0);
    pen_ = {true, kDefaultForeground, kDefaultBackground};
  }
  if (!blank && pen_.foreground != foreground) parameter(foreground);
  if (pen_.background != background) parameter(background);
  if (!any) return;
  sgr.add('m');
  emit(sgr.data, sgr.size);
  if (!blank) pen_.foreground = foreground;
  pen_.background = background;
}

void VtEncoder::begin_call() {
  if (call_begun_) return;
  call_begun_ = true;
  // Once a call is enough: a screen lost in the middle of one is drawn on
  // after the bytes that were already on their way.
  bool lost = terminal_.take_screen_lost();
  if (resized()) lost = true;
  if (lost) forget();
}

bool VtEncoder::resized() {
  std::optional<Size> size = terminal_.take_new_size();
  if (!size) return false;
  real_ = *size;
  return true;
}

void VtEncoder::forget() {
  // A terminal whose window changed has moved and reflowed what it showed.
  std::fill(front_.begin(), front_.end(), Cell{});
  cursor_state_ = CursorState::unknown;
  pen_ = {};
}

void VtEncoder::emit(const char* data, int size) {
  if (out_size_ + static_cast<std::size_t>(size) > sizeof out_) flush();
  std::memcpy(out_ + out_size_, data, static_cast<std::size_t>(size));
  out_size_ += static_cast<std::size_t>(size);
}

void VtEncoder::flush() {
  if (out_size_ == 0) return;
  // Bytes made for a window that has just changed could land anywhere in the new one.
  if (resized()) {
    forget();
  } else {
    terminal_.write({out_, out_size_});
  }
  out_size_ = 0;
}

}  // namespace console
