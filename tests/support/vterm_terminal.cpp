/*
 * Bytes from the VT backend go into a libvterm emulator, and what it then shows is compared with
 * the screen model. Each drawing call is passed on to the real backend and its cells are noted in
 * `touched_`; present() ends the call and compares them. For cells the model does not know,
 * `expected_` holds the answer: open() fills it from the emulator, and a second screen,
 * `reference_`, updates it while output goes to the terminal's own cursor. The first difference is
 * kept, and cell comparison stops there.
 */
#include "vterm_terminal.hpp"

#include <algorithm>
#include <sstream>
#include <utility>

namespace {

// The console numbers blue 1 and red 4; the emulator's palette, like SGR, the other way round.
int palette_index(int console_color) {
  // Bits 0 and 2 change places; bit 1 and the bright bit 3 stay. So 1 becomes 4, 6 becomes 3 and
  // 12 becomes 9.
  int low = console_color & 7;
  return (console_color & 8) | ((low & 1) << 2) | (low & 2) | ((low & 4) >> 2);
}

std::string describe(console::Position at) {
  std::ostringstream out;
  out << "(" << at.x << "," << at.y << ")";
  return out.str();
}

}  // namespace

VtermTerminal::VtermTerminal(int width, int height)
    : width_(width), height_(height), vt_(vterm_new(height, width)) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer to this table rather than a copy.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.sb_pushline = [](int, const VTermScreenCell*, void* user) {
      // `writing_` is set only inside write(), so lines pushed off by feed() or by a resize are
      // not counted.
      auto* self = static_cast<VtermTerminal*>(user);
      // As in xterm, a line deleted from the top goes there too.
      if (self->writing_) ++self->lines_scrolled_off_;
      return 1;
    };
    return c;
  }();
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
}

// The emulator changes size at once, but take_new_size() holds the news back until `writes`
// reaches the mark. With 10 writes done and `unnoticed_writes` 2, it is reported from the 12th
// write on; with 0, at the next look.
void VtermTerminal::resize(int width, int height, int unnoticed_writes) {
  width_ = width;
  height_ = height;
  vterm_set_size(vt_, height, width);
  new_size_ = console::Size{width, height};
  new_size_from_write_ = writes + unnoticed_writes;
}

void VtermTerminal::resize_within_next_call(int width, int height) {
  resize_within_call_ = console::Size{width, height};
}

std::optional<console::Size> VtermTerminal::take_new_size() {
  // The exchange empties the request, so the resize happens once.
  if (std::optional<console::Size> size = std::exchange(resize_within_call_, {})) {
    // Just after this look: the next one hears of it.
    resize(size->width, size->height);
    return std::nullopt;
  }
  if (writes < new_size_from_write_) return std::nullopt;
  // Handing the size over also clears it, which ends news_pending().
  return std::exchange(new_size_, {});
}

VtermTerminal::~VtermTerminal() {
  vterm_free(vt_);
}

// The cursor is not filled in here; CheckingBackend::open() reads it from the emulator for the
// reference alone.
std::optional<console::InitialState> VtermTerminal::measure() {
  console::InitialState start;
  start.width = width_;
  start.height = height_;
  start.attribute = start_attribute_;
  start.charset = console::Charset::utf8;
  return start;
}

void VtermTerminal::write(std::string_view data) {
  bytes += static_cast<long long>(data.size());
  ++writes;
  last_write.assign(data);
  if (data.find("\x1b[?") != std::string_view::npos) ++writes_with_a_mode;
  writing_ = true;
  // A copy, since the replacement must not alter the caller's data; `last_write` keeps the bytes
  // as the backend sent them. From here on `bytes` is this local, not the member counter.
  std::string bytes(data);
  if (carriage_return_is_line_feed_) std::replace(bytes.begin(), bytes.end(), '\r', '\n');
  vterm_input_write(vt_, bytes.data(), bytes.size());
  writing_ = false;
}

bool VtermTerminal::take_screen_lost() {
  return std::exchange(lost_, false);
}

VTermScreenCell VtermTerminal::cell(console::Position at) const {
  VTermScreenCell cell{};
  // libvterm counts from 0 and takes the row first: {3, 2} is row 1, column 2.
  vterm_screen_get_cell(screen_, VTermPos{at.y - 1, at.x - 1}, &cell);
  return cell;
}

std::uint32_t VtermTerminal::char_at(console::Position at) const {
  return cell(at).chars[0];
}

