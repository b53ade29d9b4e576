// The VT encoder against a real terminal emulator: whatever it writes, the
// emulator must show what the screen model holds.
#include "console/vt_backend.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console/conio.hpp"
#include "console/screen.hpp"
#include "fake_runtime.hpp"
#include "rain.hpp"
#include "recording_backend.hpp"
#include "test_platform.hpp"
#include "vterm_terminal.hpp"

namespace {

using console::Position;

struct Replay {
  const char* name;
  int width;
  int height;
  Position cursor_at_start;
  bool held_text_before;
  std::uint32_t seed;
  int frames_between_full_checks = 1;
  // Lines the run pushes into the terminal's history: those of the caption's
  // own wrap, before the first valid gotoxy, and the window's own rows,
  // once, while rows that hold cells the model never wrote reach the top.
  // -1: many, as a terminal that cannot delete a line scrolls the model's
  // rows into it.
  int history_lines = 0;
  bool deletes_lines = true;
  std::uint8_t start_attribute = 0x07;
  bool carriage_return_is_line_feed = false;  // stty ocrnl
};

void PrintTo(const Replay& replay, std::ostream* out) {
  *out << replay.name;
}

class WholeRunReplay : public testing::TestWithParam<Replay> {};

// Plays the whole program through the encoder into libvterm, checking the
// cells of every call and the cursor after it, and every cell after each frame.
TEST_P(WholeRunReplay, EmulatorShowsTheModelAfterEveryCall) {
  const Replay& replay = GetParam();
  use_test_locale();
  VtermTerminal terminal(replay.width, replay.height);
  terminal.set_deletes_lines(replay.deletes_lines);
  terminal.set_start_attribute(replay.start_attribute);
  terminal.set_carriage_return_is_line_feed(replay.carriage_return_is_line_feed);
  if (replay.held_text_before) {
    for (int y = 1; y <= replay.height; ++y) {
      terminal.feed("\x1b[" + std::to_string(y) + "H$ earlier output on line " + std::to_string(y));
    }
  }
  terminal.feed("\x1b[" + std::to_string(replay.cursor_at_start.y) + ";" +
                std::to_string(replay.cursor_at_start.x) + "H");

  CheckingBackend checker(terminal);
  checker.watch(console::attach(checker));
  fake_runtime::reset();
  fake_runtime::set_clock(static_cast<std::time_t>(replay.seed));
  int frame = 0;
  fake_runtime::on_pause([&](unsigned) {
    if (++frame % replay.frames_between_full_checks == 0) checker.check_all();
  });
  rain();
  fake_runtime::reset();
  console::detach();

  EXPECT_EQ(checker.failure(), "");
  EXPECT_EQ(terminal.writes_with_a_mode, 0);
  if (replay.history_lines >= 0) {
    EXPECT_EQ(terminal.lines_scrolled_off(), replay.history_lines);
  } else {
    EXPECT_GT(terminal.lines_scrolled_off(), 0);
  }
  std::printf("[ %s ] %lld calls, %lld writes, %.0f bytes per frame\n", replay.name,
              checker.calls(), terminal.writes, static_cast<double>(terminal.bytes) / 10000);
}

const Replay kReplays[] = {
    {"Screen80x25", 80, 25, {1, 1}, false, 1},
    {"Screen80x24", 80, 24, {1, 24}, true, 12},
    {"Screen72x25RowClearWrapsOverTheCaption", 72, 25, {1, 1}, false, 2},
    {"Screen60x20CaptionAtTheCursor", 60, 20, {5, 7}, false, 3},
    {"Screen40x12CaptionAtTheCursorAndScrolling", 40, 12, {3, 4}, false, 4, 1, 11},
    {"Screen80x25OverEarlierText", 80, 25, {1, 25}, true, 5},
    {"Screen90x30OverEarlierText", 90, 30, {1, 30}, true, 6},
    {"Screen300x100OverEarlierText", 300, 100, {1, 100}, true, 7, 50},
    // Its first valid gotoxy comes late: until then the drops beyond its 20
    // columns, and their row clears, go to the terminal's own cursor, where the
    // terminal wraps and scrolls by itself.
    {"Screen20x5", 20, 5, {9, 2}, false, 8, 1, 10},
    {"Screen40x12CaptionWrapsOnTheBottomRow", 40, 12, {20, 12}, true, 9, 1, 1},
    {"Screen40x12WhereNoLineCanBeDeleted", 40, 12, {3, 4}, false, 4, 1, -1, false},
    {"Screen60x20OnABlueBackground", 60, 20, {5, 7}, true, 3, 1, 0, true, 0x17},
    {"Screen40x12CarriageReturnsTurnedIntoLineFeeds",
     40,
     12,
     {3, 4},
     false,
     10,
     1,
     0,
     true,
     0x07,
     true},
    {"Screen80x25CarriageReturnsTurnedIntoLineFeeds",
     80,
     25,
     {1, 25},
     true,
     11,
     1,
     0,
     true,
     0x07,
     true},
};

INSTANTIATE_TEST_SUITE_P(Program, WholeRunReplay, testing::ValuesIn(kReplays),
                         [](const testing::TestParamInfo<Replay>& info) {
                           return info.param.name;
                         });

// The user changes the window while the program runs. The terminal's history
// takes no line that the model did not scroll itself; while the window has
// another size, every cell of the model that lies on it shows as the model
// has it, the model's scrolls included, and once it has its start size
// again, every cell written does.
TEST(WindowChanges, NothingScrollsTheUsersHistoryAndTheStartSizeShowsAllAgain) {
  struct Change {
    int frame;
    console::Size size;
    int unnoticed_writes = 0;  // before the news of it comes
  };
  struct Case {
    const char* name;
    console::Size start;
    std::vector<Change> changes;
    bool model_scrolls;  // then the history at start is not checked
    // A terminal of the vt100's kind scrolls by index into the history.
    bool deletes_lines = true;
  };
  const Case cases[] = {
      {"80 x 25: smaller, narrower, larger, back",
       {80, 25},
       {{40, {80, 12}, 300},
        {80, {60, 25}},
        {120, {100, 30}},
        {160, {79, 24}, 300},
        {200, {80, 25}}},
       false},
      {"80 x 25: narrower and shorter at once, heard of at once",
       {80, 25},
       {{40, {40, 12}}, {120, {79, 24}}, {200, {80, 25}}},
       false},
      {"40 x 12, which scrolls by itself", {40, 12}, {{100, {40, 8}}, {150, {36, 16}}}, true},
      // The model scrolls many times a frame: each scroll must keep the rows
      // that fit, and bring in the one that comes into view.
      {"40 x 12: a row taller, a row shorter, back",
       {40, 12},
       {{100, {40, 13}}, {140, {40, 11}}, {180, {40, 12}}},
       true},
      {"72 x 24 in 72 x 30, then 72 x 23, heard late",
       {72, 24},
       {{100, {72, 30}}, {150, {72, 23}, 40}},
       true},
      {"20 x 5 in a window of one row, then of two",
       {20, 5},
       {{100, {20, 1}}, {150, {20, 2}}},
       true},
      // Each way of the scroll in a window taller, shorter and narrower than
      // the model, where a line can be deleted and where none can.
      {"40 x 12: taller, shorter, narrower, narrower and taller, back",
       {40, 12},
       {{100, {40, 16}}, {130, {40, 9}}, {160, {30, 12}}, {190, {25, 15}}, {220, {40, 12}}},
       true},
      {"40 x 12 where no line can be deleted: taller, shorter, narrower, narrower and taller, back",
       {40, 12},
       {{100, {40, 16}}, {130, {40, 9}}, {160, {30, 12}}, {190, {25, 15}}, {220, {40, 12}}},
       true,
       false},
  };
  struct Enough {};
  use_test_locale();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VtermTerminal terminal(c.start.width, c.start.height);
    terminal.set_deletes_lines(c.deletes_lines);
    CheckingBackend checker(terminal);
    const console::Screen* model = console::attach(checker);
    checker.watch(model);
    fake_runtime::reset();
    fake_runtime::set_clock(99);
    console::Size size = c.start;
    int scrolled_while_resized = 0;
    int scrolled_before = 0;
    std::size_t next = 0;
    fake_runtime::on_pause([&](unsigned) {
      int frame = fake_runtime::pauses();
      if (frame == 250) throw Enough{};
      if (next == c.changes.size() || c.changes[next].frame != frame) return;
      if (size != c.start)
        scrolled_while_resized += terminal.lines_scrolled_off() - scrolled_before;
      scrolled_before = terminal.lines_scrolled_off();
      size = c.changes[next].size;
      terminal.resize(size.width, size.height, c.changes[next++].unnoticed_writes);
      // A taller window shows lines from the history below the model's rows,
      // as tmux's does: none of them may move into the model's.
      for (int y = c.start.height + 1; y <= size.height; ++y)
        terminal.feed(
            "\x1b"
            "7\x1b[" +
            std::to_string(y) +
            "Hfrom the history\x1b"
            "8");
      if (size != c.start) {
        checker.watch_visible(model);
      } else if (c.model_scrolls) {
        // Rows scrolled off a shorter window come back blank.
        checker.watch(nullptr);
      } else {
        checker.watch(model);
      }
    });
    EXPECT_THROW(rain(), Enough);
    if (size != c.start) scrolled_while_resized += terminal.lines_scrolled_off() - scrolled_before;
    fake_runtime::reset();
    console::detach();

    if (c.deletes_lines) {
      EXPECT_EQ(scrolled_while_resized, 0);
    }
    EXPECT_EQ(terminal.writes_with_a_mode, 0);
    if (!c.model_scrolls) {
      EXPECT_EQ(terminal.lines_scrolled_off(), 0);
    }
    EXPECT_EQ(checker.failure(), "");
  }
}

