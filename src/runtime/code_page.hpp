// Text stored in the Windows-1251 code page, converted to the one the console shows.
#pragma once

#include <cstddef>

namespace runtime {

// Converts the zero-terminated `source` into `destination`, which receives at
// most `capacity` bytes, its zero byte included. Each character of the source
// becomes one character of the result, one cell wide: one that the console
// lacks, or that the locale draws wider, gets a stand-in.
void convert_to_console(const char* source, char* destination, std::size_t capacity);

template <std::size_t N>
void CharToOemA(const char* source, char (&destination)[N]) {
  convert_to_console(source, destination, N);
}

}  // namespace runtime
