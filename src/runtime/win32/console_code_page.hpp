// The code page in which the console is given its text: the console's own
// output code page, or UTF-8, written as UTF-16, where the console draws
// letters that its code page lacks.
#pragma once

#include <windows.h>

namespace runtime {

// What the console tells of itself.
struct ConsoleFacts {
  UINT output_code_page = 0;
  // Every Cyrillic letter is one byte of it (866, 855, 1251, KOI8 ...).
  bool code_page_has_cyrillic = false;
  // Bytes that make one character in two (932, 936, 949, 950): their
  // Cyrillic letters are two cells wide.
  bool code_page_double_byte = false;
  // GetCurrentConsoleFontEx answered with TMPF_TRUETYPE: the font has the
  // glyphs whatever the code page. A raster font has only the code page's.
  bool true_type_font = false;
  // WT_SESSION is set: Windows Terminal started us, and it draws every
  // letter; its console answers the font query with a placeholder.
  bool windows_terminal = false;
};

// The console's facts as it reports them now.
ConsoleFacts console_facts();

// CP_UTF8 where the console draws the letters in UTF-16 beyond its code page,
// and otherwise its output code page.
constexpr UINT text_code_page(const ConsoleFacts& console) {
  const bool draws_more = console.windows_terminal || console.true_type_font;
  if (console.output_code_page == CP_UTF8 || console.code_page_has_cyrillic ||
      console.code_page_double_byte || !draws_more) {
    return console.output_code_page;
  }
  return CP_UTF8;
}

inline UINT console_text_code_page() {
  return text_code_page(console_facts());
}

}  // namespace runtime