TEST(LongCalls, ACallLongerThanTheBufferArrivesWhole) {
  use_test_locale();
  VtermTerminal terminal(200, 60);
  CheckingBackend checker(terminal);
  checker.watch(console::attach(checker));
  // 11000 cells on a screen that holds them without a scroll: more than one write holds.
  std::string text;
  for (int i = 0; i < 11000; ++i)
    text += static_cast<char>('a' + i % 26);
  long long writes = terminal.writes;
  gotoxy(1, 1);
  cprintf("%s", text.c_str());
  EXPECT_GT(terminal.writes - writes, 1);
  checker.check_all();
  EXPECT_EQ(checker.failure(), "");
  EXPECT_EQ(terminal.char_at({200, 55}), static_cast<std::uint32_t>('a' + 10999 % 26));
  console::detach();
}

// The window shrinks while a long call goes out, which the encoder learns
// between two of its writes: what the first write sent went to a window it
// no longer fits, and nothing after it may go off the new one. By the end
// of the next call the new window shows the model's cells.
TEST(LongCalls, AWindowThatShrinksBetweenTheWritesOfOneCallShowsTheModelAfterIt) {
  use_test_locale();
  VtermTerminal terminal(200, 60);
  CheckingBackend checker(terminal);
  const console::Screen* model = console::attach(checker);
  std::string text;
  for (int i = 0; i < 11000; ++i)
    text += static_cast<char>('a' + i % 26);
  terminal.resize(50, 20, 1);
  gotoxy(1, 1);
  cprintf("%s", text.c_str());
  EXPECT_FALSE(terminal.news_pending());
  EXPECT_EQ(terminal.lines_scrolled_off(), 0) << "the first write wrapped and scrolled";
  gotoxy(1, 1);
  cprintf("a");
  for (int y = 1; y <= 20; ++y) {
    for (int x = 1; x <= 50; ++x) {
      ASSERT_EQ(terminal.char_at({x, y}), model->cell({x, y}).glyph.code_point())
          << "(" << x << "," << y << ")";
    }
  }
  console::detach();
}

