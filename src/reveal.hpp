// Reveal mode: drops leave digits only on the cells of a picture of 2003.
#pragma once

#include <array>
#include <cstdint>

// 24 rows by 70 columns, indexed [row][column] with a drop's own row and column:
// 1 where the picture has a cell.
extern const std::array<std::array<std::int32_t, 70>, 24> RevealMask;

// Whether the mask has a cell at row r, column c; anything outside the table has none.
bool mask_is_set(int r, int c);

// A drop step at column c, row r while the step counter is at 3500 or more:
// drawn only over the picture, counted always; the counter wraps at 16000.
void reveal_mode_step(int c, int r, std::int32_t& step_counter);
