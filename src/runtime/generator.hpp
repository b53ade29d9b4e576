// The C runtime's linear congruential generator (multiplier 22695477,
// increment 1, bits 16 to 30 returned), the same on every platform, so that a
// seed gives the same animation everywhere.
#pragma once

#include <cstdint>

namespace runtime {

void srand(std::uint32_t seed);
// 0 to 32767: bits 16 to 30 of the state after state * 22695477 + 1.
int rand();

}  // namespace runtime
