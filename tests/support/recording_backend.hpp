// A screen in memory that remembers what each call put where, until cleared.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "console/backend.hpp"

struct Put {
  console::Position at;  // {0, 0}: at the real screen's own cursor
  console::Glyph glyph;
  std::uint8_t attribute;
};

class RecordingBackend final : public console::Backend {
 public:
  explicit RecordingBackend(console::InitialState start) : start_(start) {}

  std::optional<console::InitialState> open() override { return start_; }
  void set_model(const console::Grid&) override {}
  void put(console::Position at, console::Glyph glyph, std::uint8_t attribute) override {
    puts.push_back({at, glyph, attribute});
  }
  void scroll_up(std::uint8_t) override { ++scrolls; }
  void bell() override { ++bells; }
  void put_at_terminal_cursor(console::Glyph glyph, std::uint8_t attribute) override {
    puts.push_back({{0, 0}, glyph, attribute});
  }
  void control_at_terminal_cursor(char control) override { moves_here += control; }
  void present(std::optional<console::Position>) override { call_ends.push_back(puts.size()); }

  void clear() {
    puts.clear();
    call_ends.clear();
  }

  std::vector<Put> puts;
  std::vector<std::size_t> call_ends;  // puts.size() at the end of each call
  int scrolls = 0;
  int bells = 0;
  std::string moves_here;

 private:
  console::InitialState start_;
};
