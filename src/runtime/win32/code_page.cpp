#include <windows.h>

#include "runtime/code_page.hpp"
#include "runtime/convert_by_character.hpp"
#include "runtime/win32/console_code_page.hpp"

namespace runtime {

// From Windows-1251, the caption's own code page, whatever the system's ANSI
// code page is, to the code page the console is given its text in, one
// character at a time: one that code page lacks, or writes in two bytes (and
// so two cells, as the double-byte code pages write Cyrillic), gets its Latin
// stand-in. A UTF-8 console (65001), and one whose font draws what its code
// page lacks, take UTF-8 and show every letter; on a Russian system (OEM 866)
// the bytes are those of CharToOemA.
void convert_to_console(const char* source, char* destination, std::size_t capacity) {
  const UINT console = console_text_code_page();
  convert_by_character(source, destination, capacity, [console](const char* c, char* out) {
    WCHAR wide = 0;
    if (console == 0 || MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, c, 1, &wide, 1) != 1) {
      return std::size_t{0};
    }
    // UTF-8 takes no flags and has every letter.
    if (console == CP_UTF8) {
      const int size = WideCharToMultiByte(CP_UTF8, 0, &wide, 1, out, 8, nullptr, nullptr);
      return static_cast<std::size_t>(size > 0 ? size : 0);
    }
    BOOL lacking = FALSE;
    const int size =
        WideCharToMultiByte(console, WC_NO_BEST_FIT_CHARS, &wide, 1, out, 8, nullptr, &lacking);
    return std::size_t{size == 1 && !lacking ? 1U : 0U};
  });
}

}  // namespace runtime
