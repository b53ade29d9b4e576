// The process's controlling terminal, /dev/tty, as a VT terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/vt_terminal.hpp"

namespace console {

class TtyTerminal final : public VtTerminal {
 public:
  TtyTerminal() = default;
  ~TtyTerminal() override;
  TtyTerminal(const TtyTerminal&) = delete;
  TtyTerminal& operator=(const TtyTerminal&) = delete;

  std::optional<InitialState> measure() override;
  bool bright_is_bold() const override { return bright_is_bold_; }
  bool deletes_lines() const override { return deletes_lines_; }
  bool passes_carriage_return() const override { return passes_carriage_return_; }
  void write(std::string_view bytes) override;
  bool take_screen_lost() override;
  std::optional<Size> take_new_size() override;
  const volatile std::sig_atomic_t* changes_flag() override;

 private:
  // The window's size once it has held for kSettleMs, looked at every kLookMs.
  Size settled(Size size) const;
  static constexpr std::int64_t kSettleMs = 500;
  static constexpr std::int64_t kLookMs = 50;

  int fd_ = -1;
  bool bright_is_bold_ = false;
  bool deletes_lines_ = true;
  bool passes_carriage_return_ = true;
  Size size_;  // the last the backend was told of
  bool lost_ = false;
  bool size_unknown_ = false;
  bool look_due_ = false;
  std::int64_t last_look_ms_ = 0;
  unsigned writes_ = 0;
};

}  // namespace console
