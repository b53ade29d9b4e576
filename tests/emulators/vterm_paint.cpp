// Replays a byte stream into libvterm and writes what its screen shows as a
// painter would: every cell placed on its own, with its colour, and the
// cursor where the stream left it. What an emulator shows of the painter's
// bytes depends on no wrap and no scroll of its own.
//   vterm-paint WIDTH HEIGHT < stream > painter
#include <vterm.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

namespace {

std::string utf8(std::uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

std::string colour(const VTermColor& c, bool background) {
  if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c))
    return background ? "49" : "39";
  int i = c.indexed.idx;
  return std::to_string((background ? 40 : 30) + (i >= 8 ? 60 : 0) + (i & 7));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  std::string stream{std::istreambuf_iterator<char>(std::cin), {}};
  VTerm* vt = vterm_new(height, width);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt, stream.data(), stream.size());

  std::string out = "\x1b[0m\x1b[H\x1b[2J";
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
      const bool blank = cell.chars[0] == 0 || cell.chars[0] == ' ';
      if (blank && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) && VTERM_COLOR_IS_DEFAULT_FG(&cell.fg))
        continue;
      // The last cell of the bottom row is written last of all and wraps nothing.
      out += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(col + 1) + "H\x1b[0;" +
             colour(cell.fg, false) + ";" + colour(cell.bg, true) + "m";
      // A cell that was cleared, not written, is cleared again with the same
      // pen: emulators differ on whether it keeps the pen's foreground
      // (mlterm does, alacritty does not), and both draw the cursor on it in
      // the colour it kept.
      out += cell.chars[0] == 0 ? "\x1b[X" : utf8(cell.chars[0]);
    }
  }
  // The pen and the cursor as the stream left them: some emulators draw the
  // cursor in the pen's colour.
  VTermState* state = vterm_obtain_state(vt);
  VTermValue foreground{};
  VTermValue background{};
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &foreground);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &background);
  VTermPos cursor{};
  vterm_state_get_cursorpos(state, &cursor);
  out += "\x1b[0;" + colour(foreground.color, false) + ";" + colour(background.color, true) +
         "m\x1b[" + std::to_string(cursor.row + 1) + ";" + std::to_string(cursor.col + 1) + "H";
  std::fwrite(out.data(), 1, out.size(), stdout);
  vterm_free(vt);
  return 0;
}
