// The picture of 2003 that reveal mode draws, written down for the tests on
// their own: the set columns of each row, as inclusive ranges.
#pragma once

#include <utility>
#include <vector>

struct PictureRow {
  int row;
  std::vector<std::pair<int, int>> set_columns;
  int cells;
};

inline const std::vector<PictureRow>& picture_2003() {
  static const std::vector<PictureRow> rows = {
      {5, {{16, 21}, {28, 32}, {39, 43}, {49, 53}}, 21},
      {6, {{15, 23}, {27, 33}, {38, 44}, {48, 54}}, 30},
      {7, {{15, 16}, {22, 23}, {26, 28}, {32, 34}, {37, 39}, {43, 45}, {48, 49}, {53, 54}}, 20},
      {8, {{22, 23}, {26, 27}, {33, 34}, {37, 38}, {44, 45}, {53, 54}}, 12},
      {9, {{22, 23}, {26, 27}, {33, 34}, {37, 38}, {44, 45}, {52, 54}}, 13},
      {10, {{21, 22}, {26, 27}, {33, 34}, {37, 38}, {44, 45}, {50, 53}}, 14},
      {11, {{20, 21}, {26, 27}, {33, 34}, {37, 38}, {44, 45}, {50, 53}}, 14},
      {12, {{18, 20}, {26, 27}, {33, 34}, {37, 38}, {44, 45}, {53, 54}}, 13},
      {13, {{17, 18}, {26, 27}, {33, 34}, {37, 38}, {44, 45}, {53, 54}}, 12},
      {14, {{15, 17}, {26, 27}, {33, 34}, {37, 38}, {44, 45}, {53, 54}}, 13},
      {15, {{15, 16}, {26, 28}, {32, 34}, {37, 39}, {43, 45}, {48, 49}, {53, 54}}, 18},
      {16, {{15, 22}, {27, 33}, {38, 44}, {48, 54}}, 29},
      {17, {{15, 22}, {28, 32}, {39, 43}, {49, 52}}, 22},
  };
  return rows;
}

// Whether the head digit of a drop at column c, row r lies on the picture.
inline bool on_picture_2003(int r, int c) {
  for (const PictureRow& row : picture_2003()) {
    if (row.row != r) continue;
    for (auto [first, last] : row.set_columns) {
      if (c >= first && c <= last) return true;
    }
  }
  return false;
}
