// cprintf's formatting, apart from its writing: the animation's own texts
// without the C library, anything else as printf would format it.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace console {

// Where the text goes: room for everything the animation writes, and a
// string for anything longer.
struct FormatBuffer {
  char text[512];
  std::string longer;
};

struct Formatted {
  std::string_view text;
  int result;  // printf's: the text's length, or below 0 for a format it refused
};

// Formats like vprintf, into `buffer` or into `format` itself.
Formatted format_text(FormatBuffer& buffer, const char* format, std::va_list args);

}  // namespace console
