// The console layer over random calls, random screens and difficult terminals:
// whatever happens, the emulator shows what the model holds.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>

#include "console/conio.hpp"
#include "console/posix/monotonic_clock.hpp"
#include "console/posix/write_fully.hpp"
#include "console/screen.hpp"
#include "fake_runtime.hpp"
#include "rain.hpp"
#include "test_platform.hpp"
#include "vterm_terminal.hpp"

namespace {

int rounds() {
  // RAIN_PROPERTY_ROUNDS=5000 for a longer run on demand.
  const char* wanted = std::getenv("RAIN_PROPERTY_ROUNDS");
  return wanted != nullptr ? std::atoi(wanted) : 60;
}

// Text with digits, letters, multi-byte characters (some split across calls),
// broken sequences and every kind of control byte; the moves come last.
const char* const kPieces[] = {
    "0",        "7",    "a",  "Z",    " ",        "   ",  "\xD0\x96", "\xC3\xA9", "\xE2\x82\xAC",
    "\xD1\x91", "\x1b", "\t", "\x7f", "\xC2\x9B", "\xD0", "\x96",     "\x80",     "[2J",
    "\a",       "\b",   "\n", "\r"};
constexpr int kControlPieces = 3;

TEST(ConsoleProperty, EmulatorEqualsTheModelAfterEveryCall) {
  for (int round = 1; round <= rounds(); ++round) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(round));
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Half the screens small, where wrapping and scrolling happen all the time.
    // libvterm 0.1.4 scrolls a screen of one column wrongly, so the emulator
    // is trusted from two columns on; one column is run below without it.
    int width = round % 2 == 0 ? 2 + below(11) : 2 + below(299);
    int height = round % 2 == 0 ? 1 + below(6) : 1 + below(100);
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(width) + " x " +
                 std::to_string(height));

    VtermTerminal terminal(width, height);
    if (below(2) == 0) {
      for (int y = 1; y <= height; ++y) {
        terminal.feed("\x1b[" + std::to_string(y) + "Hearlier text " + std::to_string(y * 7919));
      }
    }
    terminal.feed("\x1b[" + std::to_string(1 + below(height)) + ";" +
                  std::to_string(1 + below(width)) + "H");
    CheckingBackend checker(terminal);
    const console::Screen* model = console::attach(checker);
    checker.watch(model);

    for (int call = 0; call < 300 && checker.failure().empty(); ++call) {
      // Until a valid gotoxy the terminal's own cursor takes the text. After
      // its last column a terminal wraps only when the next character comes,
      // so a control byte there would go from the last column, not from the
      // next row: the program writes none, and none is written here.
      const std::size_t pieces =
          model->cursor() ? std::size(kPieces) : std::size(kPieces) - kControlPieces;
      switch (below(3)) {
        case 0:
          textcolor(below(256));
          break;
        case 1:
          gotoxy(below(width + 3) - 1, below(height + 3) - 1);
          break;
        default: {
          std::string text;
          for (int n = 1 + below(width < 20 ? 6 : 40); n > 0; --n)
            text += kPieces[below(static_cast<int>(pieces))];
          cprintf("%s", text.c_str());
        }
      }
      if (call % 50 == 0) checker.check_all();
    }
    checker.check_all();
    console::detach();
    ASSERT_EQ(checker.failure(), "");
  }
}

// A screen of one column, or of one cell: every character wraps, most scroll.
// Under the sanitizers this shows that nothing reads or writes outside a table.
TEST(ConsoleProperty, TheWholeProgramRunsOnTheSmallestScreens) {
  use_test_locale();
  for (auto [width, height] :
       {std::pair{1, 1}, std::pair{1, 7}, std::pair{3, 1}, std::pair{2, 2}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    VtermTerminal emulator(width, height);
    CheckingBackend checker(emulator);
    console::Screen* model = console::attach(checker);
    ASSERT_NE(model, nullptr);
    if (width > 1) checker.watch(model);  // see above: one column is beyond libvterm
    fake_runtime::reset();
    fake_runtime::set_clock(11);
    // Where every character scrolls, 400 frames hold rain, reveal and rain again.
    struct Enough {};
    fake_runtime::on_pause([](unsigned) {
      if (fake_runtime::pauses() == 400) throw Enough{};
    });
    EXPECT_THROW(rain(), Enough);
    fake_runtime::reset();
    console::detach();
    EXPECT_EQ(checker.failure(), "");
  }
}

// A terminal that takes one byte per write and now and then is interrupted
// or has no room, behind the real write loop.
class DifficultTerminal final : public console::VtTerminal {
 public:
  explicit DifficultTerminal(VtermTerminal& emulator) : emulator_(emulator) { current = this; }
  std::optional<console::InitialState> measure() override { return emulator_.measure(); }
  bool take_screen_lost() override { return emulator_.take_screen_lost(); }
  void write(std::string_view bytes) override {
    console::write_fully(
        -1, bytes,
        {&DifficultTerminal::write_one, &DifficultTerminal::room, &console::monotonic_ms});
  }

  static inline DifficultTerminal* current = nullptr;
  long long refusals = 0;

 private:
  static ssize_t write_one(int, const void* data, size_t size) {
    if (size == 0) return 0;
    long long n = ++current->attempts_;
    if (n % 7 == 0 || n % 11 == 0) {
      ++current->refusals;
      errno = n % 7 == 0 ? EINTR : EAGAIN;
      return -1;
    }
    current->emulator_.feed({static_cast<const char*>(data), 1});
    return 1;
  }
  static int room(pollfd*, nfds_t, int) { return 1; }

  VtermTerminal& emulator_;
  long long attempts_ = 0;
};

TEST(DifficultTerminal, ShortWritesInterruptionsAndNoRoomLoseNothing) {
  use_test_locale();
  auto play = [](VtermTerminal& emulator, console::VtTerminal& path) {
    CheckingBackend checker(emulator, path);
    checker.watch(console::attach(checker));
    fake_runtime::reset();
    fake_runtime::set_clock(77);
    fake_runtime::on_pause([&](unsigned) { checker.check_all(); });
    rain();
    fake_runtime::reset();
    console::detach();
    EXPECT_EQ(checker.failure(), "");
  };
  VtermTerminal normal(80, 25);
  play(normal, normal);
  VtermTerminal difficult(80, 25);
  DifficultTerminal path(difficult);
  play(difficult, path);

  EXPECT_GT(path.refusals, 100000);
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      VTermScreenCell a = normal.cell({x, y});
      VTermScreenCell b = difficult.cell({x, y});
      ASSERT_EQ(a.chars[0], b.chars[0]) << x << "," << y;
      ASSERT_TRUE(vterm_color_is_equal(&a.fg, &b.fg)) << x << "," << y;
    }
  }
  EXPECT_EQ(normal.cursor(), difficult.cursor());
}

}  // namespace
