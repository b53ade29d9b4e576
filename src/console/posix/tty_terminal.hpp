// The process's controlling terminal, /dev/tty, as a VT terminal.
#pragma once

#include <optional>
#include <string_view>

#include "console/cursor_report.hpp"
#include "console/vt_terminal.hpp"

namespace console {

class TtyTerminal final : public VtTerminal {
 public:
  TtyTerminal() = default;
  ~TtyTerminal() override;
  TtyTerminal(const TtyTerminal&) = delete;
  TtyTerminal& operator=(const TtyTerminal&) = delete;

  std::optional<Start> measure() override;
  void write(std::string_view bytes) override;
  std::optional<Position> report_cursor() override;
  bool take_screen_lost() override;
  std::optional<Size> take_new_size() override;

 private:
  // Reads what the terminal has sent, for `wait_ms` at most or until an answer
  // to the cursor request has come, and hands every other byte back to the
  // terminal's input, where the shell will read it.
  std::optional<Position> collect_answer(int wait_ms);

  int fd_ = -1;
  bool lost_ = false;
  bool size_unknown_ = false;
  bool answer_due_ = false;  // a cursor request whose answer has not come yet
  long last_look_ms_ = 0;
  CursorReportScanner scanner_;
};

}  // namespace console
