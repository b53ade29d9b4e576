// The C runtime's linear congruential generator, value for value.
#include "runtime/generator.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Generator, ReturnsBits16To30OfEachNewState) {
  struct Case {
    std::uint32_t seed;
    int values[3];
  };
  // state = state * 22695477 + 1 (mod 2^32); each value is bits 16 to 30 of the new state.
  const Case cases[] = {
      {0, {0, 346, 130}},
      {1, {346, 130, 10982}},
      {0xFFFFFFFF, {32421, 561, 22046}},
  };
  for (const Case& c : cases) {
    runtime::srand(c.seed);
    for (int expected : c.values)
      EXPECT_EQ(runtime::rand(), expected) << "seed " << c.seed;
  }
}

}  // namespace
