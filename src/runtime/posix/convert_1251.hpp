// The caption's conversion from Windows-1251 into a character set that iconv names.
#pragma once

#include <cstddef>

namespace runtime {

// Each character of `source` becomes one character of the result, one cell
// wide: one that `codeset` lacks, or that the locale draws wider, gets a
// one-cell Latin stand-in. `destination` receives at most `capacity` bytes,
// its zero byte included.
void convert_1251(const char* source, const char* codeset, char* destination, std::size_t capacity);

}  // namespace runtime
