// The whole program run headless: a fixed seed, pauses that return at once,
// and a screen in memory that remembers every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "caption_1251.hpp"
#include "console/conio.hpp"
#include "console/screen.hpp"
#include "fake_runtime.hpp"
#include "picture_2003.hpp"
#include "rain.hpp"
#include "recording_backend.hpp"
#include "runtime/code_page.hpp"
#include "runtime/generator.hpp"
#include "test_platform.hpp"

namespace {

using console::Position;

constexpr std::uint8_t kLightGreen = 0x0A;
constexpr std::uint8_t kGreen = 0x02;

struct StopRun {};

// One call as the backend saw it.
struct Call {
  std::vector<Put> puts;
};

std::vector<Call> calls_of(const RecordingBackend& backend) {
  std::vector<Call> calls;
  std::size_t begin = 0;
  for (std::size_t end : backend.call_ends) {
    calls.push_back({{backend.puts.begin() + static_cast<std::ptrdiff_t>(begin),
                      backend.puts.begin() + static_cast<std::ptrdiff_t>(end)}});
    begin = end;
  }
  return calls;
}

bool is_digit(console::Glyph glyph) {
  return glyph.packed() >= '0' && glyph.packed() <= '9';
}

// The first two columns the generator gives for a seed: the first frame's spawns.
std::pair<int, int> first_spawn_columns(std::uint32_t seed) {
  runtime::srand(seed);
  int first = runtime::rand() % 70;
  int second = runtime::rand() % 70;
  return {first, second};
}

std::uint32_t seed_where(bool (*wanted)(int first, int second)) {
  for (std::uint32_t seed = 1;; ++seed) {
    auto [first, second] = first_spawn_columns(seed);
    if (wanted(first, second)) return seed;
  }
}

// Runs the program on an 80 x 25 screen in memory and hands every finished
// frame to `frame`; the frame may throw StopRun to end the run early.
// Returns the length of every pause.
std::vector<unsigned> run(
    std::uint32_t seed, const std::function<void(int, RecordingBackend&, console::Screen&)>& frame,
    std::uint8_t start_attribute = 0x07) {
  RecordingBackend backend({80, 25, start_attribute, use_test_locale(), Position{1, 1}});
  console::Screen* screen = console::attach(backend);
  fake_runtime::reset();
  fake_runtime::set_clock(static_cast<std::time_t>(seed));
  int frames = 0;
  std::vector<unsigned> pauses;
  fake_runtime::on_pause([&](unsigned milliseconds) {
    pauses.push_back(milliseconds);
    frame(++frames, backend, *screen);
    backend.clear();
  });
  try {
    rain();
  } catch (const StopRun&) {
  }
  fake_runtime::reset();
  console::detach();
  return pauses;
}

// What a whole run shows, gathered once for the tests below.
struct WholeRun {
  static constexpr std::uint32_t kSeed = 20031;
  std::vector<unsigned> pause_lengths;
  std::vector<std::vector<int>> drawn_rows;  // per frame, the row of each rain-mode draw
  std::vector<std::vector<Call>> first_frames;
  int digit_counts[10] = {};
  int frames_with_digits_on_row_24 = 0;
  Put last_put{};
  Position final_cursor;
  std::string caption_after_frame_1;
};

const WholeRun& whole_run() {
  static const WholeRun result = [] {
    WholeRun r;
    r.pause_lengths =
        run(WholeRun::kSeed, [&](int frame, RecordingBackend& backend, console::Screen& screen) {
          std::vector<Call> calls = calls_of(backend);
          // A rain-mode draw ends with its row-24 clear, and the call before that
          // is its blank, one row above the drop's head wherever the drop is.
          std::vector<int> rows;
          for (std::size_t i = 1; i < calls.size(); ++i) {
            if (calls[i].puts.size() == 73) rows.push_back(calls[i - 1].puts.at(0).at.y + 1);
          }
          r.drawn_rows.push_back(rows);
          if (frame <= 30) r.first_frames.push_back(calls);
          for (const Put& put : backend.puts) {
            if (is_digit(put.glyph)) ++r.digit_counts[put.glyph.packed() - '0'];
          }
          for (int x = 1; x <= 73; ++x) {
            if (is_digit(screen.cell({x, 24}).glyph)) {
              ++r.frames_with_digits_on_row_24;
              break;
            }
          }
          if (!backend.puts.empty()) r.last_put = backend.puts.back();
          r.final_cursor = screen.cursor().value();
          if (frame == 1) {
            for (int x = 1; x <= 34; ++x) {
              char bytes[4];
              r.caption_after_frame_1.append(
                  bytes, static_cast<std::size_t>(screen.cell({x, 25}).glyph.bytes(bytes)));
            }
          }
        });
    return r;
  }();
  return result;
}

TEST(RainRun, PlaysExactly10000FramesWithA45MillisecondPauseEach) {
  EXPECT_EQ(whole_run().pause_lengths, std::vector<unsigned>(10000, 45));
}

TEST(RainRun, WritesTheCaptionOnRow25) {
  char converted[80];
  runtime::CharToOemA(kCaption1251, converted);
  EXPECT_EQ(whole_run().caption_after_frame_1, converted);
}

TEST(RainRun, FirstFrameDrawsBothDropsHeadsOnRow2TailsOnRow1) {
  auto [c1, c2] = first_spawn_columns(WholeRun::kSeed);
  ASSERT_NE(c1, 0);
  ASSERT_NE(c2, 0);
  const std::vector<Call>& frame = whole_run().first_frames.at(0);
  // The caption, then two draws of four calls each, then 24 blanks.
  ASSERT_EQ(frame.size(), 1 + 2 * 4 + 24U);
  const int columns[] = {c1, c2};
  for (int drop = 0; drop < 2; ++drop) {
    const Call* draw = &frame[static_cast<std::size_t>(1 + 4 * drop)];
    SCOPED_TRACE(drop);
    EXPECT_EQ(draw[0].puts.at(0).at, (Position{columns[drop], 2}));
    EXPECT_EQ(draw[0].puts.at(0).attribute, kLightGreen);
    EXPECT_EQ(draw[1].puts.at(0).at, (Position{columns[drop], 1}));
    EXPECT_EQ(draw[1].puts.at(0).attribute, kGreen);
    EXPECT_EQ(draw[2].puts.at(0).at, (Position{columns[drop] + 1, 1}));
    EXPECT_TRUE(draw[2].puts.at(0).glyph.blank());
    EXPECT_EQ(draw[3].puts.front().at, (Position{1, 24}));
    EXPECT_EQ(draw[3].puts.back().at, (Position{73, 24}));
  }
}

TEST(RainRun, SpawnsRefillSlots1And2In26thFrame) {
  const auto& rows = whole_run().drawn_rows;
  // Frame n draws its drops in slot order; slot k was last filled in frame (k + 1) / 2, or 25
  // later.
  std::vector<int> frame_25;
  for (int slot = 5; slot <= 50; ++slot)
    frame_25.push_back(25 - (slot + 1) / 2 + 2);
  std::vector<int> frame_26 = {2, 2};
  for (int slot = 7; slot <= 50; ++slot)
    frame_26.push_back(26 - (slot + 1) / 2 + 2);
  EXPECT_EQ(rows.at(24), frame_25);
  EXPECT_EQ(rows.at(25), frame_26);
  // From the 23rd frame on, every frame meets 46 live drops.
  for (std::size_t frame = 22; frame < 87; ++frame)
    EXPECT_EQ(rows[frame].size(), 46U) << frame;
  for (std::size_t frame = 0; frame < 22; ++frame)
    EXPECT_EQ(rows[frame].size(), 2 * (frame + 1));
}

TEST(RainRun, WritesDigits0To8AndNever9) {
  const WholeRun& r = whole_run();
  for (int digit = 0; digit <= 8; ++digit)
    EXPECT_GT(r.digit_counts[digit], 0) << digit;
  EXPECT_EQ(r.digit_counts[9], 0);
}

TEST(RainRun, LeavesNoDigitInTheClearedPartOfRow24) {
  EXPECT_EQ(whole_run().frames_with_digits_on_row_24, 0);
}

TEST(RainRun, EndsWithTheCursorJustRightOfTheLastBlank) {
  const WholeRun& r = whole_run();
  EXPECT_TRUE(r.last_put.glyph.blank());
  EXPECT_EQ(r.final_cursor, (Position{r.last_put.at.x + 1, r.last_put.at.y}));
}

// A drop in column 0: its gotoxy calls are ignored, so its digits land where
// the output before it left the cursor; its blank goes to column 1 as usual.
TEST(RainRun, DropInColumnZeroWritesWhereTheCursorWas) {
  struct Case {
    const char* name;
    bool (*seed_wanted)(int, int);
    int calls_before;  // the caption, and the draw of a first drop
    Position head;
  };
  const Case cases[] = {
      {"first step of the run: after the caption", [](int a, int) { return a == 0; }, 1, {35, 25}},
      {"after a rain-mode draw: after the row-24 clear",
       [](int a, int b) { return a != 0 && b == 0; },
       5,
       {74, 24}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Call> frame;
    run(seed_where(c.seed_wanted), [&](int, RecordingBackend& backend, console::Screen&) {
      frame = calls_of(backend);
      throw StopRun{};
    });
    ASSERT_GT(frame.size(), static_cast<std::size_t>(c.calls_before + 3));
    const Call* draw = &frame[static_cast<std::size_t>(c.calls_before)];
    EXPECT_EQ(draw[0].puts.at(0).at, c.head);
    EXPECT_EQ(draw[0].puts.at(0).attribute, kLightGreen);
    EXPECT_EQ(draw[1].puts.at(0).at, (Position{c.head.x + 1, c.head.y}));
    EXPECT_EQ(draw[1].puts.at(0).attribute, kGreen);
    EXPECT_EQ(draw[2].puts.at(0).at, (Position{1, 1}));
  }
}

// What a run must write on an 80 x 25 console, worked out here from the seed
// alone: the generator's arithmetic, the drop table, the two modes and the
// console's cursor rules, one call's cells at a time.
class ExpectedRun {
 public:
  ExpectedRun(std::uint32_t seed, std::uint8_t attribute) : state_(seed), attribute_(attribute) {}

  // The calls of the caption line: its cells, where and in which colour.
  std::vector<std::vector<Put>> caption(const std::string& text, console::Charset charset) {
    calls_.clear();
    color(10);
    go(1, 25);
    write(text, charset);
    return calls_;
  }

  std::vector<std::vector<Put>> frame() {
    calls_.clear();
    for (int spawn = 0; spawn < 2; ++spawn) {
      Drop& drop = drops_[next_slot_];
      next_slot_ = (next_slot_ + 1) % 50;
      drop = {random(70), 1};
    }
    for (Drop& drop : drops_) {
      if (drop.row == 0 || ++drop.row > 24) continue;
      const int c = drop.column;
      const int r = drop.row;
      if (steps_ < 3500) {
        digits(c, r);
        go(c + 1, r - 1);
        write(" ");
        go(1, 24);
        write(std::string(73, ' '));
      } else if (on_picture_2003(r, c)) {
        digits(c, r);
      }
      steps_ = (steps_ + 1) % 16000;
    }
    for (int y = 0; y <= 23; ++y) {
      go(random(70), y);
      write(" ");
    }
    return calls_;
  }

 private:
  struct Drop {
    int column = 0;
    int row = 0;
  };

  int random(int n) {
    state_ = state_ * 22695477U + 1U;
    return static_cast<int>((state_ >> 16) & 0x7FFF) % n;
  }
  void color(int c) { attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | (c & 0x8F)); }
  void go(int x, int y) {
    if (x >= 1 && x <= 80 && y >= 1 && y <= 25) cursor_ = {x, y};
  }
  void digits(int c, int r) {
    color(10);
    go(c, r);
    write(std::to_string(random(9)));
    color(2);
    go(c, r - 1);
    write(std::to_string(random(9)));
  }
  // One cell per character, of one byte or of a UTF-8 sequence.
  void write(const std::string& text, console::Charset charset = console::Charset::single_byte) {
    std::vector<Put>& call = calls_.emplace_back();
    for (std::size_t i = 0; i < text.size();) {
      std::size_t length = 1;
      while (charset == console::Charset::utf8 && i + length < text.size() &&
             (text[i + length] & 0xC0) == 0x80)
        ++length;
      call.push_back({cursor_, console::Glyph::from_bytes(text.substr(i, length)), attribute_});
      i += length;
      if (++cursor_.x > 80) cursor_ = {1, std::min(cursor_.y + 1, 25)};
    }
  }

  std::uint32_t state_;
  std::uint8_t attribute_;
  Position cursor_{1, 1};
  Drop drops_[50];
  int next_slot_ = 0;
  int steps_ = 0;
  std::vector<std::vector<Put>> calls_;
};

// Compares the calls of one frame, and says where the first difference lies.
testing::AssertionResult same_calls(const std::vector<std::vector<Put>>& expected,
                                    const std::vector<Call>& actual) {
  for (std::size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    if (i >= expected.size() || i >= actual.size()) {
      return testing::AssertionFailure()
             << expected.size() << " calls expected, " << actual.size() << " made";
    }
    const std::vector<Put>& want = expected[i];
    const std::vector<Put>& got = actual[i].puts;
    for (std::size_t j = 0; j < std::max(want.size(), got.size()); ++j) {
      if (j >= want.size() || j >= got.size()) {
        return testing::AssertionFailure() << "call " << i << ": " << want.size()
                                           << " cells expected, " << got.size() << " written";
      }
      if (want[j].at != got[j].at || want[j].glyph != got[j].glyph ||
          want[j].attribute != got[j].attribute) {
        return testing::AssertionFailure()
               << "call " << i << ", cell " << j << ": expected glyph " << want[j].glyph.packed()
               << " at " << want[j].at.x << "," << want[j].at.y << " in attribute "
               << int{want[j].attribute} << ", got " << got[j].glyph.packed() << " at "
               << got[j].at.x << "," << got[j].at.y << " in " << int{got[j].attribute};
      }
    }
  }
  return testing::AssertionSuccess();
}

// Every cell of the first 400 frames (the first rain phase, the first reveal
// phase and the return of the rain), on a console whose attribute at start has a
// background and bit 7, which textcolor keeps and drops.
TEST(RainRun, WritesExactlyTheCellsTheGeneratorsNumbersDictate) {
  constexpr std::uint32_t kSeed = 1234567;
  constexpr std::uint8_t kStartAttribute = 0xD7;
  const console::Charset charset = use_test_locale();
  char caption[80];
  runtime::CharToOemA(kCaption1251, caption);
  ExpectedRun expected(kSeed, kStartAttribute);
  const std::vector<std::vector<Put>> caption_calls = expected.caption(caption, charset);
  ASSERT_EQ(caption_calls.at(0).size(), 34U);
  EXPECT_EQ(caption_calls[0][0].attribute, 0x5A) << "light green on the console's background";

  int frames = 0;
  run(
      kSeed,
      [&](int frame, RecordingBackend& backend, console::Screen&) {
        std::vector<std::vector<Put>> wanted = expected.frame();
        if (frame == 1) wanted.insert(wanted.begin(), caption_calls.begin(), caption_calls.end());
        testing::AssertionResult same = same_calls(wanted, calls_of(backend));
        frames = frame;
        if (!same) ADD_FAILURE() << "frame " << frame << ": " << same.message();
        if (!same || frame == 400) throw StopRun{};
      },
      kStartAttribute);
  EXPECT_EQ(frames, 400);
}

}  // namespace