TEST(WideWindows, PositionsOfEveryLengthAreWrittenWhole) {
  // Columns of one to six digits, across every step in the sizing of a number.
  use_test_locale();
  VtermTerminal terminal(100'010, 2);
  CheckingBackend checker(terminal);
  checker.watch(console::attach(checker));
  const int columns[] = {9, 99, 100, 999, 1'000, 9'999, 10'000, 99'999, 100'000, 100'009};
  textcolor(10);
  for (int x : columns) {
    gotoxy(x, 2);
    cprintf("7");
    gotoxy(1, 1);
    cprintf("8");
  }
  EXPECT_EQ(checker.failure(), "");
  for (int x : columns)
    EXPECT_EQ(terminal.char_at({x, 2}), static_cast<std::uint32_t>('7')) << x;
  console::detach();
}

// What the encoder sends for single calls on a small screen.
class EncoderCalls : public testing::Test {
 protected:
  void SetUp() override {
    use_test_locale();
    checker_.watch(console::attach(checker_));
  }
  void TearDown() override {
    EXPECT_EQ(checker_.failure(), "");
    console::detach();
  }
  // The bytes that one call made the encoder write; empty if it wrote nothing.
  template <typename Call>
  std::string written_by(Call call) {
    long long writes = terminal_.writes;
    call();
    return terminal_.writes == writes ? std::string() : terminal_.last_write;
  }

  VtermTerminal terminal_{20, 5};
  CheckingBackend checker_{terminal_};
};

TEST_F(EncoderCalls, BytesMadeForAWindowThatChangesWithinTheCallGiveWayToTheNewOnesInThatCall) {
  gotoxy(1, 1);
  cprintf("a");
  gotoxy(15, 5);
  cprintf("b");
  checker_.watch(nullptr);  // the model's cells are not all on the new window
  terminal_.resize_within_next_call(10, 3);
  // The call shows the model on the new window, as far as it goes, before it returns.
  long long writes = terminal_.writes;
  gotoxy(8, 3);
  cprintf("x");
  EXPECT_EQ(terminal_.writes - writes, 1) << "the bytes made for the old window went out";
  EXPECT_EQ(terminal_.char_at({1, 1}), static_cast<std::uint32_t>('a'));
  EXPECT_EQ(terminal_.char_at({8, 3}), static_cast<std::uint32_t>('x'));
  EXPECT_EQ(terminal_.cursor(), (Position{9, 3}));
  EXPECT_NE(written_by([] { cprintf("y"); }), "");
  EXPECT_EQ(terminal_.char_at({1, 1}), static_cast<std::uint32_t>('a'));
  EXPECT_EQ(terminal_.char_at({8, 3}), static_cast<std::uint32_t>('x'));
  EXPECT_EQ(terminal_.char_at({9, 3}), static_cast<std::uint32_t>('y'));
  EXPECT_EQ(terminal_.cursor(), (Position{10, 3}));
  EXPECT_EQ(terminal_.lines_scrolled_off(), 0);
}

TEST_F(EncoderCalls, TextcolorAndGotoxyWriteNothing) {
  EXPECT_EQ(written_by([] {
              textcolor(10);
              gotoxy(3, 2);
              gotoxy(0, 9);
            }),
            "");
}

TEST_F(EncoderCalls, AnUnchangedCellWithTheCursorInPlaceWritesNothing) {
  textcolor(10);
  gotoxy(3, 2);
  EXPECT_NE(written_by([] { cprintf("7"); }), "");
  EXPECT_EQ(written_by([] {
              gotoxy(3, 2);
              cprintf("7");
            }),
            "");
}

TEST_F(EncoderCalls, ACursorInPlaceCostsNoBytes) {
  textcolor(10);
  gotoxy(3, 2);
  cprintf("7");
  EXPECT_EQ(written_by([] {
              gotoxy(4, 2);
              cprintf("8");
            }),
            "8");
}

TEST_F(EncoderCalls, TakesTheShortestWayToTheNextCell) {
  struct Step {
    Position from_cell;  // written first; the cursor ends just right of it
    Position to_cell;
    const char* bytes;  // what the second write sends, its digit included
  };
  const Step steps[] = {
      // Up or down a row and back one, as for a tail digit: never by index or
      // reverse index, which scroll a window made smaller.
      {{5, 3}, {5, 2}, "\x1b[A\b8"},
      {{5, 2}, {5, 3}, "\x1b[B\b8"},
      {{5, 3}, {1, 3}, "\r8"},           // the start of the row
      {{5, 3}, {12, 3}, "\x1b[6C8"},     // forward over unknown cells
      {{2, 1}, {18, 4}, "\x1b[4;18H8"},  // far away
      // Row 1 written out, though ECMA-48 lets it go: dvtm reads an empty
      // row as the column's number.
      {{5, 4}, {18, 1}, "\x1b[1;18H8"},
      {{5, 4}, {1, 1}, "\x1b[H8"},  // home, as terminfo has it
      {{12, 2}, {1, 4}, "\x1b[4H8"},
  };
  for (const Step& step : steps) {
    textcolor(10);
    gotoxy(step.from_cell.x, step.from_cell.y);
    cprintf("7");
    EXPECT_EQ(written_by([&] {
                gotoxy(step.to_cell.x, step.to_cell.y);
                cprintf("8");
              }),
              step.bytes);
  }
}

TEST_F(EncoderCalls, AFewKnownBlanksAreCheaperToWriteAgainThanToSkip) {
  textcolor(2);
  gotoxy(1, 3);
  cprintf("      ");
  gotoxy(1, 3);
  cprintf("7");
  EXPECT_EQ(written_by([] {
              gotoxy(4, 3);
              cprintf("8");
            }),
            "  8");
}

// After a stop (the shell wrote over the screen meanwhile) or lost output,
// the next call shows every cell of the model again, however little it
// changes itself, and leaves the cells the model never held alone.
TEST_F(EncoderCalls, AfterTheScreenWasLostTheNextCallShowsTheWholeModel) {
  textcolor(10);
  gotoxy(3, 2);
  cprintf("7");
  textcolor(2);
  gotoxy(5, 5);
  cprintf("caption");
  // The shell's lines scroll the screen by two rows.
  terminal_.feed("\x1b[5;1H\x1b[0m\r\n$ fg\r\n");
  terminal_.lose_screen();
  EXPECT_EQ(written_by([] {
              textcolor(10);
              gotoxy(3, 2);
              cprintf("7");
            }),
            "\x1b[2;3H\x1b[0;92m7\x1b[5;5H\x1b[32mcaption\x1b[2;4H");
  EXPECT_EQ(terminal_.char_at({1, 4}), static_cast<std::uint32_t>('$'));  // never the model's
}

}  // namespace