console::Position VtermTerminal::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.col + 1, pos.row + 1};
}

std::optional<console::InitialState> CheckingBackend::open() {
  std::optional<console::InitialState> start = backend_.open();
  // The snapshot has characters but no attributes, so the colours of text from before the run are
  // not compared.
  expected_.clear();
  for (int y = 1; y <= terminal_.height(); ++y) {
    for (int x = 1; x <= terminal_.width(); ++x)
      expected_.push_back({terminal_.char_at({x, y}), std::nullopt});
  }
  reference_.reset();
  if (start) {
    // The cursor goes into a copy: the caller's state is returned without it.
    console::InitialState known = *start;
    known.cursor = terminal_.cursor();
    reference_.emplace(known, reference_backend_);
  }
  return start;
}

void CheckingBackend::Reference::put(console::Position at, console::Glyph glyph,
                                     std::uint8_t attribute) {
  // Cells lie row by row: at width 80, {3, 2} is index 82.
  auto i = static_cast<std::size_t>((at.y - 1) * checker_.terminal_.width() + (at.x - 1));
  checker_.expected_[i] = {glyph.code_point(), attribute};
}

void CheckingBackend::pay_scroll_owed(std::uint8_t attribute) {
  // The flag is cleared as it is read, so one wrap moves the rows once.
  if (std::exchange(scroll_owed_, false)) scroll_expected(attribute);
}

void CheckingBackend::put(console::Position at, console::Glyph glyph, std::uint8_t attribute) {
  // A terminal that has not wrapped yet never will: the model places the
  // cells from now on.
  scroll_owed_ = false;
  touched_.push_back(at);
  backend_.put(at, glyph, attribute);
}

void CheckingBackend::put_text(console::Position at, std::string_view text,
                               std::uint8_t attribute) {
  scroll_owed_ = false;
  // Each byte of `text` counts as one cell, all on the same row.
  for (std::size_t i = 0; i < text.size(); ++i)
    touched_.push_back({at.x + static_cast<int>(i), at.y});
  backend_.put_text(at, text, attribute);
}

void CheckingBackend::put_at_terminal_cursor(console::Glyph glyph, std::uint8_t attribute) {
  backend_.put_at_terminal_cursor(glyph, attribute);
  // An owed scroll comes before the reference writes; otherwise the new character would be moved
  // up with the old rows. `reference_` exists only once open() has returned a state.
  pay_scroll_owed(attribute);
  // The program never sets a background, so textcolor gives the reference this attribute.
  reference_->textcolor(attribute);
  char bytes[4];
  reference_->write({bytes, static_cast<std::size_t>(glyph.bytes(bytes))});
  touch_all();
}

void CheckingBackend::control_at_terminal_cursor(char control) {
  backend_.control_at_terminal_cursor(control);
  // A control character brings no attribute, so the new row takes the reference's current one.
  pay_scroll_owed(reference_->attribute());
  reference_->write({&control, 1});
  touch_all();
}

void CheckingBackend::scroll_up(std::uint8_t attribute) {
  // This scroll replaces an owed one; keeping both would move `expected_` twice.
  scroll_owed_ = false;
  backend_.scroll_up(attribute);
  scroll_expected(attribute);
}

void CheckingBackend::scroll_expected(std::uint8_t attribute) {
  auto row = static_cast<std::ptrdiff_t>(terminal_.width());
  // On 80 by 25, cells 80 to 1999 move to 0 to 1919, and the last 80 become spaces.
  std::copy(expected_.begin() + row, expected_.end(), expected_.begin());
  std::fill(expected_.end() - row, expected_.end(), Expected{' ', attribute});
  // Every cell has moved: look at them all when the call ends.
  touch_all();
}

void CheckingBackend::touch_all() {
  touched_.clear();
  for (int y = 1; y <= terminal_.height(); ++y) {
    for (int x = 1; x <= terminal_.width(); ++x)
      touched_.push_back({x, y});
  }
}

