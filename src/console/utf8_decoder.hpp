// Turns the bytes of UTF-8 text into glyphs, one sequence at a time, with
// what a broken or incomplete sequence shows instead.
#pragma once

#include "console/cell.hpp"

namespace console {

class Utf8Decoder {
 public:
  // What a byte did.
  enum class Step {
    more,      // began or went on with a sequence: no glyph yet
    complete,  // ended one: `glyph()` is its glyph
    broken,    // no sequence can go on with it: `glyph()` stands for what came before
  };

  // The replacement character, for a sequence that breaks off.
  static constexpr Glyph kReplacement = Glyph::from_bytes("\xEF\xBF\xBD");

  // True while a sequence is begun and not complete.
  bool pending() const { return length_ > 0; }
  // A byte from 0x80 up, after a complete sequence or none: a lead byte
  // begins one (more); anything else is broken on its own.
  Step begin(unsigned char lead);
  // The next byte of a pending sequence. Broken when it cannot belong to
  // it: the sequence so far is dropped, and the byte is to be taken anew.
  Step add(unsigned char b);
  Glyph glyph() const { return glyph_; }

 private:
  char bytes_[4] = {};
  int length_ = 0;
  int needed_ = 0;
  Glyph glyph_;
};

}  // namespace console
