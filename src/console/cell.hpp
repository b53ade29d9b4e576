// The small value types shared by the screen model and its backends.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

// 1-based column and row, counted from the top-left cell of the screen.
struct Position {
  int x = 1;
  int y = 1;
  friend bool operator==(Position, Position) = default;
};

// A screen's width and height in cells.
struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(Size, Size) = default;
};

// The bytes of one character, packed low byte first: one byte in a single-byte
// code page, up to four in UTF-8. None of those bytes is ever 0, so 0 is free to
// mean "not known": a cell the program has not written shows whatever the
// terminal showed before the run.
class Glyph {
 public:
  constexpr Glyph() = default;
  constexpr explicit Glyph(char one_byte) : packed_(static_cast<unsigned char>(one_byte)) {}
  static constexpr Glyph from_bytes(std::string_view bytes) {
    Glyph glyph;
    for (std::size_t i = 0; i < bytes.size() && i < 4; ++i) {
      glyph.packed_ |= std::uint32_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    }
    return glyph;
  }

  constexpr bool known() const { return packed_ != 0; }
  constexpr bool blank() const { return packed_ == ' '; }
  constexpr std::uint32_t packed() const { return packed_; }
  // Copies the bytes to `out` (room for 4) and returns how many there are.
  constexpr int bytes(char* out) const {
    int n = 0;
    for (std::uint32_t rest = packed_; rest != 0; rest >>= 8)
      out[n++] = static_cast<char>(rest);
    return n;
  }

  // The Unicode code point of a glyph taken as UTF-8.
  constexpr std::uint32_t code_point() const {
    std::uint32_t b0 = packed_ & 0xFF;
    std::uint32_t b1 = (packed_ >> 8) & 0x3F;
    std::uint32_t b2 = (packed_ >> 16) & 0x3F;
    std::uint32_t b3 = (packed_ >> 24) & 0x3F;
    if (b0 < 0x80 || (packed_ >> 8) == 0) return b0;
    if (b0 < 0xE0) return ((b0 & 0x1F) << 6) | b1;
    if (b0 < 0xF0) return ((b0 & 0x0F) << 12) | (b1 << 6) | b2;
    return ((b0 & 0x07) << 18) | (b1 << 12) | (b2 << 6) | b3;
  }

  friend constexpr bool operator==(Glyph, Glyph) = default;

 private:
  std::uint32_t packed_ = 0;
};

struct Cell {
  Glyph glyph;
  std::uint8_t attribute = 0;
  friend bool operator==(Cell, Cell) = default;
};

// Text attribute: bits 0-3 foreground, 4-7 background (bit 3 of each the intensity).
constexpr int foreground(std::uint8_t attribute) {
  return attribute & 0x0F;
}
constexpr int background(std::uint8_t attribute) {
  return attribute >> 4;
}

// Two cells look the same when their glyphs match and their colours do where
// they show: a blank shows only its background.
constexpr bool looks_same(Cell a, Cell b) {
  if (a.glyph != b.glyph || background(a.attribute) != background(b.attribute)) return false;
  return a.glyph.blank() || foreground(a.attribute) == foreground(b.attribute);
}

}  // namespace console
