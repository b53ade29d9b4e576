// Keeps a VT terminal showing the screen model: it sends the cells whose look
// differs from what the terminal shows, follows the window's real size, and
// repaints after a resize or a loss; the bytes are the VT encoder's.
#pragma once

#include <cstdint>

#include "console/backend.hpp"
#include "console/vt_encoder.hpp"
#include "console/vt_terminal.hpp"

namespace console {

class VtBackend final : public Backend {
 public:
  explicit VtBackend(VtTerminal& terminal) : terminal_(terminal) {}

  std::optional<InitialState> open() override;
  void set_model(const Grid& model) override { model_ = &model; }
  void put(Position at, Glyph glyph, std::uint8_t attribute) override;
  void put_text(Position at, std::string_view text, std::uint8_t attribute) override;
  void scroll_up(std::uint8_t attribute) override;
  void bell() override;
  void put_at_terminal_cursor(Glyph glyph, std::uint8_t attribute) override;
  void control_at_terminal_cursor(char control) override;
  void present(std::optional<Position> cursor) override;

 private:
  // How a scroll of the model reaches the terminal. A row deleted from the
  // top of the screen goes into the history of many terminals (xterm's among
  // them), as a scroll does; one deleted below it is lost everywhere.
  enum class ScrollWay : std::uint8_t {
    // The model's row 2 written over row 1, only the cells that differ, and
    // row 2 deleted.
    row_2_copied_up,
    // Row 1 deleted, while row 2 holds cells the model never held, which
    // show whatever the window held before: the terminal moves them itself.
    top_row_deleted,
    // Index on the bottom row, on a terminal that cannot delete a line: its
    // top row goes into the history.
    index_at_bottom,
    // The window shows one row of the model: it is written anew.
    only_row_rewritten,
    // A window narrower than the model: each row the window shows is written
    // anew where it differs, and nothing is deleted. Such a window has had
    // its rows reflowed, the long ones split in two and the top ones pushed
    // into the history (tmux does so); it gives them back when it widens
    // again only if the split rows are still there.
    rows_rewritten,
    // The terminal shows nothing of the model now (a repaint is owed): the
    // repaint shows the scrolled model.
    none,
  };

  // Shows `wanted` at `at`, if the window has that cell.
  void draw(Position at, Cell wanted);
  // The terminal's window, which may have changed since the model measured it.
  bool on_window(Position at) const { return at.x <= window_.width && at.y <= window_.height; }
  // The model's rows that the window shows.
  int rows_shown() const { return std::min(shown_.height(), window_.height); }
  void begin_call() {
    if (call_begun_) return;
    call_begun_ = true;
    if (!nothing_changed()) check_for_changes();
  }
  // Learns whether the screen was lost or the window resized since the last
  // call, and if so shows the whole model again.
  [[gnu::cold]] void check_for_changes();
  // Takes the window's new size, if it has one.
  [[gnu::cold]] bool resized();
  // Nothing flagged by the terminal: no loss, no new size.
  bool nothing_changed() const { return changes_flag_ != nullptr && *changes_flag_ == 0; }
  // Knows nothing of the screen any more, and owes it every cell of the model.
  [[gnu::cold]] void forget();
  [[gnu::cold]] void repaint();
  ScrollWay scroll_way() const;
  // The terminal's part of a scroll, in the record of what it shows: the rows
  // below `row` move up, and the window's last row comes in blank.
  void shown_row_deleted(int row, Cell blank);
  // Writes the model's row y where the terminal shows something else, or
  // what it shows is not known.
  void rewrite_row(int y);
  // After the terminal's own part of a scroll: the window's last row of the
  // model shows the row that the scroll brought in.
  void bring_in_last_row(std::uint8_t attribute);
  // Makes sure that one step fits in the encoder's buffer, so that the bytes
  // of a step need no check of their own.
  void make_room() {
    // A call longer than the buffer goes out in more than one write.
    if (encoder_.full()) [[unlikely]]
      flush();
  }
  void flush();

  VtTerminal& terminal_;
  VtEncoder encoder_;
  const volatile std::sig_atomic_t* changes_flag_ = nullptr;
  const Grid* model_ = nullptr;
  // What the terminal shows of the model's cells, where known; nothing is
  // known of a cell the model never held, nor of one off the window.
  Grid shown_;
  Size window_;
  bool repaint_owed_ = false;
  bool call_begun_ = false;
  bool deletes_lines_ = true;
};

}  // namespace console
