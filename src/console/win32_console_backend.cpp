/*
 * Draws on the console's screen buffer with no copy of its contents: each cell given to put is
 * queued, changed or not. Neighbours on a row gather in three parallel arrays, which flush_run
 * writes as characters and then as attributes. open comes first, as it supplies the handle, the
 * size and the choice between wide and single-byte output. Scrolling, the bell and present flush
 * the queue before they act.
 */
#include "console/win32_console_backend.hpp"

namespace console {
namespace {

// The code point of one UTF-8 glyph; the console shows only the first 65536.
WCHAR utf16(Glyph glyph) {
  char bytes[4] = {};
  int n = glyph.bytes(bytes);
  // Through unsigned char, because a signed char would spread its top bit over the whole value.
  auto byte = [&](int i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
  unsigned code = byte(0);
  // The lead byte's low bits come first, then six from each following byte: D0 96 gives (0x10 <<
  // 6) | 0x16 = 0x416. A single byte is its own code, and a four-byte glyph becomes U+FFFD, as it
  // would not fit one WCHAR.
  if (n == 2) code = ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
  if (n == 3) code = ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
  if (n == 4) code = 0xFFFD;
  return static_cast<WCHAR>(code);
}

COORD coord(Position at) { return {static_cast<SHORT>(at.x - 1), static_cast<SHORT>(at.y - 1)}; }

}  // namespace

Win32ConsoleBackend::~Win32ConsoleBackend() {
  if (console_ != INVALID_HANDLE_VALUE) CloseHandle(console_);
}

std::optional<Start> Win32ConsoleBackend::open() {
  // The console itself, never standard output: redirecting that changes nothing.
  console_ = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (console_ == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console_, &info)) {
    return std::nullopt;
  }
  // The window is the whole screen buffer, not only the part in view.
  Start start;
  width_ = start.width = info.dwSize.X;
  height_ = start.height = info.dwSize.Y;
  // The low byte holds both colours; the flags above it are dropped.
  start.attribute = static_cast<std::uint8_t>(info.wAttributes & 0xFF);
  start.cursor = Position{info.dwCursorPosition.X + 1, info.dwCursorPosition.Y + 1};
  wide_ = GetConsoleOutputCP() == CP_UTF8;
  start.charset = wide_ ? Charset::utf8 : Charset::single_byte;
  return start;
}

// Asks the console afresh on each call and falls back to the top left corner when it gives no
// answer.
Position Win32ConsoleBackend::locate_cursor() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(console_, &info)) return {1, 1};
  return {info.dwCursorPosition.X + 1, info.dwCursorPosition.Y + 1};
}

void Win32ConsoleBackend::put(Position at, Glyph glyph, std::uint8_t attribute) {
  // sizeof serves as the cell count, 512, because run_chars_ has one-byte elements; the other two
  // arrays must stay as long.
  bool continues = run_length_ > 0 && at.y == run_start_.y && at.x == run_start_.x + run_length_ &&
                   run_length_ < static_cast<int>(sizeof run_chars_);
  if (!continues) {
    flush_run();
    run_start_ = at;
  }
  char bytes[4] = {};
  glyph.bytes(bytes);
  // Both forms are stored, and flush_run sends the one that wide_ selects; the first byte is
  // enough for a single-byte code page.
  run_chars_[run_length_] = bytes[0];
  run_wide_[run_length_] = utf16(glyph);
  run_attributes_[run_length_] = attribute;
  ++run_length_;
}

void Win32ConsoleBackend::scroll_up(std::uint8_t attribute) {
  // Cells still queued must move up with the rest, so they go out before the scroll.
  flush_run();
  // Inclusive and counted from 0: at 80 by 25 this is columns 0 to 79 of rows 1 to 24, moved to
  // row 0. The blank fills the row left free at the bottom.
  SMALL_RECT below_top{0, 1, static_cast<SHORT>(width_ - 1), static_cast<SHORT>(height_ - 1)};
  CHAR_INFO blank{};
  blank.Char.AsciiChar = ' ';
  blank.Attributes = attribute;
  ScrollConsoleScreenBufferA(console_, &below_top, nullptr, COORD{0, 0}, &blank);
}

void Win32ConsoleBackend::bell() {
  flush_run();
  Beep(3000, 100);
}

void Win32ConsoleBackend::present(Position cursor) {
  flush_run();
  SetConsoleCursorPosition(console_, coord(cursor));
}

void Win32ConsoleBackend::flush_run() {
  if (run_length_ == 0) return;
  DWORD written = 0;
  auto length = static_cast<DWORD>(run_length_);
  if (wide_) {
    WriteConsoleOutputCharacterW(console_, run_wide_, length, coord(run_start_), &written);
  } else {
    WriteConsoleOutputCharacterA(console_, run_chars_, length, coord(run_start_), &written);
  }
  // The same start and length as the characters, so that each colour falls on its own cell.
  WriteConsoleOutputAttribute(console_, run_attributes_, length, coord(run_start_), &written);
  run_length_ = 0;
}

}  // namespace console
