#include "console/screen.hpp"

#include <algorithm>

namespace console {
namespace {

constexpr Glyph kStandIn{'?'};  // a byte with no glyph of its own
constexpr Glyph kReplacement = Glyph::from_bytes("\xEF\xBF\xBD");  // a broken UTF-8 sequence

// How many continuation bytes a UTF-8 lead byte announces; -1 if it is no lead.
int continuation_bytes(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if (lead >= 0xE0 && lead <= 0xEF) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return -1;
}

// The second byte's range excludes overlong forms, surrogates and values past U+10FFFF.
bool valid_second(unsigned char lead, unsigned char b) {
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  return b >= low && b <= high;
}

bool printable_ascii(char c) {
  return c >= 0x20 && c < 0x7F;
}

}  // namespace

Screen::Screen(const Start& start, Backend& backend)
    : backend_(backend),
      width_(std::max(start.width, 1)),
      height_(std::max(start.height, 1)),
      charset_(start.charset),
      attribute_(start.attribute),
      cursor_(start.cursor.value_or(Position{})),
      cursor_known_(start.cursor.has_value()),
      cells_({width_, height_}) {
  backend_.set_model(cells_);
}

void Screen::textcolor(int color) {
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | (color & 0x8F));
}

void Screen::gotoxy(int x, int y) {
  if (x < 1 || x > width_ || y < 1 || y > height_) return;
  cursor_ = {x, y};
  cursor_known_ = true;
}

void Screen::write(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t run = pending_length_ == 0 ? put_text(bytes.substr(at)) : 0;
    if (run == 0) byte(static_cast<unsigned char>(bytes[at++]));
    at += run;
  }
  backend_.present(cursor());
}

void Screen::byte(unsigned char b) {
  if (pending_length_ > 0) {
    bool fits = pending_length_ == 1 ? valid_second(static_cast<unsigned char>(pending_[0]), b)
                                     : (b & 0xC0) == 0x80;
    if (fits) {
      pending_[pending_length_++] = static_cast<char>(b);
      if (pending_length_ == pending_needed_) {
        Glyph glyph = Glyph::from_bytes({pending_, static_cast<std::size_t>(pending_length_)});
        pending_length_ = 0;
        // U+0080 to U+009F are C1 controls, which a terminal would obey.
        put(static_cast<unsigned char>(pending_[0]) == 0xC2 &&
                    static_cast<unsigned char>(pending_[1]) < 0xA0
                ? kStandIn
                : glyph);
      }
      return;
    }
    flush_incomplete_sequence();
  }

  switch (b) {
    case 7:
      backend_.bell();
      return;
    case 8:
      if (!cursor_known_) return backend_.move_here('\b');
      if (cursor_.x > 1) --cursor_.x;
      return;
    case 10:
      if (!cursor_known_) return backend_.move_here('\n');
      line_feed();
      return;
    case 13:
      if (!cursor_known_) return backend_.move_here('\r');
      cursor_.x = 1;
      return;
    default:
      break;
  }
  // Other control bytes would reach the terminal as commands: each gets a cell of its own.
  if (b < 0x20 || b == 0x7F) return put(kStandIn);
  if (b < 0x80) return put(Glyph(static_cast<char>(b)));
  switch (charset_) {
    case Charset::single_byte:
      return put(Glyph(static_cast<char>(b)));
    case Charset::ascii:
      return put(kStandIn);
    case Charset::utf8:
      break;
  }
  int more = continuation_bytes(b);
  if (more < 0) return put(kReplacement);
  pending_[0] = static_cast<char>(b);
  pending_length_ = 1;
  pending_needed_ = more + 1;
}

void Screen::flush_incomplete_sequence() {
  pending_length_ = 0;
  put(kReplacement);
}

void Screen::put(Glyph glyph) {
  // Nothing is known yet, so nothing is stored: whichever cell the real
  // screen puts it in, the model holds no cell of its own there.
  if (!cursor_known_) return backend_.put_here(glyph, attribute_);
  cells_[cursor_] = {glyph, attribute_};
  backend_.put(cursor_, glyph, attribute_);
  if (++cursor_.x > width_) {
    cursor_.x = 1;
    line_feed();
  }
}

std::size_t Screen::put_text(std::string_view bytes) {
  // Printable ASCII goes as a run, up to the row's end, where the rules may
  // wrap: each byte is looked at once, on its way into its cell. Without a
  // cursor there is no row to go along: the bytes go one by one.
  if (!cursor_known_) return 0;
  const std::size_t room = std::min(bytes.size(), static_cast<std::size_t>(width_ - cursor_.x + 1));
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
  if (cursor_.x > width_) {
    cursor_.x = 1;
    line_feed();
  }
  return run;
}

void Screen::line_feed() {
  if (cursor_.y < height_) {
    ++cursor_.y;
    return;
  }
  cells_.scroll_up({Glyph(' '), attribute_});
  backend_.scroll_up(attribute_);
}

}  // namespace console
