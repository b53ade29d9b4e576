#include "console/screen.hpp"

#include <algorithm>

namespace console {
namespace {

constexpr Glyph kStandIn{'?'};  // a byte with no glyph of its own

bool printable_ascii(char c) {
  return c >= 0x20 && c < 0x7F;
}

// U+0080 to U+009F are C1 controls, which a terminal would obey.
bool c1_control(Glyph glyph) {
  return (glyph.packed() & 0xFF) == 0xC2 && ((glyph.packed() >> 8) & 0xFF) < 0xA0;
}

}  // namespace

Screen::Screen(const InitialState& start, Backend& backend)
    : backend_(backend),
      charset_(start.charset),
      attribute_(start.attribute),
      cursor_(start.cursor.value_or(Position{})),
      cursor_known_(start.cursor.has_value()),
      cells_({std::max(start.width, 1), std::max(start.height, 1)}) {
  backend_.set_model(cells_);
}

void Screen::textcolor(int color) {
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | (color & 0x8F));
}

void Screen::gotoxy(int x, int y) {
  if (!cells_.contains({x, y})) return;
  cursor_ = {x, y};
  cursor_known_ = true;
}

void Screen::write(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t run = utf8_.pending() ? 0 : put_text(bytes.substr(at));
    if (run == 0) byte(static_cast<unsigned char>(bytes[at++]));
    at += run;
  }
  backend_.present(cursor());
}

void Screen::byte(unsigned char b) {
  if (utf8_.pending()) {
    switch (utf8_.add(b)) {
      case Utf8Decoder::Step::more:
        return;
      case Utf8Decoder::Step::complete:
        return put(c1_control(utf8_.glyph()) ? kStandIn : utf8_.glyph());
      case Utf8Decoder::Step::broken:
        // The sequence so far shows as one replacement; the byte goes on its own.
        put(utf8_.glyph());
        break;
    }
  }
  if (b == 7 || b == 8 || b == 10 || b == 13) return control(static_cast<char>(b));
  // Other control bytes would reach the terminal as commands: each gets a cell of its own.
  if (b < 0x20 || b == 0x7F) return put(kStandIn);
  if (b < 0x80) return put(Glyph(static_cast<char>(b)));
  switch (charset_) {
    case Charset::single_byte:
      return put(Glyph(static_cast<char>(b)));
    case Charset::ascii:
      return put(kStandIn);
    case Charset::utf8:
      if (utf8_.begin(b) == Utf8Decoder::Step::broken) put(utf8_.glyph());
      return;
  }
}

void Screen::control(char c) {
  if (c == '\a') return backend_.bell();
  if (!cursor_known_) return backend_.control_at_terminal_cursor(c);
  switch (c) {
    case '\b':
      if (cursor_.x > 1) --cursor_.x;
      return;
    case '\n':
      return line_feed();
    case '\r':
      cursor_.x = 1;
      return;
  }
}

void Screen::put(Glyph glyph) {
  // Nothing is known yet, so nothing is stored: whichever cell the real
  // screen puts it in, the model holds no cell of its own there.
  if (!cursor_known_) return backend_.put_at_terminal_cursor(glyph, attribute_);
  cells_[cursor_] = {glyph, attribute_};
  backend_.put(cursor_, glyph, attribute_);
  if (++cursor_.x > cells_.width()) {
    cursor_.x = 1;
    line_feed();
  }
}

std::size_t Screen::put_text(std::string_view bytes) {
  // Printable ASCII goes as a run, up to the row's end, where the rules may
  // wrap: each byte is looked at once, on its way into its cell. Without a
  // cursor there is no row to go along: the bytes go one by one.
  if (!cursor_known_) return 0;
  const std::size_t room =
      std::min(bytes.size(), static_cast<std::size_t>(cells_.width() - cursor_.x + 1));
  // Locals, as a cell's attribute byte could alias anything to the compiler.
  const char* text = bytes.data();
  const std::uint8_t attribute = attribute_;
  Cell* cell = &cells_[cursor_];
  std::size_t run = 0;
  for (; run < room && printable_ascii(text[run]); ++run)
    cell[run] = {Glyph(text[run]), attribute};
  if (run == 0) return 0;
  backend_.put_text(cursor_, bytes.substr(0, run), attribute);
  cursor_.x += static_cast<int>(run);
  if (cursor_.x > cells_.width()) {
    cursor_.x = 1;
    line_feed();
  }
  return run;
}

void Screen::line_feed() {
  if (cursor_.y < cells_.height()) {
    ++cursor_.y;
    return;
  }
  cells_.scroll_up({Glyph(' '), attribute_});
  backend_.scroll_up(attribute_);
}

}  // namespace console
