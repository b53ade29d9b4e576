// The answer to a cursor position request, picked out of what the terminal
// sends, and every other byte kept for the shell.
#include "console/cursor_report.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(CursorReport, TakesTheAnswerAndKeepsEveryOtherByteInOrder) {
  struct Case {
    const char* name;
    std::string input;
    std::optional<console::Position> answer;
    std::string kept;
  };
  const Case cases[] = {
      {"the answer alone", "\x1b[24;1R", console::Position{1, 24}, ""},
      {"keys typed before it", "ls\n\x1b[12;34R", console::Position{34, 12}, "ls\n"},
      {"an arrow key, which begins like an answer", "\x1b[A\x1b[3;7R", console::Position{7, 3},
       "\x1b[A"},
      {"an escape typed just before it", "\x1b\x1b[5;5R", console::Position{5, 5}, "\x1b"},
      {"a half answer so far", "x\x1b[24;", std::nullopt, "x"},
      {"no answer, digits running on", "\x1b[123456789012345", std::nullopt,
       "\x1b[123456789012345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::CursorReportScanner scanner;
    std::optional<console::Position> answer;
    for (char byte : c.input) {
      if (std::optional<console::Position> at = scanner.take(byte)) answer = at;
    }
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(std::string(scanner.kept()), c.kept);
  }
}

}  // namespace
