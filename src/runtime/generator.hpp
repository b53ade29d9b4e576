// The random generator of the original runtime, so that a seed gives the same
// animation on every platform.
#pragma once

#include <cstdint>

namespace runtime {

void srand(std::uint32_t seed);
// 0 to 32767: bits 16 to 30 of the state after state * 22695477 + 1.
int rand();

}  // namespace runtime
