#include "console/win32/console_backend.hpp"

#include <algorithm>
#include <iterator>

#include "runtime/win32/console_code_page.hpp"

namespace console {
namespace {

// The console holds UTF-16 units: one per cell, so the first 65536 code points.
WCHAR utf16(Glyph glyph) {
  std::uint32_t code = glyph.code_point();
  // A code point above 0xFFFF would take two UTF-16 units, so U+FFFD, the replacement character,
  // takes its one cell.
  return static_cast<WCHAR>(code <= 0xFFFF ? code : 0xFFFD);
}

// Positions count from 1 and the console from 0: {1, 1} becomes {0, 0}.
COORD coord(Position at) {
  return {static_cast<SHORT>(at.x - 1), static_cast<SHORT>(at.y - 1)};
}

}  // namespace

Win32ConsoleBackend::~Win32ConsoleBackend() {
  if (console_ != INVALID_HANDLE_VALUE) CloseHandle(console_);
}

std::optional<InitialState> Win32ConsoleBackend::open() {
  // The console itself, never standard output: redirecting that changes nothing.
  console_ = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (console_ == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console_, &info)) {
    return std::nullopt;
  }
  // The window is the whole screen buffer, not only the part in view.
  InitialState start;
  start.width = info.dwSize.X;
  start.height = info.dwSize.Y;
  start.attribute = static_cast<std::uint8_t>(info.wAttributes & 0xFF);
  cursor_ = Position{info.dwCursorPosition.X + 1, info.dwCursorPosition.Y + 1};
  start.cursor = cursor_;
  // UTF-8 where the console takes it, or draws what its code page lacks:
  // cells then go out as UTF-16, which is drawn whatever the code page.
  wide_ = runtime::console_text_code_page() == CP_UTF8;
  start.charset = wide_ ? Charset::utf8 : Charset::single_byte;
  shown_ = Grid({start.width, start.height});
  return start;
}

void Win32ConsoleBackend::put(Position at, Glyph glyph, std::uint8_t attribute) {
  // The console keeps a blank's foreground too, so cells match only exactly.
  Cell& shown = shown_[at];
  Cell wanted{glyph, attribute};
  if (shown == wanted) return;
  shown = wanted;

  bool continues = run_length_ > 0 && at.y == run_start_.y && at.x == run_start_.x + run_length_ &&
                   run_length_ < static_cast<int>(std::size(run_));
  if (!continues) {
    flush_run();
    run_start_ = at;
  }
  CHAR_INFO& cell = run_[run_length_++];
  if (wide_) {
    cell.Char.UnicodeChar = utf16(glyph);
  } else {
    cell.Char.AsciiChar = static_cast<CHAR>(glyph.packed() & 0xFF);
  }
  cell.Attributes = attribute;
}

void Win32ConsoleBackend::scroll_up(std::uint8_t attribute) {
  flush_run();
  SMALL_RECT below_top{0, 1, static_cast<SHORT>(shown_.width() - 1),
                       static_cast<SHORT>(shown_.height() - 1)};
  CHAR_INFO blank{};
  blank.Char.AsciiChar = ' ';
  blank.Attributes = attribute;
  ScrollConsoleScreenBufferA(console_, &below_top, nullptr, COORD{0, 0}, &blank);
  shown_.scroll_up({Glyph(' '), attribute});
}

void Win32ConsoleBackend::bell() {
  flush_run();
  Beep(3000, 100);
}

void Win32ConsoleBackend::present(std::optional<Position> cursor) {
  // The console always says where its cursor is, so the model always knows.
  flush_run();
  if (!cursor || *cursor == cursor_) return;
  SetConsoleCursorPosition(console_, coord(*cursor));
  cursor_ = *cursor;
}

void Win32ConsoleBackend::flush_run() {
  if (run_length_ == 0) return;
  COORD size{static_cast<SHORT>(run_length_), 1};
  // Both edges are inclusive and count from 0: 3 cells from x = 10 cover columns 9 to 11.
  SMALL_RECT area{static_cast<SHORT>(run_start_.x - 1), static_cast<SHORT>(run_start_.y - 1),
                  static_cast<SHORT>(run_start_.x - 2 + run_length_),
                  static_cast<SHORT>(run_start_.y - 1)};
  if (wide_) {
    WriteConsoleOutputW(console_, run_, size, COORD{0, 0}, &area);
  } else {
    WriteConsoleOutputA(console_, run_, size, COORD{0, 0}, &area);
  }
  run_length_ = 0;
}

}  // namespace console
