/*
 * Gathers what Windows reports of the console into the facts from which text_code_page chooses;
 * nothing is cached, so each call asks again.
 */
#include "runtime/win32/console_code_page.hpp"

namespace runtime {
namespace {

// True when each of Windows-1251's letters, А to я, is one byte of `code_page`.
bool has_cyrillic(UINT code_page) {
  // An int, since an unsigned char would wrap from 0xFF to 0 and never end the loop.
  for (int letter = 0xC0; letter <= 0xFF; ++letter) {
    const char source = static_cast<char>(letter);
    WCHAR wide = 0;
    char converted[4];
    BOOL lacking = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a lookalike could pass for the letter.
    if (MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, &source, 1, &wide, 1) != 1 ||
        WideCharToMultiByte(code_page, WC_NO_BEST_FIT_CHARS, &wide, 1, converted, sizeof converted,
                            nullptr, &lacking) != 1 ||
        lacking) {
      return false;
    }
  }
  return true;
}

}  // namespace

ConsoleFacts console_facts() {
  ConsoleFacts facts;
  facts.output_code_page = GetConsoleOutputCP();
  // The other facts stay false, so text_code_page returns 0 or CP_UTF8 unchanged; has_cyrillic
  // cannot test UTF-8, where WideCharToMultiByte rejects the &lacking pointer.
  if (facts.output_code_page == 0 || facts.output_code_page == CP_UTF8) return facts;
  facts.code_page_has_cyrillic = has_cyrillic(facts.output_code_page);
  CPINFO info{};
  facts.code_page_double_byte =
      GetCPInfo(facts.output_code_page, &info) != 0 && info.MaxCharSize > 1;
  // CONOUT$ reaches the console even when standard output is redirected.
  HANDLE console =
      CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (console != INVALID_HANDLE_VALUE) {
    CONSOLE_FONT_INFOEX font{};
    font.cbSize = sizeof font;
    facts.true_type_font = GetCurrentConsoleFontEx(console, FALSE, &font) != 0 &&
                           (font.FontFamily & TMPF_TRUETYPE) != 0;
    CloseHandle(console);
  }
  // With no buffer the call returns the size needed, zero byte included, or 0 if unset.
  facts.windows_terminal = GetEnvironmentVariableA("WT_SESSION", nullptr, 0) > 0;
  return facts;
}

}  // namespace runtime
