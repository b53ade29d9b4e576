// The program on the real terminal, with a fixed seed and pauses that return
// at once, that stops for good after the frame RAIN_FRAMES names, or after
// the console call RAIN_CALLS names: its screen then stands still for a look
// from outside.
#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "console/backend.hpp"
#include "console/conio.hpp"
#include "console/platform.hpp"
#include "fake_runtime.hpp"
#include "rain.hpp"

namespace {

[[noreturn]] void stand_still() {
  for (;;)
    pause();
}

// The platform's backend, counting the calls that end.
class Counting final : public console::Backend {
 public:
  Counting(console::Backend& next, long last) : next_(next), last_(last) {}
  std::optional<console::InitialState> open() override { return next_.open(); }
  void set_model(const console::Grid& model) override { next_.set_model(model); }
  void put(console::Position at, console::Glyph glyph, std::uint8_t attribute) override {
    next_.put(at, glyph, attribute);
  }
  void put_text(console::Position at, std::string_view text, std::uint8_t attribute) override {
    next_.put_text(at, text, attribute);
  }
  void scroll_up(std::uint8_t attribute) override { next_.scroll_up(attribute); }
  void bell() override { next_.bell(); }
  void put_at_terminal_cursor(console::Glyph glyph, std::uint8_t attribute) override {
    next_.put_at_terminal_cursor(glyph, attribute);
  }
  void control_at_terminal_cursor(char control) override {
    next_.control_at_terminal_cursor(control);
  }
  void present(std::optional<console::Position> cursor) override {
    next_.present(cursor);
    if (++calls_ == last_) stand_still();
  }

 private:
  console::Backend& next_;
  long last_;
  long calls_ = 0;
};

long from_environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::atol(value) : 0;
}

}  // namespace

int main() {
  const long last_frame = from_environment("RAIN_FRAMES");
  const long last_call = from_environment("RAIN_CALLS");
  fake_runtime::set_clock(2003);
  fake_runtime::on_pause([last_frame](unsigned) {
    if (fake_runtime::pauses() == last_frame) stand_still();
  });
  Counting counting(console::platform_backend(), last_call);
  if (last_call > 0) console::attach(counting);
  return rain();
}
