// The caption through the real CharToOemA under a Russian system locale
// (ANSI 1251, OEM 866): the console must show the right letters.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "console/conio.hpp"
#include "console/win32/console_backend.hpp"
#include "fake_runtime.hpp"
#include "rain.hpp"

namespace {

TEST(Win32Caption, ReadsBackAsTheRightLetters) {
  ASSERT_EQ(GetACP(), 1251U) << "run with LC_ALL=ru_RU.UTF-8 (a generated locale)";
  ASSERT_EQ(GetOEMCP(), 866U);
  HANDLE out = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE) << "no console: run this through the launcher";
  SetConsoleOutputCP(GetOEMCP());
  SMALL_RECT tiny{0, 0, 0, 0};
  SetConsoleWindowInfo(out, TRUE, &tiny);
  SetConsoleScreenBufferSize(out, COORD{80, 25});

  console::Win32ConsoleBackend backend;
  console::attach(backend);
  fake_runtime::reset();
  struct Enough {};
  fake_runtime::on_pause([](unsigned) { throw Enough{}; });
  EXPECT_THROW(rain(), Enough);
  fake_runtime::reset();
  console::detach();

  wchar_t row[34] = {};
  DWORD read = 0;
  ReadConsoleOutputCharacterW(out, row, 34, COORD{0, 24}, &read);
  EXPECT_EQ(std::wstring(row, read), L"Цифровой дождь: заставка 2003 года");
  WORD colours[34] = {};
  ReadConsoleOutputAttribute(out, colours, 34, COORD{0, 24}, &read);
  for (WORD colour : colours)
    EXPECT_EQ(colour & 0x0F, 10) << "light green";
  CloseHandle(out);
}

}  // namespace
