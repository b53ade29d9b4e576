// What the screen model needs from a real screen: its size and colours at
// start, and a way to make each call's cells and cursor visible.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/cell.hpp"
#include "console/grid.hpp"

namespace console {

// How the bytes that cprintf writes fall into cells.
enum class Charset : std::uint8_t {
  single_byte,  // every byte is one cell (an OEM or other 8-bit code page)
  utf8,         // one cell per UTF-8 sequence, held back until complete
  ascii,        // bytes from 0x80 up have no glyph and show as '?'
};

// The console as it stands when the layer opens it.
struct InitialState {
  int width = 0;
  int height = 0;
  std::uint8_t attribute = 0x07;
  Charset charset = Charset::single_byte;
  // Where the cursor stands; a VT terminal cannot tell without being asked,
  // and asking means reading the user's input.
  std::optional<Position> cursor;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Measures the console once; nothing when there is no console to draw on.
  virtual std::optional<InitialState> open() = 0;
  // The model's cells, which stay where they are while the backend is open:
  // read where a backend needs more than a call's own cells. A backend that
  // passes the calls on passes this on too.
  virtual void set_model(const Grid& model) = 0;
  // The events of one call, in order; present() ends the call, and when it
  // returns the screen shows every cell put and the cursor at `cursor`.
  virtual void put(Position at, Glyph glyph, std::uint8_t attribute) = 0;
  // Cells side by side in one row from `at`, one for each byte of `text`, all
  // of them printable ASCII: the bulk of what a console is given. A backend
  // that can take them faster than one put() at a time says so here.
  virtual void put_text(Position at, std::string_view text, std::uint8_t attribute) {
    for (char c : text) {
      put(at, Glyph(c), attribute);
      ++at.x;
    }
  }
  virtual void scroll_up(std::uint8_t attribute) = 0;
  virtual void bell() = 0;

  // Until the model knows where the cursor stands (from a start that did not
  // say, to the first valid gotoxy), cells go to the real screen's own cursor,
  // and it places them, wraps and scrolls as it does. A backend whose open()
  // always knows the cursor never gets these.
  virtual void put_at_terminal_cursor(Glyph /*glyph*/, std::uint8_t /*attribute*/) {}
  // Backspace, carriage return or line feed ('\b', '\r', '\n') from there.
  virtual void control_at_terminal_cursor(char /*control*/) {}

  // Ends the call; `cursor` is nothing while the model does not know it.
  virtual void present(std::optional<Position> cursor) = 0;
};

}  // namespace console
