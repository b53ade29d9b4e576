#include <windows.h>

#include <cstring>

#include "runtime/code_page.hpp"
#include "runtime/latin_stand_in.hpp"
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
  if (capacity == 0) return;
  const UINT console = console_text_code_page();
  std::size_t used = 0;
  for (const char* c = source; *c != '\0'; ++c) {
    WCHAR wide = 0;
    char converted[4];
    int size = 0;
    BOOL lacking = FALSE;
    if (MultiByteToWideChar(1251, MB_ERR_INVALID_CHARS, c, 1, &wide, 1) == 1 && console != 0) {
      // UTF-8 takes no flags and has every letter.
      size = console == CP_UTF8
                 ? WideCharToMultiByte(CP_UTF8, 0, &wide, 1, converted, sizeof converted, nullptr,
                                       nullptr)
                 : WideCharToMultiByte(console, WC_NO_BEST_FIT_CHARS, &wide, 1, converted,
                                       sizeof converted, nullptr, &lacking);
    }
    if (size <= 0 || lacking || (console != CP_UTF8 && size != 1)) {
      converted[0] = latin_stand_in(static_cast<unsigned char>(*c));
      size = 1;
    }
    const auto bytes = static_cast<std::size_t>(size);
    if (used + bytes >= capacity) break;  // whole characters only
    std::memcpy(destination + used, converted, bytes);
    used += bytes;
  }
  destination[used] = '\0';
}

}  // namespace runtime
