// A rectangle of cells, row by row: the screen model's and each backend's
// record of what its screen shows. The one place that knows their layout.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "console/cell.hpp"

namespace console {

class Grid {
 public:
  Grid() = default;
  Grid(Size size, Cell fill = {})
      : size_(size), cells_(static_cast<std::size_t>(size.width * size.height), fill) {}

  Size size() const { return size_; }
  int width() const { return size_.width; }
  int height() const { return size_.height; }
  bool contains(Position at) const {
    return at.x >= 1 && at.x <= size_.width && at.y >= 1 && at.y <= size_.height;
  }

  Cell& operator[](Position at) { return cells_[index(at)]; }
  const Cell& operator[](Position at) const { return cells_[index(at)]; }
  // Row y, columns 1 to width.
  std::span<Cell> row(int y) { return {&cells_[index({1, y})], static_cast<std::size_t>(width())}; }
  std::span<const Cell> row(int y) const {
    return {&cells_[index({1, y})], static_cast<std::size_t>(width())};
  }

  // Every cell `fill`.
  void clear(Cell fill = {}) { std::fill(cells_.begin(), cells_.end(), fill); }
  // The rows below row y move up one, row y is lost, the last row is `fill`.
  void delete_row(int y, Cell fill) {
    const auto below = cells_.begin() + static_cast<std::ptrdiff_t>(index({1, y + 1}));
    const auto row = static_cast<std::ptrdiff_t>(width());
    std::copy(below, cells_.end(), below - row);
    std::fill(cells_.end() - row, cells_.end(), fill);
  }
  void scroll_up(Cell fill) { delete_row(1, fill); }
  void fill_row(int y, Cell fill) {
    std::span<Cell> cells = row(y);
    std::fill(cells.begin(), cells.end(), fill);
  }

 private:
  std::size_t index(Position at) const {
    return static_cast<std::size_t>(at.y - 1) * static_cast<std::size_t>(size_.width) +
           static_cast<std::size_t>(at.x - 1);
  }

  Size size_;
  std::vector<Cell> cells_;
};

}  // namespace console
