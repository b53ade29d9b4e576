// The caption on the console, read back from the console itself, whatever the
// system's code pages: under each locale the test is run in (wine takes its
// ANSI and OEM code pages from it), with the console's output code page set
// to UTF-8 and to 866, and as Windows Terminal starts it. Where the console
// can show Cyrillic, the letters; elsewhere their one-cell Latin stand-ins;
// either way 34 light-green cells, and the cell after them untouched.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "console/conio.hpp"
#include "console/win32/console_backend.hpp"
#include "fake_runtime.hpp"
#include "rain.hpp"
#include "runtime/win32/console_code_page.hpp"

namespace {

const std::wstring kCyrillic = L"Цифровой дождь: заставка 2003 года";
const std::wstring kLatin = L"Cifrovoj dozd': zastavka 2003 goda";

// What a console of each output code page must show.
struct Console {
  UINT output_code_page;
  const std::wstring* caption;
};
const Console kConsoles[] = {
    {866, &kCyrillic},    // Russian OEM
    {65001, &kCyrillic},  // UTF-8
    {437, &kLatin},       // US OEM
    {850, &kLatin},       // Western European OEM
    {852, &kLatin},       // Central European OEM
    {932, &kLatin},       // Japanese: Cyrillic, but two cells wide
    {936, &kLatin},       // Simplified Chinese: likewise
};

const Console* expected_on(UINT code_page) {
  for (const Console& console : kConsoles) {
    if (console.output_code_page == code_page) return &console;
  }
  return nullptr;
}

// The first frame's caption on a console of that output code page, 0 for the
// system's own OEM code page; `caption` where it is not the code page's.
void check_caption(UINT output_code_page, const std::wstring* caption = nullptr) {
  HANDLE out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE) << "no console: run this through the launcher";
  ASSERT_TRUE(SetConsoleOutputCP(output_code_page != 0 ? output_code_page : GetOEMCP()));
  const Console* expected = expected_on(GetConsoleOutputCP());
  ASSERT_NE(expected, nullptr) << "no row for output code page " << GetConsoleOutputCP()
                               << " (ANSI " << GetACP() << ", OEM " << GetOEMCP() << ")";
  const std::wstring& wanted = caption != nullptr ? *caption : *expected->caption;
  SMALL_RECT tiny{0, 0, 0, 0};
  SetConsoleWindowInfo(out, TRUE, &tiny);
  SetConsoleScreenBufferSize(out, COORD{80, 25});
  DWORD written = 0;
  FillConsoleOutputCharacterW(out, L'#', 80, COORD{0, 24}, &written);
  FillConsoleOutputAttribute(out, 0x07, 80, COORD{0, 24}, &written);
  SetConsoleCursorPosition(out, COORD{0, 0});

  console::Win32ConsoleBackend backend;
  console::attach(backend);
  fake_runtime::reset();
  fake_runtime::set_clock(1);  // a seed whose first frame has no drop in column 0, which
                               // would write just after the caption
  struct Enough {};
  fake_runtime::on_pause([](unsigned) { throw Enough{}; });
  EXPECT_THROW(rain(), Enough);
  fake_runtime::reset();
  console::detach();

  wchar_t row[35] = {};
  DWORD read = 0;
  ReadConsoleOutputCharacterW(out, row, 35, COORD{0, 24}, &read);
  ASSERT_EQ(read, 35U);
  EXPECT_EQ(std::wstring(row, 34), wanted) << "output code page " << GetConsoleOutputCP();
  EXPECT_EQ(row[34], L'#') << "the cell after the caption";
  WORD colours[35] = {};
  ReadConsoleOutputAttribute(out, colours, 35, COORD{0, 24}, &read);
  for (int x = 0; x < 34; ++x)
    EXPECT_EQ(colours[x] & 0x0F, 10) << "light green, column " << x + 1;
  EXPECT_EQ(colours[34], 0x07) << "the cell after the caption";
  CloseHandle(out);
}

TEST(Win32Caption, OnTheSystemsOwnConsole) {
  check_caption(0);
}

TEST(Win32Caption, OnAUtf8Console) {
  check_caption(CP_UTF8);
}

TEST(Win32Caption, OnARussianOemConsole) {
  check_caption(866);
}

// Windows Terminal draws every letter, whatever the code page of the console
// it gives a program: 437 on an English system.
TEST(Win32Caption, InWindowsTerminalOnAnEnglishConsole) {
  ASSERT_TRUE(SetEnvironmentVariableA("WT_SESSION", "0d8a6b3c"));
  check_caption(437, &kCyrillic);
  SetEnvironmentVariableA("WT_SESSION", nullptr);
}

// What the console is given its text in, for each kind of console: its code
// page's bytes, or UTF-16 where it draws letters that code page lacks.
TEST(Win32Caption, TheCodePageFollowsWhatTheConsoleCanDraw) {
  struct Case {
    const char* console;
    runtime::ConsoleFacts facts;  // code page, Cyrillic in it, double-byte, TrueType, WT
    UINT expected;
  };
  const Case cases[] = {
      {"TrueType font on 437", {437, false, false, true, false}, CP_UTF8},
      {"raster font on 437", {437, false, false, false, false}, 437},
      {"Windows Terminal on 437", {437, false, false, false, true}, CP_UTF8},
      {"TrueType font on 852", {852, false, false, true, false}, CP_UTF8},
      {"nothing tells, on 850 (ssh)", {850, false, false, false, false}, 850},
      {"TrueType font on 866", {866, true, false, true, false}, 866},
      {"raster font on 866", {866, true, false, false, false}, 866},
      {"UTF-8, raster font", {CP_UTF8, false, false, false, false}, CP_UTF8},
      {"TrueType font on 932: Cyrillic two cells wide", {932, false, true, true, false}, 932},
  };
  for (const Case& c : cases)
    EXPECT_EQ(runtime::text_code_page(c.facts), c.expected) << c.console;
}

// The facts as the console gives them; wine's font answer, an empty face name
// with no TrueType bit, is a raster font's.
TEST(Win32Caption, TheConsolesFactsAreReadFromIt) {
  struct Case {
    UINT code_page;
    bool has_cyrillic;
    bool double_byte;
  };
  const Case cases[] = {{866, true, false},  {1251, true, false}, {437, false, false},
                        {850, false, false}, {932, false, true},  {936, false, true}};
  const UINT before = GetConsoleOutputCP();
  SetEnvironmentVariableA("WT_SESSION", nullptr);
  for (const Case& c : cases) {
    ASSERT_TRUE(SetConsoleOutputCP(c.code_page));
    const runtime::ConsoleFacts facts = runtime::console_facts();
    EXPECT_EQ(facts.output_code_page, c.code_page);
    EXPECT_EQ(facts.code_page_has_cyrillic, c.has_cyrillic) << c.code_page;
    EXPECT_EQ(facts.code_page_double_byte, c.double_byte) << c.code_page;
    EXPECT_FALSE(facts.true_type_font) << "wine's console";
    EXPECT_FALSE(facts.windows_terminal);
  }
  ASSERT_TRUE(SetEnvironmentVariableA("WT_SESSION", "0d8a6b3c"));
  EXPECT_TRUE(runtime::console_facts().windows_terminal);
  SetEnvironmentVariableA("WT_SESSION", nullptr);
  SetConsoleOutputCP(before);
}

}  // namespace