// Nobody asks the terminal where its cursor stands: until the first valid
// gotoxy the caption and whatever follows go to the terminal's own cursor,
// and land where the rules, started from that cursor, put them.
class UnknownCursor : public testing::Test {
 protected:
  static constexpr const char* kCaption = "Цифровой дождь: заставка 2003 года";
  static constexpr int kWidth = 80;
  static constexpr int kHeight = 24;

  // The caption's calls at a screen of 24 rows, where its gotoxy is ignored,
  // then maybe a drop in column 0, whose digits follow the caption, and a
  // valid gotoxy; made both on the emulator, whose cursor starts at `start`,
  // and on a model that knows that start, as the rules do.
  void play(Position start, bool drop_in_column_0) {
    use_test_locale();
    for (int y = 1; y <= kHeight; ++y)
      terminal_.feed("\x1b[" + std::to_string(y) + "Hearlier line " + std::to_string(y));
    terminal_.feed("\x1b[" + std::to_string(start.y) + ";" + std::to_string(start.x) + "H");
    console::InitialState known{kWidth, kHeight, 0x07, console::Charset::utf8, start};
    RecordingBackend rules_backend(known);
    console::Screen rules(known, rules_backend);
    console::Screen& real = *console::attach(checker_);
    for (console::Screen* screen : {&real, &rules}) {
      screen->textcolor(10);
      screen->gotoxy(1, 25);
      screen->write(kCaption);
      if (drop_in_column_0) {
        screen->gotoxy(0, 2);
        screen->write("7");
        screen->textcolor(2);
        screen->gotoxy(0, 1);
        screen->write("8");
      }
      screen->gotoxy(1, 1);
      screen->write(" ");
    }
    console::detach();
    for (int y = 1; y <= kHeight; ++y) {
      std::string row;
      for (int x = 1; x <= kWidth; ++x) {
        std::uint32_t c = terminal_.char_at({x, y});
        row += c == 0 ? std::string(" ") : utf8(c);
      }
      shown_.push_back(row);
      rules_rows_.push_back(rules_row(rules, y));
    }
    rules_scrolls_ = rules_backend.scrolls;
  }

