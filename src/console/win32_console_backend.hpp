// The Windows text console, written through the console API.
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

  std::optional<Start> open() override;
  Position locate_cursor() override;
  void put(Position at, Glyph glyph, std::uint8_t attribute) override;
  void scroll_up(std::uint8_t attribute) override;
  void bell() override;
  void present(Position cursor) override;

 private:
  void flush_run();

  HANDLE console_ = INVALID_HANDLE_VALUE;
  bool wide_ = false;  // a UTF-8 output code page: cells go out as UTF-16
  int width_ = 0;
  int height_ = 0;
  // Consecutive cells of one row, written with one call for the characters
  // and one for the attributes.
  Position run_start_;
  int run_length_ = 0;
  char run_chars_[512];
  WCHAR run_wide_[512];
  WORD run_attributes_[512];
};

}  // namespace console
