// The console window's rules, applied by the screen model alone.
#include "console/screen.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "console/conio.hpp"
#include "recording_backend.hpp"

namespace {

using console::Position;
using console::Screen;

// A row as text: each known cell's bytes, '~' for a cell never written.
std::string row_text(const Screen& screen, int y) {
  // The result is as long in bytes as its glyphs are, not as wide as the window: a two-byte UTF-8
  // letter adds two chars for its one column.
  std::string text;
  for (int x = 1; x <= screen.width(); ++x) {
    const console::Cell& cell = screen.cell({x, y});
    if (!cell.glyph.known()) {
      text += '~';
      continue;
    }
    // Four bytes hold the longest UTF-8 character; bytes() fills the array and returns how many of
    // them count, with no terminating 0.
    char bytes[4];
    text.append(bytes, static_cast<std::size_t>(cell.glyph.bytes(bytes)));
  }
  return text;
}

// One scenario on a fresh 5 x 3 window. In rows a space is a cell blanked by a scroll while '~'
// was never touched, so the two must not be swapped. A case that leaves out scrolls and bells
// asserts that there were none.
struct Rule {
  const char* name;
  console::Charset charset;
  std::function<void(Screen&)> calls;
  std::vector<std::string> rows;  // the whole 5 x 3 window afterwards
  Position cursor;
  int scrolls = 0;
  int bells = 0;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Rule's namespace;
// without it a failing case would be printed as raw bytes.
void PrintTo(const Rule& rule, std::ostream* out) {
  *out << rule.name;
}

class ScreenRules : public testing::TestWithParam<Rule> {};

TEST_P(ScreenRules, LeaveTheWindowAsTheRulesSay) {
  const Rule& rule = GetParam();
  // Every case starts at a known cursor, (1, 1), with all cells unknown, so that whatever row_text
  // shows was put there by the case's own calls.
  console::InitialState start{5, 3, 0x07, rule.charset, Position{1, 1}};
  RecordingBackend backend(start);
  Screen screen(start, backend);
  rule.calls(screen);

  for (int y = 1; y <= 3; ++y) {
    // Screen rows count from 1 and the vector from 0. Each case therefore has to list all three
    // rows.
    EXPECT_EQ(row_text(screen, y), rule.rows[static_cast<std::size_t>(y - 1)]) << "row " << y;
  }
  EXPECT_EQ(screen.cursor(), rule.cursor);
  EXPECT_EQ(backend.scrolls, rule.scrolls);
  EXPECT_EQ(backend.bells, rule.bells);
}

// The names become test names, so they must be unique and made of ASCII letters and digits.
const Rule kRules[] = {
    {"ColumnZeroIsIgnored",
     console::Charset::utf8,
     [](Screen& s) {
       s.gotoxy(3, 2);
       // Ignored as a whole, not clamped: the cursor stays at (3, 2), where "a" then lands.
       // Clamping to column 1 would put it at the row's start.
       s.gotoxy(0, 2);
       s.write("a");
     },
     {"~~~~~", "~~a~~", "~~~~~"},
     {4, 2}},
    {"RowZeroIsIgnored",
     console::Charset::utf8,
     [](Screen& s) {
       s.gotoxy(2, 3);
       s.gotoxy(4, 0);
       s.write("b");
     },
     {"~~~~~", "~~~~~", "~b~~~"},
     {3, 3}},
    {"PastTheLastColumnIsIgnored",
     console::Charset::utf8,
     [](Screen& s) {
       s.write("c");
       // Column 6 is the first past the width of 5. "c" has left the cursor at (2, 1), so "d"
       // follows it directly.
       s.gotoxy(6, 1);
       s.write("d");
     },
     {"cd~~~", "~~~~~", "~~~~~"},
     {3, 1}},
    {"BelowTheLastRowIsIgnored",
     console::Charset::utf8,
     [](Screen& s) {
       s.gotoxy(5, 1);
       s.gotoxy(1, 4);
       s.write("e");
     },
     {"~~~~e", "~~~~~", "~~~~~"},
     {1, 2}},
    {"WrapsAtOnceAfterTheLastColumn",
     console::Charset::utf8,
     [](Screen& s) {
       s.gotoxy(4, 1);
       // "f" takes column 4 and "g" column 5. The cursor is at (1, 2) as soon as "g" is written,
       // without waiting for another character.
       s.write("fg");
     },
     {"~~~fg", "~~~~~", "~~~~~"},
     {1, 2}},
    {"ScrollsOneRowPastTheLastRow",
     console::Charset::utf8,
     [](Screen& s) {
       s.write("top");
       s.gotoxy(1, 2);
       s.write("mid");
       s.gotoxy(4, 3);
       // "h" and "i" fill columns 4 and 5 of row 3; the wrap then scrolls at once, "top" is lost,
       // "mid" becomes row 1, and "j" starts a new bottom row. That row ends in real blanks, not
       // in '~'.
       s.write("hij");
     },
     {"mid~~", "~~~hi", "j    "},
     {2, 3},
     1},
    {"BackspaceMovesLeftErasingNothing",
     console::Charset::utf8,
     [](Screen& s) { s.write("\bkl\bm"); },
     {"km~~~", "~~~~~", "~~~~~"},
     {3, 1}},
    {"LineFeedKeepsTheColumnAndScrollsAtTheBottom",
     console::Charset::utf8,
     [](Screen& s) {
       s.gotoxy(2, 2);
       // "n" at (2, 2) leaves column 3, and the line feed keeps it, so "o" goes to (3, 3). The
       // second line feed is on the last row: it scrolls, and "p" lands in column 4 of the blanked
       // row.
       s.write("n\no\np");
     },
     {"~n~~~", "~~o~~", "   p "},
     {5, 3},
     1},
    {"CarriageReturnGoesToColumnOne",
     console::Charset::utf8,
     [](Screen& s) {
       s.gotoxy(3, 2);
       s.write("qr\rs");
     },
     {"~~~~~", "s~qr~", "~~~~~"},
     {2, 2}},
    {"BellRingsAndWritesNothing",
     console::Charset::utf8,
     [](Screen& s) { s.write("t\au"); },
     {"tu~~~", "~~~~~", "~~~~~"},
     {3, 1},
     0,
     1},
    {"OtherControlBytesShowAsStandIns",
     console::Charset::utf8,
     [](Screen& s) { s.write("\x1b[2J\t\x7f"); },
     {"?[2J?", "?~~~~", "~~~~~"},
     {2, 2}},
    {"AUtf8CharacterIsOneCellEvenSplitAcrossCalls",
     console::Charset::utf8,
     [](Screen& s) {
       // A lone lead byte must be held and show nothing; the 0x96 that opens the next call
       // completes it. The three characters together move the cursor to column 4.
       s.write("\xD0");
       s.write("\x96\xE2\x82\xAC!");
     },
     {"\xD0\x96\xE2\x82\xAC!~~", "~~~~~", "~~~~~"},
     {4, 1}},
    {"BrokenUtf8AndC1ControlsGetOneCellEach",
     console::Charset::utf8,
     [](Screen& s) { s.write("\x80\xC2\x9B\xE2x"); },
     {"\xEF\xBF\xBD?\xEF\xBF\xBDx~", "~~~~~", "~~~~~"},
     {5, 1}},
    {"SingleByteCodePageIsOneCellPerByte",
     console::Charset::single_byte,
     [](Screen& s) { s.write("\xC6\xE0\x9B"); },
     {"\xC6\xE0\x9B~~", "~~~~~", "~~~~~"},
     {4, 1}},
    {"AsciiHasNoGlyphsAbove127",
     console::Charset::ascii,
     [](Screen& s) { s.write("\xC6z"); },
     {"?z~~~", "~~~~~", "~~~~~"},
     {3, 1}},
};

// The generator returns the case's name in place of an index, so one rule can be picked by name in
// a test filter.
INSTANTIATE_TEST_SUITE_P(Window, ScreenRules, testing::ValuesIn(kRules),
                         [](const testing::TestParamInfo<Rule>& info) { return info.param.name; });

TEST(ScreenAttribute, TextcolorKeepsTheBackgroundAndTakesForegroundAndBit7) {
  struct Case {
    std::uint8_t start;
    int color;
    std::uint8_t after;
  };
  // The expected values follow (start & 0x70) | (color & 0x8F). From 0x17 with 0x8A that is 0x10 |
  // 0x8A = 0x9A; from 0xF7 with 2 the old bit 7 is dropped, giving 0x72.
  const Case cases[] = {
      {0x07, 10, 0x0A}, {0x17, 2, 0x12},    {0x17, 0x8A, 0x9A},
      {0xF7, 2, 0x72},  {0x4E, 0x7F, 0x4F}, {0x00, -1, 0x8F},
  };
  for (const Case& c : cases) {
    console::InitialState start{5, 3, c.start, console::Charset::utf8, Position{1, 1}};
    RecordingBackend backend(start);
    Screen screen(start, backend);
    screen.textcolor(c.color);
    // The braces turn the byte into an int; a std::uint8_t would be streamed as a character.
    EXPECT_EQ(screen.attribute(), c.after) << "from " << int{c.start} << " with " << c.color;
  }
}

TEST(ScreenScroll, BlanksTheNewBottomRowInTheCurrentAttribute) {
  console::InitialState start{3, 2, 0x17, console::Charset::utf8, Position{1, 1}};
  RecordingBackend backend(start);
  Screen screen(start, backend);
  // Makes the current attribute 0x1C, different from the initial 0x17, so the check can tell which
  // of the two the blanks take.
  screen.textcolor(0x0C);
  screen.gotoxy(3, 2);
  // Written into the last cell, "x" wraps and scrolls at once, which carries it up to (3, 1) and
  // leaves row 2 blank.
  screen.write("x");
  for (int x = 1; x <= 3; ++x) {
    EXPECT_EQ(screen.cell({x, 2}), (console::Cell{console::Glyph(' '), 0x1C})) << x;
  }
  EXPECT_EQ(screen.cell({3, 1}), (console::Cell{console::Glyph('x'), 0x1C}));
}

TEST(ScreenCursor, UnknownUntilAValidGotoxyAndTheRealScreenPlacesTheCellsTillThen) {
  console::InitialState start{5, 3, 0x07, console::Charset::utf8, std::nullopt};
  RecordingBackend backend(start);
  Screen screen(start, backend);
  screen.textcolor(10);
  screen.gotoxy(0, 1);  // ignored: still nobody knows
  // The trailing 0xD0 is only half a letter, so this call yields a single put, for "a".
  screen.write("a\xD0");
  screen.write("\xB6\b\r\n\x01");
  ASSERT_EQ(backend.puts.size(), 3U);
  EXPECT_EQ(backend.puts[0].glyph, console::Glyph('a'));
  EXPECT_EQ(backend.puts[1].glyph,
            console::Glyph::from_bytes("\xD0\xB6"));  // held over the call's end
  EXPECT_EQ(backend.puts[2].glyph, console::Glyph('?'));
  for (const Put& put : backend.puts) {
    // Positions count from 1, so {0, 0} lies outside the window and marks a put whose place the
    // model doesn't know. The attribute is known all the same.
    EXPECT_EQ(put.at, (Position{0, 0}));
    EXPECT_EQ(put.attribute, 0x0A);
  }
  // With no known cursor the model cannot work out these moves itself, so they reach the backend
  // as they are, in order.
  EXPECT_EQ(backend.moves_here, "\b\r\n");
  EXPECT_EQ(screen.cursor(), std::nullopt);
  // Output at an unknown place must leave no trace in the model, or it would claim cells it cannot
  // vouch for.
  for (int y = 1; y <= 3; ++y)
    EXPECT_EQ(row_text(screen, y), "~~~~~") << "row " << y;

  // The first valid gotoxy ends the unknown state: from here cells are recorded and puts carry
  // their real position again.
  screen.gotoxy(3, 3);
  screen.write("bc");
  EXPECT_EQ(row_text(screen, 3), "~~bc~");
  EXPECT_EQ(screen.cursor(), (Position{5, 3}));
  EXPECT_EQ(backend.puts.back().at, (Position{4, 3}));
}

// cprintf's text and count are printf's, whichever way it takes to them.
TEST(Cprintf, WritesWhatPrintfWouldAndCountsIt) {
  struct Case {
    const char* name;
    std::function<int()> call;
    const char* text;
  };
  // Besides plain text, "%d" and "%s" alone, the cases include formats that merely begin that way,
  // which must not be cut short after the number or string. INT_MIN has no positive counterpart in
  // int, so negating it to get its digits would overflow.
  const Case cases[] = {
      {"plain", [] { return cprintf("ab"); }, "ab"},
      {"a digit", [] { return cprintf("%d", 7); }, "7"},
      {"zero", [] { return cprintf("%d", 0); }, "0"},
      {"a negative number", [] { return cprintf("%d", -42); }, "-42"},
      {"the smallest int", [] { return cprintf("%d", INT_MIN); }, "-2147483648"},
      {"a string", [] { return cprintf("%s", "xyz"); }, "xyz"},
      {"a format", [] { return cprintf("<%3d|%-2s>", 5, "q"); }, "<  5|q >"},
      {"a format that begins like a digit", [] { return cprintf("%d%%", 5); }, "5%"},
      {"a format that begins like a string", [] { return cprintf("%s!", "q"); }, "q!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::InitialState start{40, 2, 0x07, console::Charset::utf8, std::nullopt};
    RecordingBackend backend(start);
    // Attaching makes the free functions gotoxy and cprintf act on this screen. The pointer is
    // used only up to detach().
    Screen* screen = console::attach(backend);
    // The screen starts with an unknown cursor; without this the text would not be recorded and
    // row_text would show only '~'.
    gotoxy(1, 1);
    EXPECT_EQ(c.call(), static_cast<int>(std::string(c.text).size()));
    // The rest of the 40 columns is still '~', so only the text's own length is compared; it is
    // all ASCII, one byte per cell.
    EXPECT_EQ(row_text(*screen, 1).substr(0, std::string(c.text).size()), c.text);
    // The backend is a local of this pass, so it is detached before it goes out of scope and the
    // next case attaches its own.
    console::detach();
  }
}

}  // namespace