  static std::string utf8(std::uint32_t c) {
    std::string s;
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
  }

  // The row the rules leave: their own cells, and the earlier lines moved up
  // by their scrolls where they wrote nothing.
  std::string rules_row(const console::Screen& rules, int y) {
    std::string row;
    for (int x = 1; x <= kWidth; ++x) {
      const console::Cell& cell = rules.cell({x, y});
      if (cell.glyph.known()) {
        char bytes[4];
        row.append(bytes, static_cast<std::size_t>(cell.glyph.bytes(bytes)));
      } else {
        row += '~';
      }
    }
    return row;
  }

  VtermTerminal terminal_{kWidth, kHeight};
  CheckingBackend checker_{terminal_};
  std::vector<std::string> shown_;
  std::vector<std::string> rules_rows_;
  int rules_scrolls_ = 0;
};

// What the rules put on the screen, for each start of the cursor: the cells
// the model wrote match the emulator's, and the rest shows the earlier lines,
// moved up by the rules' scrolls.
TEST_F(UnknownCursor, TheCaptionLandsWhereTheRulesPutItFromTheTerminalsCursor) {
  struct Case {
    const char* name;
    Position start;
    int scrolls;
  };
  const Case cases[] = {
      {"column 1, the usual start after a command line", {1, 10}, 0},
      {"the middle of a row", {30, 10}, 0},
      {"the last 33 columns: the caption wraps", {60, 10}, 0},
      {"the last 33 columns of the bottom row: it wraps and scrolls", {60, 24}, 1},
      {"ending in the bottom right cell, a drop in column 0 after it", {47, 24}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    shown_.clear();
    rules_rows_.clear();
    terminal_.feed("\x1b[0m\x1b[2J");
    play(c.start, true);
    EXPECT_EQ(rules_scrolls_, c.scrolls);
    for (int y = 1; y <= kHeight; ++y) {
      const std::string& rules = rules_rows_[static_cast<std::size_t>(y - 1)];
      // Cells the rules never wrote show an earlier line, scrolled as the rules scrolled.
      std::string earlier = "earlier line " + std::to_string(y + c.scrolls);
      std::string wanted;
      std::size_t byte = 0;
      for (int x = 1; x <= kWidth; ++x) {
        std::size_t length = 1;
        while (byte + length < rules.size() && (rules[byte + length] & 0xC0) == 0x80)
          ++length;
        if (rules[byte] == '~') {
          std::size_t i = static_cast<std::size_t>(x - 1);
          wanted += y + c.scrolls <= kHeight && i < earlier.size() ? earlier[i] : ' ';
        } else {
          wanted += rules.substr(byte, length);
        }
        byte += length;
      }
      EXPECT_EQ(shown_[static_cast<std::size_t>(y - 1)], wanted) << "row " << y;
    }
    EXPECT_EQ(checker_.failure(), "");
  }
}

// The one case that the terminal's deferred wrap decides: a caption that ends
// in the last column of the bottom row. The rules wrap at once, and scroll;
// the terminal wraps when the next character comes, and the next write goes
// to a known cell: it never scrolls.
TEST_F(UnknownCursor, ACaptionEndingInTheBottomRightCellScrollsNothing) {
  play({47, 24}, false);
  EXPECT_EQ(rules_scrolls_, 1);
  EXPECT_EQ(shown_[23].substr(0, 15), "earlier line 24");
  EXPECT_NE(shown_[23].find(kCaption), std::string::npos);
  EXPECT_EQ(rules_rows_[22].substr(rules_rows_[22].size() - std::string(kCaption).size()),
            kCaption);
}

// The Linux console's pen, before libvterm: a bright colour there is the
// normal one with bold, and bold stays on until SGR 0 or 22 turns it off,
// whatever colour comes next. Every SGR is handed on to libvterm as the
// colour that console would show.
class LinuxConsolePen final : public console::VtTerminal {
 public:
  // `linux` false: a terminal of the other kind, whose bytes are only counted.
  explicit LinuxConsolePen(VtermTerminal& emulator, bool linux = true)
      : emulator_(emulator), linux_(linux) {}
  std::optional<console::InitialState> measure() override { return emulator_.measure(); }
  bool bright_is_bold() const override { return linux_; }
  bool take_screen_lost() override { return emulator_.take_screen_lost(); }
  void write(std::string_view bytes) override {
    this->bytes += static_cast<long long>(bytes.size());
    std::string shown;
    for (char c : bytes) {
      if (!sgr_.empty()) {
        sgr_ += c;
        if (sgr_.size() == 2 && c != '[') {  // index, reverse index and the like
          shown += sgr_;
          sgr_.clear();
        } else if (c >= 0x40 && c <= 0x7E && sgr_.size() > 2) {
          if (c == 'm') ++pens;
          shown += c == 'm' && linux_ ? translate() : sgr_;
          sgr_.clear();
        }
      } else if (c == '\x1b') {
        sgr_ = c;
      } else {
        shown += c;
      }
    }
    emulator_.write(shown);
  }
  long long bytes = 0;
  long long pens = 0;  // SGR sequences

 private:
  std::string translate() {
    std::string parameters = sgr_.substr(2, sgr_.size() - 3);
    if (parameters.empty()) parameters = "0";
    std::size_t at = 0;
    while (at <= parameters.size()) {
      std::size_t end = parameters.find(';', at);
      if (end == std::string::npos) end = parameters.size();
      int p = std::atoi(parameters.substr(at, end - at).c_str());
      if (p == 0) {
        bold_ = false;
        foreground_ = 9;
        background_ = 9;
      } else if (p == 1) {
        bold_ = true;
      } else if (p == 22) {
        bold_ = false;
      } else if (p >= 30 && p <= 39) {
        foreground_ = p - 30;
      } else if (p >= 90 && p <= 97) {
        bold_ = true;
        foreground_ = p - 90;
      } else if ((p >= 40 && p <= 49) || (p >= 100 && p <= 107)) {
        background_ = p % 10;
      }
      at = end + 1;
    }
    std::string colour = foreground_ == 9 ? "39" : std::to_string((bold_ ? 90 : 30) + foreground_);
    return "\x1b[0;" + colour + ";4" + std::to_string(background_) + "m";
  }

  VtermTerminal& emulator_;
  bool linux_;
  std::string sgr_;  // an escape sequence under way
  bool bold_ = false;
  int foreground_ = 9;
  int background_ = 9;
};

TEST(LinuxConsole, TheTwoGreensStayApartWhereBrightIsBold) {
  use_test_locale();
  for (console::Size size : {console::Size{80, 25}, console::Size{40, 12}}) {
    // Either kind of terminal, for the bytes that each costs.
    for (bool linux : {true, false}) {
      VtermTerminal emulator(size.width, size.height);
      LinuxConsolePen path(emulator, linux);
      CheckingBackend checker(emulator, path);
      checker.watch(console::attach(checker));
      fake_runtime::reset();
      fake_runtime::set_clock(29);
      fake_runtime::on_pause([&](unsigned) { checker.check_all(); });
      rain();
      fake_runtime::reset();
      console::detach();
      EXPECT_EQ(checker.failure(), "") << size.width << " x " << size.height;
      std::printf("[ %d x %d ] %s: %.1f bytes and %.1f pen changes per frame\n", size.width,
                  size.height, linux ? "bright is bold" : "bright is bright",
                  static_cast<double>(path.bytes) / 10000, static_cast<double>(path.pens) / 10000);
    }
  }
}

TEST_F(EncoderCalls, BetweenTheTwoGreensWhereBrightIsBoldBoldAloneChanges) {
  // The same steps on a terminal that folds bright into bold, pen by pen.
  LinuxConsolePen path(terminal_);
  console::detach();
  CheckingBackend checker(terminal_, path);
  checker.watch(console::attach(checker));
  textcolor(10);
  gotoxy(1, 1);
  cprintf("1");
  long long writes = terminal_.writes;
  auto sent = [&](auto call) {
    long long bytes = path.bytes;
    call();
    return path.bytes - bytes;
  };
  // From light green: normal intensity (22) is the green; back: bold (1).
  EXPECT_EQ(sent([] {
              textcolor(2);
              cprintf("2");
            }),
            static_cast<long long>(std::string("\x1b[22m2").size()));
  EXPECT_EQ(sent([] {
              textcolor(10);
              cprintf("3");
            }),
            static_cast<long long>(std::string("\x1b[1m3").size()));
  // Another colour from a bright one turns bold off as well.
  EXPECT_EQ(sent([] {
              textcolor(4);
              cprintf("4");
            }),
            static_cast<long long>(std::string("\x1b[22;31m4").size()));
  EXPECT_GT(terminal_.writes, writes);
  EXPECT_EQ(checker.failure(), "");
  console::detach();
  checker_.watch(console::attach(checker_));
}

// Where the driver turns a carriage return into a line feed (stty ocrnl), the
// return goes by another way: no carriage return is sent at all.
TEST(UnknownCursorControls, BackspaceReturnAndLineFeedGoFromTheTerminalsCursor) {
  for (bool carriage_return_is_line_feed : {false, true}) {
    SCOPED_TRACE(carriage_return_is_line_feed ? "ocrnl" : "-ocrnl");
    use_test_locale();
    VtermTerminal terminal(20, 5);
    terminal.set_carriage_return_is_line_feed(carriage_return_is_line_feed);
    terminal.feed("\x1b[2;3H");
    CheckingBackend checker(terminal);
    checker.watch(console::attach(checker));
    // A line feed keeps the column, as the rules say, and only a carriage
    // return goes back to column 1.
    cprintf("ab\ncd\bX\rY");
    EXPECT_EQ(checker.failure(), "");
    EXPECT_EQ(terminal.char_at({5, 3}), static_cast<std::uint32_t>('c'));
    EXPECT_EQ(terminal.char_at({6, 3}), static_cast<std::uint32_t>('X'));
    EXPECT_EQ(terminal.char_at({1, 3}), static_cast<std::uint32_t>('Y'));
    if (carriage_return_is_line_feed) {
      EXPECT_EQ(terminal.last_write.find('\r'), std::string::npos) << terminal.last_write;
    }
    console::detach();
  }
}
