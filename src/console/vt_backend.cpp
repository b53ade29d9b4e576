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
}  // namespace

std::optional<Start> VtBackend::open() {
  std::optional<Start> start = terminal_.measure();
  if (!start) return std::nullopt;
  news_ = terminal_.news();
  deletes_lines_ = terminal_.deletes_lines();
  encoder_.configure(terminal_.bright_is_bold(), terminal_.passes_carriage_return());
  width_ = std::max(start->width, 1);
  height_ = std::max(start->height, 1);
  start->width = width_;
  start->height = height_;
  model_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), Cell{});
  encoder_.show(model_, width_);
  window_ = {width_, height_};
  // A VT terminal never says where its cursor is: the cursor stays unknown
  // until the first absolute move.
  start->cursor.reset();
  return start;
}

void VtBackend::put(Position at, Glyph glyph, std::uint8_t attribute) {
  begin_call();
  Cell wanted{glyph, attribute};
  Cell& cell = model_[index(at)];
  if (!cell.glyph.known() || !looks_same(cell, wanted)) draw(at, wanted, cell);
}

void VtBackend::put_text(Position at, std::string_view text, std::uint8_t attribute) {
  begin_call();
  // A row written again is mostly what the terminal shows already, to the
  // last cell: one quick pass says so, or the cells are looked at one by one.
  Cell* cell = &model_[index(at)];
  if (shows_exactly(cell, text, attribute)) return;
  for (char c : text) {
    Cell wanted{Glyph(c), attribute};
    if (!cell->glyph.known() || !looks_same(*cell, wanted)) draw(at, wanted, *cell);
    ++cell;
    ++at.x;
  }
}

void VtBackend::draw(Position at, Cell wanted, Cell& cell) {
  cell = wanted;
  // Room first: the flush that makes it may learn of a new window.
  make_room();
  // A cell off a window made smaller is not shown: the terminal would put it at
  // its edge instead, or wrap and scroll to reach it. The repaint that a
  // larger window brings shows it.
  if (!on_window(at)) return;
  encoder_.cell(at, wanted, window_.width);
}

void VtBackend::scroll_up(std::uint8_t attribute) {
  begin_call();
  const ScrollWay way = scroll_way();
  if (way == ScrollWay::row_2_copied_up || way == ScrollWay::only_row_rewritten ||
      way == ScrollWay::rows_rewritten) {
    copy_row_2_up(attribute);
  }
  auto row = static_cast<std::ptrdiff_t>(width_);
  std::copy(model_.begin() + row, model_.end(), model_.begin());
  std::fill(model_.end() - row, model_.end(), Cell{Glyph(' '), attribute});
  make_room();
  // A flush above may have learnt of a new window: the repaint it owes then
  // shows the scrolled model instead.
  if (repaint_owed_) return;
  switch (way) {
    case ScrollWay::row_2_copied_up:
      encoder_.delete_row(2, attribute);
      break;
    case ScrollWay::top_row_deleted:
      encoder_.delete_row(1, attribute);
      break;
    case ScrollWay::index_at_bottom:
      encoder_.index_on(window_.height, attribute);
      break;
    case ScrollWay::rows_rewritten:
      return rewrite_rows_below_the_first();
    case ScrollWay::only_row_rewritten:
    case ScrollWay::none:
      return;
  }
  bring_in_last_row(attribute);
}

VtBackend::ScrollWay VtBackend::scroll_way() const {
  if (repaint_owed_) return ScrollWay::none;
  if (rows_shown() == 1) return ScrollWay::only_row_rewritten;
  if (window_.width < width_) return ScrollWay::rows_rewritten;
  if (!deletes_lines_) return ScrollWay::index_at_bottom;
  return row_known(2) ? ScrollWay::row_2_copied_up : ScrollWay::top_row_deleted;
}

bool VtBackend::row_known(int y) const {
  const Cell* cell = &model_[index({1, y})];
  return std::all_of(cell, cell + width_, [](Cell c) { return c.glyph.known(); });
}

void VtBackend::copy_row_2_up(std::uint8_t attribute) {
  for (int x = 1; x <= width_; ++x) {
    // On a model of one row the row that comes in is the new one.
    Cell wanted = height_ > 1 ? model_[index({x, 2})] : Cell{Glyph(' '), attribute};
    Cell& cell = model_[index({x, 1})];
    // A cell the model never held keeps what the terminal shows.
    if (!wanted.glyph.known()) continue;
    if (!cell.glyph.known() || !looks_same(cell, wanted)) draw({x, 1}, wanted, cell);
  }
}

template <typename Shown>
void VtBackend::rewrite_row(int y, Shown shown) {
  for (int x = 1; x <= std::min(width_, window_.width); ++x) {
    Cell& cell = model_[index({x, y})];
    if (!cell.glyph.known()) continue;
    const Cell there = shown(x);
    if (!there.glyph.known() || !looks_same(there, cell)) draw({x, y}, cell, cell);
  }
}

void VtBackend::rewrite_rows_below_the_first() {
  // Each row the window shows still shows what the scrolled model has in the
  // row above it.
  for (int y = 2; y <= rows_shown(); ++y)
    rewrite_row(y, [&](int x) { return model_[index({x, y - 1})]; });
}

void VtBackend::bring_in_last_row(std::uint8_t attribute) {
  // The terminal moved every row of its window, the model's and those below
  // it alike: on a window taller than the model, the row below the model's
  // last came up into it, where the model has the new blank row; on a
  // shorter one the window's last row came in blank, where the model has a
  // row the window did not show until now.
  if (window_.height > height_) {
    make_room();
    if (!repaint_owed_) encoder_.erase_row(height_, attribute);
  } else if (window_.height < height_) {
    rewrite_row(window_.height, [attribute](int) { return Cell{Glyph(' '), attribute}; });
  }
}

void VtBackend::bell() {
  begin_call();
  make_room();
  encoder_.bell();
}

void VtBackend::put_here(Glyph glyph, std::uint8_t attribute) {
  begin_call();
  make_room();
  // Only at the start, before anything is known: the terminal puts the cell
  // at its own cursor, wraps and scrolls by its own rules.
  encoder_.glyph_here(glyph, attribute);
}

void VtBackend::move_here(char control) {
  begin_call();
  make_room();
  encoder_.control_here(control);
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

void VtBackend::learn_of_changes() {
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
  repaint_owed_ = true;
}

void VtBackend::repaint() {
  // Every cell the model holds that lies on the window, row by row: the
  // cursor mostly stands where the next one goes. Cells the model never
  // held keep whatever the terminal shows there.
  repaint_owed_ = false;
  const int width = std::min(width_, window_.width);
  const int height = rows_shown();
  for (int y = 1; y <= height; ++y) {
    for (int x = 1; x <= width; ++x) {
      Cell& cell = model_[index({x, y})];
      if (cell.glyph.known()) draw({x, y}, cell, cell);
    }
  }
}

void VtBackend::flush() {
  if (encoder_.empty()) return;
  // Bytes made for a window that has just changed could land anywhere in the
  // new one: the call's end shows the model on the new window instead.
  if (!quiet() && resized()) {
    encoder_.drop();
    return forget();
  }
  // The write comes last, here and in a call's final flush, so that the
  // compiler can jump to it: a system call leaves the processor's return
  // predictor empty, and each function the write returns through costs a
  // mispredicted return.
  terminal_.write(encoder_.take());
}

}  // namespace console
