// A real terminal emulator (libvterm) behind the VT backend, and a check that
// what it shows is what the screen model holds.
#pragma once

#include <vterm.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/screen.hpp"
#include "console/vt_backend.hpp"
#include "console/vt_terminal.hpp"

class VtermTerminal final : public console::VtTerminal {
 public:
  VtermTerminal(int width, int height);
  ~VtermTerminal() override;
  VtermTerminal(const VtermTerminal&) = delete;
  VtermTerminal& operator=(const VtermTerminal&) = delete;

  // Shows text the way another program would have, before the console layer
  // opens: straight into the emulator.
  void feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  std::optional<console::InitialState> measure() override;
  bool deletes_lines() const override { return deletes_lines_; }
  bool passes_carriage_return() const override { return !carriage_return_is_line_feed_; }
  void write(std::string_view bytes) override;
  bool take_screen_lost() override;
  std::optional<console::Size> take_new_size() override;

  void lose_screen() { lost_ = true; }
  // A terminal of the vt100's kind, which cannot delete a line.
  void set_deletes_lines(bool deletes) { deletes_lines_ = deletes; }
  // The terminal driver turns every carriage return into a line feed (`stty ocrnl`).
  void set_carriage_return_is_line_feed(bool is) { carriage_return_is_line_feed_ = is; }
  // The attribute the console layer takes at start: its background is kept.
  void set_start_attribute(std::uint8_t attribute) { start_attribute_ = attribute; }
  // The window made another size, as a user would; the backend learns it at
  // its next call, or after `unnoticed_writes` more writes, as when the news of
  // a resize comes late.
  void resize(int width, int height, int unnoticed_writes = 0);
  // The window made another size within the next call: after the backend's
  // first look at the size and before its write, as a user's resize can come.
  void resize_within_next_call(int width, int height);
  // A resize of which the backend has not heard yet.
  bool news_pending() const { return new_size_.has_value(); }
  // Lines that the bytes written pushed off the top into the history.
  int lines_scrolled_off() const { return lines_scrolled_off_; }
  std::uint32_t char_at(console::Position at) const;  // 0 for an empty cell
  VTermScreenCell cell(console::Position at) const;
  console::Position cursor() const;

  int width() const { return width_; }
  int height() const { return height_; }
  long long bytes = 0;
  long long writes = 0;
  // Writes that hold a private mode (CSI ?): a kill between two of its bytes
  // would leave the mode set, and nothing puts it back.
  long long writes_with_a_mode = 0;
  std::string last_write;

 private:
  int width_;
  int height_;
  VTerm* vt_;
  VTermScreen* screen_;
  bool lost_ = false;
  bool deletes_lines_ = true;
  bool carriage_return_is_line_feed_ = false;
  std::uint8_t start_attribute_ = 0x07;
  std::optional<console::Size> new_size_;
  std::optional<console::Size> resize_within_call_;
  long long new_size_from_write_ = 0;
  bool writing_ = false;
  int lines_scrolled_off_ = 0;
};

// Sits between the screen model and the VT backend, and after every call checks
// that the emulator shows the cells that call touched, and the cursor, as the
// model has them; check_all() compares every cell. Where the model knows no
// cell, the emulator must show what it showed before the run, and what the
// rules put there while the model did not know its cursor: a reference model
// that starts from the emulator's cursor, as the rules would, says what.
class CheckingBackend final : public console::Backend {
 public:
  explicit CheckingBackend(VtermTerminal& terminal) : CheckingBackend(terminal, terminal) {}
  // The backend writes to `path`, which must end in `terminal`.
  CheckingBackend(VtermTerminal& terminal, console::VtTerminal& path)
      : terminal_(terminal), backend_(path) {}

  // The model to hold the emulator against, once attach() has made it.
  void watch(const console::Screen* model) {
    model_ = model;
    visible_only_ = false;
  }
  // While the window has another size than the model's: each cell a call
  // touched that lies on the window, once the backend has heard of its size.
  void watch_visible(const console::Screen* model) {
    model_ = model;
    visible_only_ = true;
  }
  void check_all();
  // The first difference found, or empty.
  const std::string& failure() const { return failure_; }
  long long calls() const { return calls_; }

  std::optional<console::InitialState> open() override;
  void set_model(const console::Grid& model) override { backend_.set_model(model); }
  void put(console::Position at, console::Glyph glyph, std::uint8_t attribute) override;
  void put_text(console::Position at, std::string_view text, std::uint8_t attribute) override;
  void scroll_up(std::uint8_t attribute) override;
  void bell() override { backend_.bell(); }
  void put_at_terminal_cursor(console::Glyph glyph, std::uint8_t attribute) override;
  void control_at_terminal_cursor(char control) override;
  void present(std::optional<console::Position> cursor) override;

 private:
  // What a cell the model does not know must show: its character, and its
  // colours unless they are the emulator's own from before the run.
  struct Expected {
    std::uint32_t ch = 0;  // 0 for an empty cell
    std::optional<std::uint8_t> attribute;
  };
  // Takes the reference model's cells and scrolls into `expected_`.
  class Reference final : public console::Backend {
   public:
    explicit Reference(CheckingBackend& checker) : checker_(checker) {}
    std::optional<console::InitialState> open() override { return std::nullopt; }
    void set_model(const console::Grid&) override {}
    void put(console::Position at, console::Glyph glyph, std::uint8_t attribute) override;
    // A terminal wraps after the last column only when the next character
    // comes: so does the scroll that the wrap makes on the bottom row.
    void scroll_up(std::uint8_t) override { checker_.scroll_owed_ = true; }
    void bell() override {}
    void present(std::optional<console::Position>) override {}

   private:
    CheckingBackend& checker_;
  };

  void scroll_expected(std::uint8_t attribute);
  // The new row takes the background of the pen that the next character brings.
  void pay_scroll_owed(std::uint8_t attribute);
  void touch_all();
  void check_cell(console::Position at);
  void check_colours(console::Position at, const VTermScreenCell& shown, std::uint8_t attribute,
                     bool blank);
  void fail(std::string message);

  VtermTerminal& terminal_;
  console::VtBackend backend_;
  const console::Screen* model_ = nullptr;
  bool visible_only_ = false;
  // What the emulator showed before the run, and the cells put where its own
  // cursor stood, moved up as the screen scrolls.
  std::vector<Expected> expected_;
  Reference reference_backend_{*this};
  std::optional<console::Screen> reference_;
  bool scroll_owed_ = false;
  std::vector<console::Position> touched_;
  std::string failure_;
  long long calls_ = 0;
};
