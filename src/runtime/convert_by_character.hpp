// The caption's conversion, one character at a time, on both platforms: a
// character that the target lacks costs only itself, its Latin stand-in.
#pragma once

#include <cstddef>
#include <cstring>

#include "runtime/latin_stand_in.hpp"

namespace runtime {

// Converts `source` with `convert`, which puts one character's bytes into
// `out` (room for 8) and returns their count, or 0 where the target lacks
// it; whole characters only, into `capacity` bytes with the zero byte.
template <typename Convert>
void convert_by_character(const char* source, char* destination, std::size_t capacity,
                          Convert convert) {
  if (capacity == 0) return;
  std::size_t used = 0;
  for (const char* c = source; *c != '\0'; ++c) {
    char converted[8];
    std::size_t size = convert(c, converted);
    if (size == 0) {
      converted[0] = latin_stand_in(static_cast<unsigned char>(*c));
      size = 1;
    }
    if (used + size >= capacity) break;
    std::memcpy(destination + used, converted, size);
    used += size;
  }
  destination[used] = '\0';
}

}  // namespace runtime
