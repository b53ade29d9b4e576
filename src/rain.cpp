#include "rain.hpp"

#include <cstdint>
#include <ctime>

#include "console/conio.hpp"
#include "reveal.hpp"
#include "runtime/clock.hpp"
#include "runtime/code_page.hpp"
#include "runtime/generator.hpp"
#include "runtime/pause.hpp"

namespace {

// "Digital rain: a screen saver of 2003", in Windows-1251.
constexpr char caption[] =
    "\xD6\xE8\xF4\xF0\xEE\xE2\xEE\xE9 \xE4\xEE\xE6\xE4\xFC: "
    "\xE7\xE0\xF1\xF2\xE0\xE2\xEA\xE0 2003 \xE3\xEE\xE4\xE0";
static_assert(sizeof caption == 34 + 1);

constexpr char row_24_clear[] =
    "                                                                         ";
static_assert(sizeof row_24_clear == 73 + 1);

struct DropSlot {
  std::int32_t column;
  std::int32_t row;  // 0: the slot is empty
};

// One blank at a random column of each of rows 0 to 23. Row 0 and column 0 lie
// outside the window: their gotoxy is ignored and the blank lands at the cursor.
void blank_scatter_pass() {
  for (int y = 0; y <= 23; ++y) {
    gotoxy(random_below(70), y);
    cprintf(" ");
  }
}

}  // namespace

int random_below(int n) {
  return runtime::rand() % n;
}

int rain() {
  std::time_t t;
  runtime::srand(static_cast<std::uint32_t>(runtime::time(&t)));

  std::int32_t step_counter = 0;
  double spawn_cursor = 0.0;

  char buffer[80];
  textcolor(10);
  gotoxy(1, 25);
  runtime::CharToOemA(caption, buffer);
  cprintf("%s", buffer);

  DropSlot drops[50];  // slot n is drops[n - 1]
  for (DropSlot& slot : drops)
    slot = {0, 0};
  std::int32_t frame_counter = 0;

  while (frame_counter < 10000) {
    for (int spawn = 0; spawn < 2; ++spawn) {
      spawn_cursor += 1.0;
      DropSlot& slot = drops[static_cast<int>(spawn_cursor) - 1];
      slot.column = random_below(70);
      slot.row = 1;
    }
    if (spawn_cursor == 50.0) spawn_cursor = 0.0;

    for (DropSlot& drop : drops) {
      if (drop.row == 0) continue;
      drop.row += 1;
      if (drop.row >= 25) continue;  // spent: no longer drawn or counted

      const int c = drop.column;
      const int r = drop.row;
      if (step_counter < 3500) {
        // Rain mode: head digit, tail digit in the cell above, a blank right of
        // the tail, and row 24 cleared after every single draw.
        textcolor(10);
        gotoxy(c, r);
        cprintf("%d", random_below(9));
        textcolor(2);
        gotoxy(c, r - 1);
        cprintf("%d", random_below(9));
        gotoxy(c + 1, r - 1);
        cprintf(" ");
        gotoxy(1, 24);
        cprintf("%s", row_24_clear);
        step_counter += 1;
      } else {
        reveal_mode_step(c, r, step_counter);
      }
    }

    blank_scatter_pass();
    runtime::Sleep(45);
    frame_counter += 1;
  }
  return 0;
}
