// The reply to the cursor question, picked out of what the terminal sends,
// and every other byte kept for the shell, in order.
#include "console/cursor_report.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(CursorReport, TakesTheLastPositionBeforeTheStatusAndKeepsEveryOtherByteInOrder) {
  struct Case {
    const char* name;
    std::string input;
    bool whole;
    std::optional<console::Position> answer;
    std::string kept;
  };
  // This status reply closes the exchange: only a position directly before it counts as the
  // answer.
  const std::string ok = "\x1b[0n";
  // The terminal sends row before column, while Position holds x first, so "\x1b[12;34R" is
  // expected as {34, 12}. Sequences that are not the answer must reappear in kept unchanged.
  const Case cases[] = {
      {"the reply alone", "\x1b[24;1R" + ok, true, console::Position{1, 24}, ""},
      {"keys typed before it", "ls\n\x1b[12;34R" + ok, true, console::Position{34, 12}, "ls\n"},
      {"keys after it, in the same burst", "hello\x1b[24;1R" + ok + " world", true,
       console::Position{1, 24}, "hello world"},
      {"Shift+F3, shaped like an answer, typed first", "a\x1b[1;2Rb\x1b[24;1R" + ok, true,
       console::Position{1, 24}, "a\x1b[1;2Rb"},
      {"Ctrl+Up, which begins like an answer", "\x1b[1;5A\x1b[3;7R" + ok, true,
       console::Position{7, 3}, "\x1b[1;5A"},
      {"an escape typed just before it", "\x1b\x1b[5;5R" + ok, true, console::Position{5, 5},
       "\x1b"},
      {"a position not yet confirmed", "x\x1b[24;1R", false, std::nullopt, "x\x1b[24;1R"},
      {"a status without a position", "x" + ok, true, std::nullopt, "x"},
      {"digits running on", "\x1b[123456;1R" + ok, true, std::nullopt, "\x1b[123456;1R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::CursorReportScanner scanner;
    // Feeding single bytes makes the scanner carry a half-read sequence from one take to the next.
    for (char byte : c.input)
      scanner.take(byte);
    // The status alone makes the scan whole, even with no position; a position without it leaves
    // the scan open and stays in kept.
    EXPECT_EQ(scanner.whole(), c.whole);
    EXPECT_EQ(scanner.answer(), c.answer);
    EXPECT_EQ(std::string(scanner.kept()), c.kept);
  }
}

TEST(CursorReport, KeepsA4KPasteWhole) {
  console::CursorReportScanner scanner;
  std::string paste;
  // Numbered lines differ, so a lost or swapped one shows; the loop ends once the paste holds at
  // least 4096 bytes.
  for (int i = 0; paste.size() < 4096; ++i)
    paste += "line " + std::to_string(i) + "\n";
  for (char byte : paste + "\x1b[24;1R\x1b[0n")
    scanner.take(byte);
  // The outer parentheses keep the macro from splitting its argument at the comma inside the
  // braces.
  EXPECT_EQ(scanner.answer(), (console::Position{1, 24}));
  EXPECT_EQ(std::string(scanner.kept()), paste);
}

}  // namespace
