// A terminal that speaks VT (ECMA-48) sequences, as the VT backend sees it.
#pragma once

#include <csignal>
#include <optional>
#include <string_view>

#include "console/backend.hpp"

namespace console {

class VtTerminal {
 public:
  virtual ~VtTerminal() = default;

  // Size and character set; nothing when there is no terminal.
  virtual std::optional<InitialState> measure() = 0;
  // True for a terminal that makes a bright colour by turning bold on, and
  // leaves it on for a normal colour that follows (the Linux console); known
  // once measure() has been called.
  virtual bool bright_is_bold() const { return false; }
  // True for a terminal that deletes a line with CSI M (every VT102 and its
  // descendants): the console's scroll can then lose a row below the top,
  // which no terminal keeps, where an index at the bottom would push the top
  // row into the user's history. Known once measure() has been called.
  virtual bool deletes_lines() const { return true; }
  // False where the terminal driver may turn a carriage return into something
  // else on its way out, or drop it (`stty ocrnl`, `onocr`, which counts
  // columns by the bytes and knows nothing of escape sequences): the encoder
  // then reaches column 1 by other means. Known once measure() has been called.
  virtual bool passes_carriage_return() const { return true; }
  // Hands all the bytes to the terminal before returning; a terminal that has
  // gone away drops them silently.
  virtual void write(std::string_view bytes) = 0;
  // True once after somebody else may have drawn on the screen (the program was
  // suspended, or output was lost): what the backend knew of it is stale.
  virtual bool take_screen_lost() = 0;
  // The terminal's size once after it may have changed (the window was
  // resized, the program was continued, or the periodic look found it
  // different), as soon as it has stopped changing; nothing otherwise.
  virtual std::optional<Size> take_new_size() { return std::nullopt; }
  // A word that stays 0 while neither of the two above has anything, so that
  // they need not be asked on every call; nullptr when they must be.
  virtual const volatile std::sig_atomic_t* changes_flag() { return nullptr; }
};

}  // namespace console
