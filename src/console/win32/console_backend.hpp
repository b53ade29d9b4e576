// Keeps the Windows text console showing the screen model through the
// console API, writing only the cells that differ, a run of neighbours in one call.
#pragma once

#include <windows.h>

#include <optional>

#include "console/backend.hpp"

namespace console {

class Win32ConsoleBackend final : public Backend {
 public:
  Win32ConsoleBackend() = default;
  ~Win32ConsoleBackend() override;
  Win32ConsoleBackend(const Win32ConsoleBackend&) = delete;
  Win32ConsoleBackend& operator=(const Win32ConsoleBackend&) = delete;

  std::optional<InitialState> open() override;
  void set_model(const Grid&) override {}
  void put(Position at, Glyph glyph, std::uint8_t attribute) override;
  void scroll_up(std::uint8_t attribute) override;
  void bell() override;
  void present(std::optional<Position> cursor) override;

 private:
  void flush_run();

  HANDLE console_ = INVALID_HANDLE_VALUE;
  bool wide_ = false;  // cells go out as UTF-16, their glyphs as UTF-8 from cprintf
  Grid shown_;         // what the console shows; unknown where it is not known
  Position cursor_;
  // Changed cells side by side on one row, written with one call.
  Position run_start_;
  int run_length_ = 0;
  CHAR_INFO run_[256];
};

}  // namespace console
