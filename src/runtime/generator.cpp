/*
 * Keeps one state for the whole process, which srand replaces and rand advances.
 */
#include "runtime/generator.hpp"

namespace runtime {
namespace {
std::uint32_t state = 1;
}

void srand(std::uint32_t seed) {
  state = seed;
}

int rand() {
  state = state * 22695477U + 1U;  // unsigned: wraps modulo 2^32
  // From the initial state 1, the first call gives 22695478 >> 16 = 346.
  return static_cast<int>((state >> 16) & 0x7FFFU);
}

}  // namespace runtime