void CheckingBackend::present(std::optional<console::Position> cursor) {
  backend_.present(cursor);
  ++calls_;
  if (model_ != nullptr && visible_only_ && failure_.empty() && !terminal_.news_pending()) {
    // Only cells inside both the window and the model can be compared; the cursor is not checked
    // in this mode.
    const int width = std::min(terminal_.width(), model_->width());
    const int height = std::min(terminal_.height(), model_->height());
    for (console::Position at : touched_) {
      if (at.x <= width && at.y <= height) check_cell(at);
    }
  } else if (model_ != nullptr && !visible_only_ && failure_.empty()) {
    for (console::Position at : touched_)
      check_cell(at);
    console::Position shown = terminal_.cursor();
    console::Position wanted = cursor ? *cursor : *reference_->cursor();
    // Not knowing the cursor, the terminal wraps its own way: after the last
    // column it wraps only when the next character comes.
    bool deferred_wrap = !cursor && wanted.x == 1 && shown.x == terminal_.width() &&
                         (shown.y == wanted.y - 1 || (scroll_owed_ && shown.y == wanted.y));
    // At width 80, a character in column 80 of row 3 leaves the emulator at {80,3} and the
    // reference at {1,4}, which is accepted. On bottom row 25 the reference stays at {1,25}, so
    // the same row passes only while a scroll is owed.
    if (shown != wanted && !deferred_wrap) {
      fail("call " + std::to_string(calls_) + ": cursor at " + describe(shown) +
           ", model has it at " + describe(wanted));
    }
  }
  touched_.clear();
}

void CheckingBackend::check_all() {
  if (model_ == nullptr) return;
  for (int y = 1; y <= terminal_.height() && failure_.empty(); ++y) {
    for (int x = 1; x <= terminal_.width(); ++x)
      check_cell({x, y});
  }
}

void CheckingBackend::check_cell(console::Position at) {
  if (!failure_.empty()) return;
  const console::Cell& wanted = model_->cell(at);
  VTermScreenCell shown = terminal_.cell(at);
  // The emulator reports 0 for an empty cell, which looks the same as a space.
  std::uint32_t shown_char = shown.chars[0] == 0 ? ' ' : shown.chars[0];
  auto where = [&] { return "call " + std::to_string(calls_) + ", cell " + describe(at); };

  if (!wanted.glyph.known()) {
    if (visible_only_) return;  // what a reflowed window shows there is the emulator's affair
    const Expected& earlier =
        expected_[static_cast<std::size_t>((at.y - 1) * terminal_.width() + (at.x - 1))];
    std::uint32_t earlier_char = earlier.ch == 0 ? ' ' : earlier.ch;
    if (shown_char != earlier_char) {
      fail(where() + ": the model has no cell here, yet it shows U+" + std::to_string(shown_char) +
           " where U+" + std::to_string(earlier_char) + " belongs");
    } else if (earlier.attribute) {
      check_colours(at, shown, *earlier.attribute, earlier_char == ' ');
    }
    return;
  }
  std::uint32_t wanted_char = wanted.glyph.code_point();
  if (shown_char != wanted_char) {
    fail(where() + ": shows U+" + std::to_string(shown_char) + ", model has U+" +
         std::to_string(wanted_char));
    return;
  }
  check_colours(at, shown, wanted.attribute, wanted.glyph.blank());
}

void CheckingBackend::check_colours(console::Position at, const VTermScreenCell& shown,
                                    std::uint8_t attribute, bool blank) {
  auto where = [&] { return "call " + std::to_string(calls_) + ", cell " + describe(at); };
  int background = console::background(attribute);
  // Background 0 must be the terminal's default colour, not palette entry 0; any other must be its
  // palette index, so 1 must show as 4.
  bool background_ok = background == 0 ? VTERM_COLOR_IS_DEFAULT_BG(&shown.bg)
                                       : VTERM_COLOR_IS_INDEXED(&shown.bg) &&
                                             shown.bg.indexed.idx == palette_index(background);
  if (!background_ok) {
    fail(where() + ": background differs from the model's " + std::to_string(background));
    return;
  }
  if (blank) return;  // a blank's foreground does not show
  int foreground = console::foreground(attribute);
  // The foreground must be set explicitly: the default colour fails even if it looks the same.
  bool foreground_ok = VTERM_COLOR_IS_INDEXED(&shown.fg) &&
                       shown.fg.indexed.idx == palette_index(foreground) &&
                       !VTERM_COLOR_IS_DEFAULT_FG(&shown.fg);
  if (!foreground_ok) {
    fail(where() + ": foreground differs from the model's " + std::to_string(foreground));
  }
}

void CheckingBackend::fail(std::string message) {
  // Later differences often follow from the first, so only that one is kept.
  if (failure_.empty()) failure_ = std::move(message);
}
