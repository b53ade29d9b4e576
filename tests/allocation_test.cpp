// Nothing is allocated on the heap once the program runs: every operator new
// of this test process is counted.
#include <gtest/gtest.h>

#include <vector>

#include "allocation_counter.hpp"
#include "console/conio.hpp"
#include "console/vt_backend.hpp"
#include "fake_runtime.hpp"
#include "rain.hpp"
#include "test_platform.hpp"

namespace {

// Takes the VT backend's bytes and keeps nothing of them.
class SinkTerminal final : public console::VtTerminal {
 public:
  std::optional<console::InitialState> measure() override {
    return console::InitialState{80, 25, 0x07, use_test_locale(), std::nullopt};
  }
  void write(std::string_view bytes) override { size += bytes.size(); }
  bool take_screen_lost() override { return false; }
  std::size_t size = 0;
};

TEST(Allocation, AWholeRunAllocatesNothingOnceTheConsoleIsOpen) {
  use_test_locale();
  SinkTerminal terminal;
  console::VtBackend backend(terminal);
  console::attach(backend);
  fake_runtime::reset();
  fake_runtime::set_clock(42);

  allocation_counter::start();
  std::vector<int> probe(1000);
  // Seen from outside, so that the compiler may not leave the allocation out (clang would).
  asm volatile("" : : "g"(probe.data()) : "memory");
  ASSERT_EQ(allocation_counter::stop(), 1) << "the counter must see every allocation";

  allocation_counter::start();
  rain();
  long allocations = allocation_counter::stop();

  EXPECT_EQ(fake_runtime::pauses(), 10000);
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(terminal.size, 0U);
  console::detach();
}

}  // namespace
