// The Win32 backend against the console itself: whole seeded runs of the
// program, and after every call the console's cells and cursor read back and
// held against the screen model. Runs in a console of its own (the launcher).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "console/conio.hpp"
#include "console/screen.hpp"
#include "console/win32/console_backend.hpp"
#include "fake_runtime.hpp"
#include "rain.hpp"

namespace {

using console::Position;

HANDLE console_output() {
  return CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

// Makes the screen buffer `width` x `height`: the window may never be larger
// than the buffer, so it shrinks first.
void resize(HANDLE out, SHORT width, SHORT height) {
  SMALL_RECT tiny{0, 0, 0, 0};
  SetConsoleWindowInfo(out, TRUE, &tiny);
  SetConsoleScreenBufferSize(out, COORD{width, height});
  SMALL_RECT whole{0, 0, static_cast<SHORT>(width - 1), static_cast<SHORT>(height - 1)};
  SetConsoleWindowInfo(out, TRUE, &whole);
}

struct Shown {
  char character;
  WORD attribute;
  friend bool operator==(Shown, Shown) = default;
};

// Rows `first` to `last` of the console, read in one call: under wine each
// console call is a round trip of some 100 us to the console host.
std::vector<Shown> read_rows(HANDLE out, int width, int first, int last) {
  std::vector<CHAR_INFO> cells(static_cast<std::size_t>(width * (last - first + 1)));
  SMALL_RECT area{0, static_cast<SHORT>(first - 1), static_cast<SHORT>(width - 1),
                  static_cast<SHORT>(last - 1)};
  ReadConsoleOutputA(out, cells.data(),
                     COORD{static_cast<SHORT>(width), static_cast<SHORT>(last - first + 1)},
                     COORD{0, 0}, &area);
  std::vector<Shown> shown;
  for (const CHAR_INFO& cell : cells)
    shown.push_back({cell.Char.AsciiChar, cell.Attributes});
  return shown;
}

// Passes every event on to the real backend; after each call, while told to,
// reads back the rows it touched and the cursor.
class ReadBack final : public console::Backend {
 public:
  ReadBack(console::Backend& backend, HANDLE out) : backend_(backend), out_(out) {}
  void watch(const console::Screen* model) { model_ = model; }
  void check_every_call(bool on) { every_call_ = on; }
  const std::string& failure() const { return failure_; }

  std::optional<console::InitialState> open() override {
    std::optional<console::InitialState> start = backend_.open();
    if (start) {
      width_ = start->width;
      height_ = start->height;
      before_ = read_rows(out_, width_, 1, height_);
    }
    return start;
  }
  void set_model(const console::Grid& model) override { backend_.set_model(model); }
  void put(Position at, console::Glyph glyph, std::uint8_t attribute) override {
    first_row_ = std::min(first_row_, at.y);
    last_row_ = std::max(last_row_, at.y);
    backend_.put(at, glyph, attribute);
  }
  void scroll_up(std::uint8_t attribute) override {
    backend_.scroll_up(attribute);
    std::copy(before_.begin() + width_, before_.end(), before_.begin());
    std::fill(before_.end() - width_, before_.end(), Shown{' ', attribute});
    first_row_ = 1;
    last_row_ = height_;
  }
  void bell() override { backend_.bell(); }
  void present(std::optional<Position> cursor) override {
    backend_.present(cursor);
    ++calls_;
    if (model_ != nullptr && every_call_ && failure_.empty()) {
      if (first_row_ <= last_row_) check_rows(first_row_, last_row_);
      CONSOLE_SCREEN_BUFFER_INFO info{};
      GetConsoleScreenBufferInfo(out_, &info);
      if (!cursor || info.dwCursorPosition.X + 1 != cursor->x ||
          info.dwCursorPosition.Y + 1 != cursor->y) {
        fail("cursor at " + std::to_string(info.dwCursorPosition.X + 1) + "," +
             std::to_string(info.dwCursorPosition.Y + 1));
      }
    }
    first_row_ = height_ + 1;
    last_row_ = 0;
  }
  void check_all() {
    if (failure_.empty()) check_rows(1, height_);
  }

 private:
  void check_rows(int first, int last) {
    std::vector<Shown> shown = read_rows(out_, width_, first, last);
    for (int y = first; y <= last && failure_.empty(); ++y) {
      for (int x = 1; x <= width_; ++x) {
        const console::Cell& wanted = model_->cell({x, y});
        Shown expected = before_[static_cast<std::size_t>((y - 1) * width_ + (x - 1))];
        if (wanted.glyph.known()) {
          expected = {static_cast<char>(wanted.glyph.packed() & 0xFF), wanted.attribute};
        }
        Shown got = shown[static_cast<std::size_t>((y - first) * width_ + (x - 1))];
        got.attribute &= 0xFF;
        if (got != expected) {
          fail("cell " + std::to_string(x) + "," + std::to_string(y) + " shows '" + got.character +
               "' in " + std::to_string(got.attribute) + ", expected '" + expected.character +
               "' in " + std::to_string(expected.attribute));
          return;
        }
      }
    }
  }
  void fail(const std::string& message) {
    if (failure_.empty()) failure_ = "call " + std::to_string(calls_) + ": " + message;
  }

  console::Backend& backend_;
  HANDLE out_;
  const console::Screen* model_ = nullptr;
  bool every_call_ = true;
  int width_ = 0;
  int height_ = 0;
  int first_row_ = 1 << 20;
  int last_row_ = 0;
  std::vector<Shown> before_;
  std::string failure_;
  long long calls_ = 0;
};

struct Replay {
  const char* name;
  SHORT width;
  SHORT height;
  bool held_text_before;
  std::uint32_t seed;
};

// Under wine a run of all 10000 frames would take some ten minutes: every call
// is checked in the first frames, then every cell after each frame, up to the
// first reveal phase and into it.
constexpr int kFramesCheckedAfterEveryCall = 30;
constexpr int kFramesPlayed = 120;

void PrintTo(const Replay& replay, std::ostream* out) {
  *out << replay.name;
}

class Win32Replay : public testing::TestWithParam<Replay> {};

TEST_P(Win32Replay, ConsoleShowsTheModelAfterEveryCall) {
  const Replay& replay = GetParam();
  HANDLE out = console_output();
  ASSERT_NE(out, INVALID_HANDLE_VALUE) << "no console: run this through the launcher";
  resize(out, replay.width, replay.height);
  SetConsoleTextAttribute(out, 0x07);
  DWORD written = 0;
  FillConsoleOutputCharacterA(out, ' ', static_cast<DWORD>(replay.width * replay.height),
                              COORD{0, 0}, &written);
  FillConsoleOutputAttribute(out, 0x07, static_cast<DWORD>(replay.width * replay.height),
                             COORD{0, 0}, &written);
  if (replay.held_text_before) {
    for (SHORT y = 0; y < replay.height; ++y) {
      std::string line = "C:\\> earlier output on line " + std::to_string(y + 1);
      line.resize(std::min<std::size_t>(line.size(), static_cast<std::size_t>(replay.width)));
      WriteConsoleOutputCharacterA(out, line.data(), static_cast<DWORD>(line.size()), COORD{0, y},
                                   &written);
    }
  }
  SetConsoleCursorPosition(out, COORD{2, static_cast<SHORT>(replay.height / 3)});

  console::Win32ConsoleBackend backend;
  ReadBack checker(backend, out);
  checker.watch(console::attach(checker));
  fake_runtime::reset();
  fake_runtime::set_clock(static_cast<std::time_t>(replay.seed));
  struct Enough {};
  fake_runtime::on_pause([&](unsigned) {
    checker.check_all();
    if (fake_runtime::pauses() == kFramesCheckedAfterEveryCall) checker.check_every_call(false);
    if (fake_runtime::pauses() == kFramesPlayed) throw Enough{};
  });
  EXPECT_THROW(rain(), Enough);
  fake_runtime::reset();
  console::detach();
  CloseHandle(out);
  EXPECT_EQ(checker.failure(), "");
}

const Replay kReplays[] = {
    {"Console80x25", 80, 25, false, 1},
    {"Console72x25RowClearWrapsOverTheCaption", 72, 25, false, 2},
    {"Console40x12CaptionAtTheCursorAndScrolling", 40, 12, false, 3},
    {"Console80x25OverEarlierText", 80, 25, true, 4},
};

INSTANTIATE_TEST_SUITE_P(Program, Win32Replay, testing::ValuesIn(kReplays),
                         [](const testing::TestParamInfo<Replay>& info) {
                           return info.param.name;
                         });

}  // namespace
