#include "console/vt_backend.hpp"

#include <algorithm>

namespace console {
namespace {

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

bool differs(Cell shown, Cell wanted) {
  return !shown.glyph.known() || !looks_same(shown, wanted);
}

}  // namespace

std::optional<InitialState> VtBackend::open() {
  std::optional<InitialState> start = terminal_.measure();
  if (!start) return std::nullopt;
  changes_flag_ = terminal_.changes_flag();
  deletes_lines_ = terminal_.deletes_lines();
  encoder_.configure(terminal_.bright_is_bold(), terminal_.passes_carriage_return());
  start->width = std::max(start->width, 1);
  start->height = std::max(start->height, 1);
  shown_ = Grid({start->width, start->height});
  encoder_.show(shown_);
  window_ = shown_.size();
  // A VT terminal never says where its cursor is: the cursor stays unknown
  // until the first absolute move.
  start->cursor.reset();
  return start;
}

void VtBackend::put(Position at, Glyph glyph, std::uint8_t attribute) {
  begin_call();
  const Cell wanted{glyph, attribute};
  if (differs(shown_[at], wanted)) draw(at, wanted);
}

void VtBackend::put_text(Position at, std::string_view text, std::uint8_t attribute) {
  begin_call();
  // A row written again is mostly what the terminal shows already, to the
  // last cell: one quick pass says so, or the cells are looked at one by one.
  const Cell* shown = &shown_[at];
  if (shows_exactly(shown, text, attribute)) return;
  for (char c : text) {
    const Cell wanted{Glyph(c), attribute};
    if (differs(*shown, wanted)) draw(at, wanted);
    ++shown;
    ++at.x;
  }
}

void VtBackend::draw(Position at, Cell wanted) {
  // Room first: the flush that makes it may learn of a new window, whose
  // repaint then shows the cell. A cell off a window made smaller is not
  // shown: the terminal would put it at its edge instead, or wrap and scroll
  // to reach it; the repaint that a larger window brings shows it.
  make_room();
  if (repaint_owed_ || !on_window(at)) return;
  shown_[at] = wanted;
  encoder_.cell(at, wanted, window_.width);
}

void VtBackend::scroll_up(std::uint8_t attribute) {
  begin_call();
  // The model has scrolled already: its row 1 is the terminal's row 2.
  const ScrollWay way = scroll_way();
  const Cell blank{Glyph(' '), attribute};
  if (way == ScrollWay::row_2_copied_up || way == ScrollWay::only_row_rewritten ||
      way == ScrollWay::rows_rewritten) {
    rewrite_row(1);
  }
  make_room();
  // A flush above may have learnt of a new window: the repaint it owes then
  // shows the scrolled model instead.
  if (repaint_owed_) return;
  switch (way) {
    case ScrollWay::row_2_copied_up:
    case ScrollWay::top_row_deleted: {
      const int row = way == ScrollWay::row_2_copied_up ? 2 : 1;
      encoder_.delete_row(row, attribute);
      shown_row_deleted(row, blank);
      break;
    }
    case ScrollWay::index_at_bottom:
      encoder_.index_on(window_.height, attribute);
      shown_row_deleted(1, blank);
      break;
    case ScrollWay::rows_rewritten:
      // Nothing moved on the terminal: each row it shows is the model's row
      // before the scroll.
      for (int y = 2; y <= rows_shown(); ++y)
        rewrite_row(y);
      return;
    case ScrollWay::only_row_rewritten:
    case ScrollWay::none:
      return;
  }
  bring_in_last_row(attribute);
}

VtBackend::ScrollWay VtBackend::scroll_way() const {
  if (repaint_owed_) return ScrollWay::none;
  if (rows_shown() == 1) return ScrollWay::only_row_rewritten;
  if (window_.width < shown_.width()) return ScrollWay::rows_rewritten;
  if (!deletes_lines_) return ScrollWay::index_at_bottom;
  const std::span<const Cell> row_2 = shown_.row(2);
  return std::all_of(row_2.begin(), row_2.end(), [](Cell c) { return c.glyph.known(); })
             ? ScrollWay::row_2_copied_up
             : ScrollWay::top_row_deleted;
}

void VtBackend::shown_row_deleted(int row, Cell blank) {
  // The terminal moved every row of its window, the model's and those below
  // it alike: on a window taller than the model, the row below the model's
  // last came up into it, which shows nothing of the model's; on a shorter
  // one the window's last row came in blank.
  shown_.delete_row(row, blank);
  if (window_.height > shown_.height()) {
    shown_.fill_row(shown_.height(), Cell{});
  } else if (window_.height < shown_.height()) {
    shown_.fill_row(window_.height, blank);
  }
}

void VtBackend::rewrite_row(int y) {
  const int width = std::min(shown_.width(), window_.width);
  for (int x = 1; x <= width; ++x) {
    // A cell the model never held keeps what the terminal shows.
    const Cell wanted = (*model_)[{x, y}];
    if (wanted.glyph.known() && differs(shown_[{x, y}], wanted)) draw({x, y}, wanted);
  }
}

void VtBackend::bring_in_last_row(std::uint8_t attribute) {
  // The model's new blank row on a taller window, where the terminal brought
  // up a row of its own; on a shorter one, the model's row that the window's
  // last row shows now.
  const int height = shown_.height();
  if (window_.height > height) {
    make_room();
    if (repaint_owed_) return;
    encoder_.erase_row(height, attribute);
    shown_.fill_row(height, {Glyph(' '), attribute});
  } else if (window_.height < height) {
    rewrite_row(window_.height);
  }
}

void VtBackend::bell() {
  begin_call();
  make_room();
  encoder_.bell();
}

void VtBackend::put_at_terminal_cursor(Glyph glyph, std::uint8_t attribute) {
  begin_call();
  make_room();
  // Only at the start, before anything is known: the terminal puts the cell
  // at its own cursor, wraps and scrolls by its own rules.
  encoder_.glyph_at_cursor(glyph, attribute);
}

void VtBackend::control_at_terminal_cursor(char control) {
  begin_call();
  make_room();
  encoder_.control_at_cursor(control);
}

void VtBackend::present(std::optional<Position> cursor) {
  begin_call();
  // A flush that learns of a new window drops its bytes: the repaint on the
  // new one goes out before the call returns, as every call's cells do.
  do {
    if (repaint_owed_) repaint();
    make_room();
    if (cursor && on_window(*cursor)) encoder_.move_to(*cursor);
    flush();
  } while (repaint_owed_);
  call_begun_ = false;
}

void VtBackend::check_for_changes() {
  // Once a call is enough: a screen lost in the middle of one is drawn on
  // after the bytes that were already on their way.
  bool lost = terminal_.take_screen_lost();
  if (resized()) lost = true;
  if (lost) forget();
  // Before the call's own cells, which then go over the model's last screen.
  if (repaint_owed_) repaint();
}

bool VtBackend::resized() {
  std::optional<Size> size = terminal_.take_new_size();
  if (!size) return false;
  window_ = *size;
  return true;
}

void VtBackend::forget() {
  // A terminal whose window changed has moved and reflowed what it showed;
  // one that was stopped may have the shell's lines over the model's.
  encoder_.forget();
  shown_.clear();
  repaint_owed_ = true;
}

void VtBackend::repaint() {
  // Every cell the model holds that lies on the window, row by row: the
  // cursor mostly stands where the next one goes. Cells the model never
  // held keep whatever the terminal shows there.
  repaint_owed_ = false;
  const int width = std::min(shown_.width(), window_.width);
  for (int y = 1; y <= rows_shown(); ++y) {
    for (int x = 1; x <= width; ++x) {
      const Cell cell = (*model_)[{x, y}];
      if (cell.glyph.known()) draw({x, y}, cell);
    }
  }
}

void VtBackend::flush() {
  if (encoder_.empty()) return;
  // Bytes made for a window that has just changed could land anywhere in the
  // new one: the call's end shows the model on the new window instead.
  if (!nothing_changed() && resized()) {
    encoder_.drop();
    return forget();
  }
  // The write comes last, here and in a call's final flush, so that the
  // compiler can jump to it: a system call empties the return predictor.
  terminal_.write(encoder_.take());
}

}  // namespace console
