#include <windows.h>

#include <cstring>

#include "runtime/code_page.hpp"

namespace runtime {

// From the system's ANSI code page to its OEM code page, the one the console
// shows; both are single-byte or double-byte alike, so the text keeps its length.
void convert_to_console(const char* source, char* destination, std::size_t capacity) {
  if (capacity == 0) return;
  std::size_t length = std::strlen(source);
  if (length >= capacity) length = capacity - 1;
  CharToOemBuffA(source, destination, static_cast<DWORD>(length));
  destination[length] = '\0';
}

}  // namespace runtime
