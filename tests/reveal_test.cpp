// Reveal mode: the picture of 2003, the switches between the modes, and what
// a user sees at the end of a reveal phase.
#include "reveal.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "console/conio.hpp"
#include "console/screen.hpp"
#include "fake_runtime.hpp"
#include "picture_2003.hpp"
#include "rain.hpp"
#include "recording_backend.hpp"
#include "runtime/generator.hpp"
#include "test_platform.hpp"

namespace {

using console::Position;

TEST(RevealMask, HoldsThePictureOf2003RowByRow) {
  int total = 0;
  for (int r = 0; r < 24; ++r) {
    const PictureRow* expected = nullptr;
    for (const PictureRow& row : picture_2003()) {
      if (row.row == r) expected = &row;
    }
    int cells = 0;
    for (int c = 0; c < 70; ++c) {
      EXPECT_EQ(RevealMask[r][c], on_picture_2003(r, c) ? 1 : 0) << "row " << r << ", column " << c;
      cells += RevealMask[r][c];
    }
    EXPECT_EQ(cells, expected != nullptr ? expected->cells : 0) << "row " << r;
    total += cells;
  }
  EXPECT_EQ(total, 231);
}

TEST(RevealMask, LookupOutsideTheTableFindsNothing) {
  EXPECT_TRUE(mask_is_set(5, 16));
  for (auto [r, c] : {std::pair{24, 16}, {-1, 16}, {5, -1}, {5, 70}, {25, 30}, {6, 0}}) {
    EXPECT_FALSE(mask_is_set(r, c)) << r << "," << c;
  }
}

// One reveal-mode step on an 80 x 25 screen in memory.
TEST(RevealStep, DrawsOnlyOverThePictureAndCountsEveryStep) {
  struct Case {
    const char* name;
    int c, r;
    std::int32_t counter_before, counter_after;
    bool draws;
  };
  const Case cases[] = {
      {"over a set cell", 16, 5, 3500, 3501, true},
      {"over a set cell whose upper neighbour is 0", 15, 6, 4000, 4001, true},
      {"over an unset cell", 20, 4, 3500, 3501, false},
      {"on row 24, which has no cells", 20, 24, 3600, 3601, false},
      {"in column 0", 0, 10, 3600, 3601, false},
      {"the last step of a cycle", 16, 5, 15999, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingBackend backend({80, 25, 0x07, use_test_locale(), Position{1, 1}});
    console::attach(backend);
    runtime::srand(7);
    std::int32_t counter = c.counter_before;
    reveal_mode_step(c.c, c.r, counter);
    int next_draw = runtime::rand();
    console::detach();

    EXPECT_EQ(counter, c.counter_after);
    runtime::srand(7);
    if (!c.draws) {
      EXPECT_TRUE(backend.puts.empty());
      EXPECT_EQ(next_draw, runtime::rand()) << "a step that draws nothing takes no random number";
      continue;
    }
    int head = runtime::rand() % 9;
    int tail = runtime::rand() % 9;
    ASSERT_EQ(backend.puts.size(), 2U) << "head and tail, and no blank";
    EXPECT_EQ(backend.puts[0].at, (Position{c.c, c.r}));
    EXPECT_EQ(backend.puts[0].glyph, console::Glyph(static_cast<char>('0' + head)));
    EXPECT_EQ(backend.puts[0].attribute, 0x0A);
    EXPECT_EQ(backend.puts[1].at, (Position{c.c, c.r - 1}));
    EXPECT_EQ(backend.puts[1].glyph, console::Glyph(static_cast<char>('0' + tail)));
    EXPECT_EQ(backend.puts[1].attribute, 0x02);
  }
}

// The rows of the live drops of frame n in sweep order: slot k is filled in
// frame (k + 1) / 2 and every 25 frames after, and falls a row per frame.
std::vector<int> live_rows(int frame) {
  std::vector<int> rows;
  for (int slot = 1; slot <= 50; ++slot) {
    int filled = (slot + 1) / 2;
    if (filled > frame) continue;
    filled += (frame - filled) / 25 * 25;
    int row = frame - filled + 2;
    if (row <= 24) rows.push_back(row);
  }
  return rows;
}

struct WholeRun {
  std::vector<std::vector<int>> rain_rows;  // per frame, the rows of its rain-mode draws
  double share_on_picture_frame_358 = 0;
};

const WholeRun& whole_run() {
  static const WholeRun result = [] {
    use_test_locale();
    WholeRun r;
    RecordingBackend backend({80, 25, 0x07, use_test_locale(), Position{1, 1}});
    console::Screen* screen = console::attach(backend);
    fake_runtime::reset();
    fake_runtime::set_clock(2003);
    fake_runtime::on_pause([&](unsigned) {
      // A rain-mode draw is the only call of 73 cells, and the call before it
      // is its blank, one row above the drop's head.
      std::vector<int> rows;
      std::size_t begin = 0;
      std::size_t previous_begin = 0;
      for (std::size_t end : backend.call_ends) {
        if (end - begin == 73) rows.push_back(backend.puts[previous_begin].at.y + 1);
        previous_begin = begin;
        begin = end;
      }
      r.rain_rows.push_back(rows);
      backend.clear();

      if (r.rain_rows.size() == 358) {
        int digits = 0;
        int on_picture = 0;
        for (int y = 1; y <= 23; ++y) {
          for (int x = 1; x <= 80; ++x) {
            std::uint32_t g = screen->cell({x, y}).glyph.packed();
            if (g < '0' || g > '9') continue;
            ++digits;
            if (mask_is_set(y, x) || mask_is_set(y + 1, x)) ++on_picture;
          }
        }
        r.share_on_picture_frame_358 = static_cast<double>(on_picture) / digits;
      }
    });
    rain();
    fake_runtime::reset();
    console::detach();
    return r;
  }();
  return result;
}

TEST(RevealRun, SwitchesModesWhereTheStepCountsSay) {
  const auto& rain_rows = whole_run().rain_rows;
  ASSERT_EQ(rain_rows.size(), 10000U);
  auto frame = [&](int n) { return rain_rows[static_cast<std::size_t>(n - 1)]; };
  auto first = [](std::vector<int> rows, std::size_t n) {
    rows.resize(n);
    return rows;
  };
  auto last = [](const std::vector<int>& rows, std::size_t n) {
    return std::vector<int>(rows.end() - static_cast<std::ptrdiff_t>(n), rows.end());
  };

  // The first reveal-mode step is the 5th drop step of frame 88.
  EXPECT_EQ(frame(87), live_rows(87));
  EXPECT_EQ(frame(88), first(live_rows(88), 4));
  EXPECT_TRUE(frame(89).empty());
  // Rain returns with the 39th drop step of frame 359.
  EXPECT_TRUE(frame(358).empty());
  EXPECT_EQ(frame(359), last(live_rows(359), 8));
  EXPECT_EQ(frame(360), live_rows(360));
  // The last switch, to reveal mode, comes with the 11th drop step of frame 9827.
  EXPECT_EQ(frame(9827), first(live_rows(9827), 10));
  for (int n = 9828; n <= 10000; ++n)
    EXPECT_TRUE(frame(n).empty()) << "frame " << n;

  // Every frame of the run is all rain, all reveal, or one switch between them.
  std::vector<int> switches;
  for (int n = 2; n <= 10000; ++n) {
    if (frame(n).size() != live_rows(n).size() && frame(n - 1).size() == live_rows(n - 1).size()) {
      switches.push_back(n);
    }
  }
  EXPECT_EQ(switches.size(), 29U);  // into reveal mode once in each of the 29 cycles
}

TEST(RevealRun, ThePictureStandsOutAtTheEndOfARevealPhase) {
  EXPECT_GE(whole_run().share_on_picture_frame_358, 0.9);
}

}  // namespace
