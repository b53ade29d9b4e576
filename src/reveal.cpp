/*
 * Turns the picture into a lookup table at compile time and draws a drop's digits where its head
 * meets a cell of it. Each step is counted, drawn or not, in a counter that the caller owns and
 * uses to choose the mode.
 */
#include "reveal.hpp"

#include <cstddef>
#include <string_view>

#include "console/conio.hpp"
#include "rain.hpp"

namespace {

// The picture, rows 5 to 17 and columns 15 to 54 of the screen: '#' a cell of it.
constexpr std::size_t picture_top = 5;
constexpr std::size_t picture_left = 15;
constexpr std::string_view picture[] = {
    ".######......#####......#####.....#####.",  //  5
    "#########...#######....#######...#######",  //  6
    "##.....##..###...###..###...###..##...##",  //  7
    ".......##..##.....##..##.....##.......##",  //  8
    ".......##..##.....##..##.....##......###",  //  9
    "......##...##.....##..##.....##....####.",  // 10
    ".....##....##.....##..##.....##....####.",  // 11
    "...###.....##.....##..##.....##.......##",  // 12
    "..##.......##.....##..##.....##.......##",  // 13
    "###........##.....##..##.....##.......##",  // 14
    "##.........###...###..###...###..##...##",  // 15
    "########....#######....#######...#######",  // 16
    "########.....#####......#####.....####..",  // 17
};

// Shifts the picture to its place on the screen: picture[0][1] lands in mask[5][16]. Its 13 rows
// of 40 end at row 17, column 54, within the table; the cells around it stay 0.
constexpr std::array<std::array<std::int32_t, 70>, 24> mask_from_picture() {
  std::array<std::array<std::int32_t, 70>, 24> mask{};
  for (std::size_t row = 0; row < std::size(picture); ++row) {
    for (std::size_t column = 0; column < picture[row].size(); ++column) {
      mask[picture_top + row][picture_left + column] = picture[row][column] == '#' ? 1 : 0;
    }
  }
  return mask;
}

}  // namespace

// The header's extern declaration gives this external linkage; constexpr alone would keep it
// inside this source.
constexpr std::array<std::array<std::int32_t, 70>, 24> RevealMask = mask_from_picture();

bool mask_is_set(int r, int c) {
  if (r < 0 || r > 23 || c < 0 || c > 69) return false;  // row 24 has no cells
  return RevealMask[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == 1;
}

void reveal_mode_step(int c, int r, std::int32_t& step_counter) {
  // The mask is empty above row 5, so the tail's row, r - 1, is at least 4 here.
  if (mask_is_set(r, c)) {
    textcolor(10);
    gotoxy(c, r);
    cprintf("%d", random_below(9));
    textcolor(2);
    gotoxy(c, r - 1);
    cprintf("%d", random_below(9));
  }
  step_counter += 1;
  // Back at 0, rain() returns to rain mode: a cycle is 3500 steps of rain and 12500 of reveal.
  if (step_counter == 16000) step_counter = 0;
}
