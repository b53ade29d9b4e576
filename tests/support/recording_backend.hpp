// A screen in memory that remembers what each call put where, until cleared.
#pragma once

#include <cstddef>
#include <vector>

#include "console/backend.hpp"

struct Put {
  console::Position at;
  console::Glyph glyph;
  std::uint8_t attribute;
};

class RecordingBackend final : public console::Backend {
 public:
  explicit RecordingBackend(console::Start start, console::Position reported = {1, 1})
      : start_(start), reported_(reported) {}

  std::optional<console::Start> open() override { return start_; }
  console::Position locate_cursor() override {
    ++cursor_reports;
    return reported_;
  }
  void put(console::Position at, console::Glyph glyph, std::uint8_t attribute) override {
    puts.push_back({at, glyph, attribute});
  }
  void scroll_up(std::uint8_t) override { ++scrolls; }
  void bell() override { ++bells; }
  void present(console::Position) override { call_ends.push_back(puts.size()); }

  void clear() {
    puts.clear();
    call_ends.clear();
  }

  std::vector<Put> puts;
  std::vector<std::size_t> call_ends;  // puts.size() at the end of each call
  int scrolls = 0;
  int bells = 0;
  int cursor_reports = 0;

 private:
  console::Start start_;
  console::Position reported_;
};
