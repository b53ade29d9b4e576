// The caption's Latin stand-ins, for a console that cannot show Cyrillic.
#pragma once

namespace runtime {

// One Latin letter for each Cyrillic letter of Windows-1251 (0xC0 to 0xFF):
// it keeps one cell per character, and stays more readable than a row of
// question marks. ASCII stays as it is.
constexpr char latin_stand_in(unsigned char c) {
  constexpr char kLetters[] =
      "ABVGDEZZIJKLMNOPRSTUFHCCSS'Y'EUA"
      "abvgdezzijklmnoprstufhccss'y'eua";
  if (c < 0x80) return static_cast<char>(c);
  if (c >= 0xC0) return kLetters[c - 0xC0];
  if (c == 0xA8) return 'E';  // Ё
  if (c == 0xB8) return 'e';  // ё
  return '?';
}

}  // namespace runtime
